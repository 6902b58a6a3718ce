#include "engine/plugins/instruments/JX10Synth.h"

namespace
{
// Oscillators; filter; amplitude envelope; filter envelope; play mode and glide; LFO, vibrato, noise
// and tuning.
const JX10Synth::GroupTable groups = {{0, 1, 2},        {6, 7, 8, 9, 10}, {15, 16, 17, 18},
                                      {11, 12, 13, 14}, {3, 4, 5},        {19, 20, 21, 22, 23}};
} // namespace

JX10Synth::JX10Synth()
    : EngineSynth ("mda JX10",
                   "JX10 analogue-style synthesizer: eight voices of two oscillators, noise and a resonant filter",
                   groups)
{
}

JX10Synth::~JX10Synth() = default;
