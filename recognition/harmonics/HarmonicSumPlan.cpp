/*
 * Lays out once, per base rate, which spectrum bins each candidate fundamental sums, then replays
 * that layout for each frame and keeps the best sum per note. The constructor writes candidates in
 * chains of halves, and run walks them in that order, carrying a four-term prefix from one
 * candidate to the next. Reordering the candidates would therefore pair a sum with the wrong
 * prefix.
 */
#include "recognition/harmonics/HarmonicSumPlan.h"

#include <cmath>

namespace
{
constexpr int lowestCandidateNote = 36;
constexpr int highestCandidateNote = 87;

// Built during static initialisation, so the audio thread never meets a first-use guard.
const HarmonicSumPlan plan44100 (44100);
const HarmonicSumPlan plan48000 (48000);
} // namespace

int HarmonicSumPlan::noteOfFundamental (double fundamentalBin, int baseRate) noexcept
{
    const double hz = fundamentalBin * baseRate / 8192.0;
    return (int) std::floor (69.0 + 12.0 * std::log2 (hz / 440.0) + 0.5);
}

HarmonicSumPlan::HarmonicSumPlan (int baseRate) noexcept
{
    // Quarter-bin steps: q stands for the fundamental q / 4 bins.
    bool isCandidate[maxCandidates + 1] = {};
    // Starting at 1 keeps a zero frequency out of the logarithm.
    for (int q = 1; q <= maxCandidates; ++q)
    {
        const int note = noteOfFundamental (q / 4.0, baseRate);
        isCandidate[q] = note >= lowestCandidateNote && note <= highestCandidateNote;
    }

    auto addCandidate = [this, baseRate] (int q, bool reuse)
    {
        auto& c = candidates[numCandidates++];
        c.fundamentalBin = (float) (q / 4.0);
        c.note = (std::int16_t) noteOfFundamental (q / 4.0, baseRate);
        c.reusesDouble = reuse;
        int k = 0;
        for (; k < maxHarmonics; ++k)
        {
            // Quarter steps are exact in double, so harmonic 2k of q rounds to the same bin as
            // harmonic k of 2q: 2 * 20.25 and 1 * 40.5 both give 41. The reuse form depends on
            // this.
            const int bin = (int) std::floor ((k + 1) * (q / 4.0) + 0.5);
            if (bin > highestReadBin)
                break;
            c.bins[k] = (std::int16_t) bin;
        }
        c.numHarmonics = (std::int8_t) k;
        for (int rest = k; rest < maxHarmonics; ++rest)
            c.bins[rest] = 0;

        if (reuse)
        {
            ++numReused;
            // Reuse needs at least 8 harmonics, which holds because a halved fundamental is at
            // most 115 bins and 8 * 115 = 920.
            numAdditions += k - 4;
        }
        else
        {
            numAdditions += k - 1;
        }
    };

    for (int top = maxCandidates; top >= 1; --top)
    {
        const bool doubleIsCandidate = 2 * top <= maxCandidates && isCandidate[2 * top];
        if (! isCandidate[top] || doubleIsCandidate)
            continue;

        bool previousWasPlain = false;
        // Forms alternate because a reused sum never holds its own first four terms alone. For q =
        // 600, 300, 150, 75 they run plain, reuse, plain, reuse, and the odd 75 ends the chain.
        for (int q = top;; q /= 2)
        {
            addCandidate (q, previousWasPlain);
            previousWasPlain = ! previousWasPlain;
            if (q % 2 != 0 || ! isCandidate[q / 2])
                break;
        }
    }
}

void HarmonicSumPlan::run (HarmonicSumTable& table, const float* x) const noexcept
{
    table.reset();

    // The first four terms of the latest plain sum, which the next candidate (its half) starts from.
    float doublePrefix = 0.0f;

    for (int i = 0; i < numCandidates; ++i)
    {
        const auto& c = candidates[i];
        const int numHarmonics = c.numHarmonics;
        const auto* b = c.bins;
        float sum;

        if (c.reusesDouble)
        {
            sum = doublePrefix;
            sum += x[b[0]];
            sum += x[b[2]];
            sum += x[b[4]];
            sum += x[b[6]];
            for (int k = 8; k < numHarmonics; ++k)
                sum += x[b[k]];
        }
        else
        {
            sum = x[b[0]];
            for (int k = 1; k < numHarmonics; ++k)
            {
                sum += x[b[k]];
                // Always reached, since even 230 bins has four harmonics (920).
                if (k == 3)
                    doublePrefix = sum;
            }
        }

        // On a tie the candidate evaluated first stays.
        if (sum > table.bestSum[c.note])
        {
            table.bestSum[c.note] = sum;
            table.bestFundamentalBin[c.note] = c.fundamentalBin;
        }
    }
}

const HarmonicSumPlan& HarmonicSumPlan::forFamily44100() noexcept
{
    return plan44100;
}

const HarmonicSumPlan& HarmonicSumPlan::forFamily48000() noexcept
{
    return plan48000;
}

void harmonicSum44100 (HarmonicSumTable& table, const float* spectrum) noexcept
{
    plan44100.run (table, spectrum);
}

// The spectrum must match the family: bin 80 is 430.7 Hz (note 69) at 44100 but 468.75 Hz (note
// 70) here.
void harmonicSum48000 (HarmonicSumTable& table, const float* spectrum) noexcept
{
    plan48000.run (table, spectrum);
}
