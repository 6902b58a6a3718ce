#pragma once

#include "recognition/harmonics/NoteSumRing.h"

#include <cstdint>
#include <cstring>

/** What the polyphonic candidate checks remember between frames: the per-note harmonic-sum rings the
    recogniser fills every frame, and the two onset countdowns (in frames) the checks set.

    The recogniser holds one and clears it when it is (re)initialised for a sample rate.
*/
struct CandidateHistory
{
    static constexpr int numNotes = 92;

    NoteSumRing rawSumRing;                     ///< sum of the main magnitudes over each note's harmonic bins
    NoteSumRing shapedSumRing;                  ///< the same over the shaped spectrum
    NoteSumRing logSumRing;                     ///< the same over the log-compressed spectrum
    NoteSumRing sqrtSumRing;                    ///< the same over the square-root spectrum
    std::int32_t onsetCountdown[numNotes] = {}; ///< 10 while a note's sums are rising
    std::int32_t riseCountdown[numNotes] = {};  ///< 10 when a note's rise dominates its relatives

    /** Zeroes the rings (their indices stay) and both countdowns. */
    void clear() noexcept
    {
        rawSumRing.clear();
        shapedSumRing.clear();
        logSumRing.clear();
        sqrtSumRing.clear();
        std::memset (onsetCountdown, 0, sizeof (onsetCountdown));
        std::memset (riseCountdown, 0, sizeof (riseCountdown));
    }
};
