#pragma once

#include "recognition/harmonics/HarmonicSumTable.h"

#include <cstdint>

/** The candidate fundamentals of the harmonic summation for one rate family, in evaluation order.

    Every quarter-bin fundamental up to 230 bins whose nearest note lies in 36..87 is a candidate. A
    top (a candidate whose double is not one) is followed by its chain of halves; the tops run in
    descending order. A candidate whose double was summed plainly starts from the double's first four
    terms (its own harmonics 2, 4, 6, 8) and adds its odd harmonics after them, which fixes the order of
    additions and so the rounding of every sum. The plan is built once per family, before main runs,
    and only read afterwards, so summing a frame neither allocates nor branches on the layout.

    @code
    harmonicSum44100 (analysis.harmonicSums, shapedSpectrum);
    @endcode
*/
class HarmonicSumPlan
{
public:
    static constexpr int maxHarmonics = 11;
    static constexpr int maxCandidates = 920; // 230 bins in quarter steps
    static constexpr float highestFundamental = 230.0f;
    static constexpr int highestReadBin = 1022;

    /** One candidate fundamental. */
    struct Candidate
    {
        float fundamentalBin;            ///< f0 in bins, a multiple of 0.25
        std::int16_t note;               ///< nearest MIDI note, 36..87
        std::int8_t numHarmonics;        ///< K: harmonics summed (bins up to 1022)
        bool reusesDouble;               ///< summed in the reuse form
        std::int16_t bins[maxHarmonics]; ///< bin of harmonic k at bins[k - 1]
    };

    //==============================================================================
    /** Builds the plan for a base rate (44100 or 48000; bins are baseRate / 8192 Hz wide). */
    explicit HarmonicSumPlan (int baseRate) noexcept;

    /** Overwrites the whole table with the sums of a 1024-bin spectrum (bins 1023 and below the lowest
        candidate are never read). */
    void run (HarmonicSumTable& table, const float* spectrum) const noexcept;

    //==============================================================================
    int getNumCandidates() const noexcept { return numCandidates; }
    /** The candidate evaluated at position index (0 first). */
    const Candidate& getCandidate (int index) const noexcept { return candidates[index]; }
    /** How many candidates take the reuse form. */
    int getNumReused() const noexcept { return numReused; }
    /** The floating-point additions one run performs. */
    int getNumAdditions() const noexcept { return numAdditions; }

    /** The nearest equal-tempered note (A4 = 440 Hz) of a fundamental in bins of baseRate / 8192 Hz. */
    static int noteOfFundamental (double fundamentalBin, int baseRate) noexcept;

    /** The plans of the two families. */
    static const HarmonicSumPlan& forFamily44100() noexcept;
    static const HarmonicSumPlan& forFamily48000() noexcept;

private:
    Candidate candidates[maxCandidates];
    int numCandidates = 0;
    int numReused = 0;
    int numAdditions = 0;
};

/** Fills the table from a 1024-bin spectrum with the candidates of the 44.1 kHz family. */
void harmonicSum44100 (HarmonicSumTable& table, const float* spectrum) noexcept;

/** Fills the table from a 1024-bin spectrum with the candidates of the 48 kHz family. */
void harmonicSum48000 (HarmonicSumTable& table, const float* spectrum) noexcept;
