#pragma once

#include "engine/LockFreeFifo.h"

/** A MIDI Machine script's printed lines and error texts for the script editor: 6 slots, 5 lines. Any
    thread that runs a script call writes, so writers are serialised; the message thread reads. */
using PrintLineFifo = LockFreeFifo<juce::String, 6, juce::SpinLock>;
