#include "engine/plugins/instruments/EPianoSynth.h"

namespace
{
// Envelope; hardness and treble; modulation and its rate; velocity, stereo width and overdrive;
// polyphony; tuning.
const EPianoSynth::GroupTable groups = {{0, 1}, {2, 3}, {4, 5}, {6, 7, 11}, {8}, {9, 10}};
} // namespace

EPianoSynth::EPianoSynth()
    : EngineSynth ("mda ePiano",
                   "Electric piano sample synthesizer: three velocity layers, tremolo or auto-pan, up to 32 voices",
                   groups)
{
}

EPianoSynth::~EPianoSynth() = default;
