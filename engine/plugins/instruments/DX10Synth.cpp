#include "engine/plugins/instruments/DX10Synth.h"

namespace
{
// Envelope; modulator ratio; modulator depth and its envelope, with the modulator mix; waveform,
// vibrato and LFO rate; octave and fine tuning.
const DX10Synth::GroupTable groups = {{0, 1, 2}, {3, 4}, {5, 6, 7, 8, 9, 14}, {13, 10, 15}, {11, 12}};
} // namespace

DX10Synth::DX10Synth()
    : EngineSynth ("mda DX10", "DX10 FM synthesizer: eight voices of one sine modulator and one shaped carrier", groups)
{
}

DX10Synth::~DX10Synth() = default;
