#include "engine/plugins/instruments/PianoSynth.h"

namespace
{
// Envelope; hardness; muffling; velocity and stereo width; polyphony; tuning.
const PianoSynth::GroupTable groups = {{0, 1}, {2, 3}, {4, 5}, {6, 7}, {8}, {9, 10, 11}};
} // namespace

PianoSynth::PianoSynth()
    : EngineSynth ("mda Piano", "Piano sample synthesizer: fifteen looped keygroups and up to 32 voices", groups)
{
}

PianoSynth::~PianoSynth() = default;
