#include "engine/plugins/instruments/sample/EPianoSampleTable.h"

#include "engine/plugins/instruments/sample/LoopedToneBuilder.h"

#include <cmath>

namespace
{
void addTineTone (LoopedToneBuilder& tone, int root, int layer)
{
    const double fundamental = 440.0 * std::pow (2.0, (root - 69) / 12.0);
    const double hardness = layer / 2.0;
    const double tineDecay = 3.0 * std::pow (2.0, -(root - 36) / 30.0);

    // The pickup's asymmetry adds the low harmonics, more the harder the tine swings.
    tone.addPartial (fundamental, 1.0, tineDecay);
    tone.addPartial (2.0 * fundamental, 0.12 + 0.25 * hardness, 0.5 * tineDecay);
    tone.addPartial (3.0 * fundamental, 0.04 + 0.12 * hardness, 0.3 * tineDecay);

    // The bell: the tine's own inharmonic modes, short-lived and strongest for hard strikes.
    const double bell = (0.15 + 0.45 * hardness) * std::pow (2.0, -(root - 36) / 48.0);
    tone.addPartial (5.8 * fundamental, bell, 0.07);
    tone.addPartial (9.2 * fundamental, 0.5 * bell, 0.04);

    tone.addStrike (0.04 + 0.12 * hardness, 0.0015, 0.5 + 0.2 * hardness, (std::uint32_t) (root * 104729 + layer));
}

// The loop blend rewrites a loop's last samples from those one loop earlier.
constexpr int blendLength = 51;

// Louder strikes make louder recordings.
constexpr double layerPeaks[3] = {0.28, 0.36, 0.45};
} // namespace

std::vector<std::int16_t> EPianoSampleTable::generate()
{
    std::vector<std::int16_t> table ((size_t) numSamples, 0);

    for (int k = 0; k < numKeygroups; ++k)
    {
        const auto& group = keygroups[k];
        if (k > 0 && keygroups[k - 1].pos == group.pos)
            continue; // a recording shared with the layer below

        int next = numSamples;
        for (int later = k + 1; later < numKeygroups; ++later)
            if (keygroups[later].pos != group.pos)
            {
                next = keygroups[later].pos;
                break;
            }

        const int range = k / 3, layer = k % 3;

        // The engine loops up to end - 1. The tone turns periodic a little before its loop, so that the
        // loop blend mixes equal samples.
        const int periodicStart = group.end - group.loop - blendLength;

        LoopedToneBuilder tone (sampleRate, periodicStart - group.pos, group.loop);
        addTineTone (tone, keygroups[3 * range].root, layer);
        tone.render (table.data() + group.pos, next - group.pos, layerPeaks[layer]);
    }

    return table;
}

void EPianoSampleTable::blendLoopEnds (std::int16_t* table) noexcept
{
    for (int k = 0; k < 28; ++k)
    {
        int p = keygroups[k].end;
        int q = p - keygroups[k].loop;
        float x = 1.0f;

        // Single-precision steps of 0.02 run 51 times, the last with x just above zero.
        do
        {
            table[p] = (std::int16_t) (table[q] * x + table[p] * (1.0f - x));
            x -= 0.02f;
            --p;
            --q;
        } while (x > 0.0f);
    }
}

const std::int16_t* EPianoSampleTable::getSamples()
{
    static const std::vector<std::int16_t> table = []
    {
        auto samples = generate();
        blendLoopEnds (samples.data());
        return samples;
    }();
    return table.data();
}
