#pragma once

#include "engine/LockFreeFifo.h"

#include <juce_audio_basics/juce_audio_basics.h>

/** MIDI into the next audio block: 200 slots, 199 messages. The engine's queue is written by the message
    thread; the audio system's by the MIDI input thread and the message thread, so writers are serialised.
    The audio thread only reads, and reading never locks. */
using MidiMessageFifo = LockFreeFifo<juce::MidiMessage, 200, juce::SpinLock>;
