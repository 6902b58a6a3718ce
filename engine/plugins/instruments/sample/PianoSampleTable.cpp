/*
 * Synthesises the looped tones that the piano engine replays. generate walks the keygroups in
 * table order, has addPianoTone describe each tone to a LoopedToneBuilder as partials plus a
 * strike, and renders it into that keygroup's slice of one buffer. getSamples keeps a single
 * generated copy for the process.
 */
#include "engine/plugins/instruments/sample/PianoSampleTable.h"

#include "engine/plugins/instruments/sample/LoopedToneBuilder.h"

#include <cmath>

namespace
{
constexpr double pi = 3.1415926535897932384626433832795;

void addPianoTone (LoopedToneBuilder& tone, int root)
{
    const double fundamental = 440.0 * std::pow (2.0, (root - 69) / 12.0);

    // Stiffer, shorter strings towards the treble: more inharmonicity, faster decay.
    const double inharmonicity = 0.00035 * std::pow (2.0, 0.075 * (root - 60));
    // 4.0 at root 36, halved for every 36 notes up: 2.0 at root 72.
    const double fundamentalDecay = 4.0 * std::pow (2.0, -(root - 36) / 36.0);

    for (int n = 1; n <= 32; ++n)
    {
        const double frequency = n * fundamental * std::sqrt (1.0 + inharmonicity * n * n);
        // The limit is 9922.5 Hz, under half the sample rate. Frequencies rise with n, so the
        // first one too high ends the series: root 93 keeps five partials.
        if (frequency >= 0.45 * PianoSampleTable::sampleRate)
            break;

        // The hammer strikes near an eighth of the string's length, which weakens the partials near
        // multiples of eight; the felt rounds off the top.
        const double strikePosition = 0.3 + 0.7 * std::abs (std::sin (pi * n / 8.3));
        const double amplitude = strikePosition * std::exp (-frequency / 4500.0) / std::pow ((double) n, 0.8);
        const double decay = fundamentalDecay / (1.0 + 0.3 * (n - 1) + frequency / 1500.0);
        tone.addPartial (frequency, amplitude, decay);
    }

    tone.addStrike (0.35, 0.004, 0.3 + 0.008 * (root - 36), (std::uint32_t) (root * 7919));
}
} // namespace

std::vector<std::int16_t> PianoSampleTable::generate()
{
    std::vector<std::int16_t> table ((size_t) numSamples, 0);

    for (int k = 0; k < numKeygroups; ++k)
    {
        const auto& group = keygroups[k];
        const int next = k + 1 < numKeygroups ? keygroups[k + 1].pos : numSamples;
        // end itself belongs to the loop, hence the + 1: the first keygroup loops from 36275 -
        // 14774 + 1 = 21502.
        const int loopStart = group.end - group.loop + 1;

        LoopedToneBuilder tone (sampleRate, loopStart - group.pos, group.loop);
        addPianoTone (tone, group.root);
        tone.render (table.data() + group.pos, next - group.pos, 0.4);
    }

    return table;
}

const std::int16_t* PianoSampleTable::getSamples()
{
    static const std::vector<std::int16_t> table = generate();
    return table.data();
}
