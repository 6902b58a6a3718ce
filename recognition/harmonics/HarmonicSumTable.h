#pragma once

/** The harmonic sums of one frame: for every MIDI note 0..91 the largest sum of spectrum values at the
    harmonics of one of the note's candidate fundamentals, and that fundamental in (quarter) bins.

    Notes without candidates (0..35 and 88..91) always read -10000 and 0.
*/
struct HarmonicSumTable
{
    static constexpr int numNotes = 92;
    static constexpr float noSum = -10000.0f;

    float bestSum[numNotes];            ///< largest harmonic sum among the note's candidates
    float bestFundamentalBin[numNotes]; ///< the fundamental that gave it, a multiple of 0.25 bins

    /** Sets every note to "no candidate". */
    void reset() noexcept
    {
        for (int n = 0; n < numNotes; ++n)
        {
            bestSum[n] = noSum;
            bestFundamentalBin[n] = 0.0f;
        }
    }
};
