#pragma once

#include "engine/plugins/scripting/ScriptLine.h"
#include "engine/queues/LockFreeFifo.h"

/** A MIDI Machine script's printed lines and error texts for the script editor: 6 slots, 5 lines, held
    in fixed-size lines so the audio thread can print without allocating. Every thread that runs a script
    call writes and the message thread reads, both under the script binding's mutex, which also lets a
    full queue drop its oldest line. */
using PrintLineFifo = LockFreeFifo<ScriptLine, 6>;
