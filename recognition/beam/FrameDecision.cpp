/*
 * Decides when new notes must wait and whether a frame may bring an onset at all. The hold
 * functions test the notes that are in the current set but not in the previous one and write frame
 * counts into holdCount, indexed by note. spectralNovelty measures how much the spectrum changed,
 * and onsetAllowed weighs such a novelty with the set's score against the limit from
 * onsetThreshold.
 */
#include "recognition/beam/FrameDecision.h"

#include "recognition/beam/NonRealTimeFilter.h"
#include "recognition/spectrum/NoteFeatures.h"
#include "recognition/spectrum/SpectralHelpers.h"

#include <algorithm>
#include <cmath>

namespace
{
void hold (std::int32_t* holdCount, int note, std::int32_t frames) noexcept
{
    // Takes the larger count, so several failed tests do not add up and a longer hold already
    // running is not shortened.
    holdCount[note] = std::max (holdCount[note], frames);
}
} // namespace

void holdDoubtfulMonoNotes (const FrameAnalysis& fa, NoteSet current, NoteSet previous,
                            std::int32_t* holdCount) noexcept
{
    // Judged once for the whole set: below 0.75 every new note tested here is held, however good
    // its own harmonics are.
    const bool setDoubtful = setExplainedFraction (fa, current) < 0.75f;
    current.difference (previous).lowestNotes (6).forEach (
        [&] (int n)
        {
            if (setDoubtful || explainedHarmonicRatio (fa, n, current) < 1.75f || harmonicPlacement (fa, n) < 0.499f)
                hold (holdCount, n, 1);
        });
}

void holdDoubtfulNewNotes (const NonRealTimeFilter& filter, NoteSet current, NoteSet previous,
                           std::int32_t* holdCount) noexcept
{
    const FrameAnalysis& fa = *filter.getAnalysis();
    holdDoubtfulMonoNotes (fa, current, previous, holdCount);
    current.difference (previous).lowestNotes (6).forEach (
        [&] (int n)
        {
            // The two-frame hold wins over the one-frame holds whatever the order of the tests,
            // since hold keeps the maximum.
            if (neighbourPeakWins (fa, n) <= 0.9f)
                hold (holdCount, n, 2);
            if (harmonicPeakiness (fa, n, 1.33f) <= 0.9f)
                hold (holdCount, n, 1);
        });
}

float spectralNovelty (const FrameAnalysis& fa, const float* previousSpread, float* currentSpread) noexcept
{
    // Filled before any return, so the caller has a valid spread even when the novelty is 0.
    spreadPeaks (fa.sqrtSpectrum, currentSpread, FrameAnalysis::numBins, 0.95f);

    float dot = 0.0f;
    float currentSquares = 0.0f;
    float previousSquares = 0.0f;
    for (int i = 0; i < FrameAnalysis::numBins; ++i)
    {
        dot += currentSpread[i] * previousSpread[i];
        currentSquares += currentSpread[i] * currentSpread[i];
        previousSquares += previousSpread[i] * previousSpread[i];
    }
    // Without this an all-zero spectrum would divide by zero below.
    if (currentSquares <= 0.0f || previousSquares <= 0.0f)
        return 0.0f;
    const float novelty = 1.0f - dot / (std::sqrt (currentSquares) * std::sqrt (previousSquares));
    // Rounding can push the cosine slightly past 1 for nearly equal spectra, which would make the
    // novelty negative.
    return std::clamp (novelty, 0.0f, 1.0f);
}

float onsetThreshold (const FrameRing<NoteSet, 20>& finalSets) noexcept
{
    for (int t = 0; t < 10; ++t)
        if (! finalSets.get (t).isEmpty())
            return 0.0204f;
    return 0.0272f;
}

bool onsetAllowed (float setScore, float recentNovelty, float threshold) noexcept
{
    // Score 0.5 and novelty 0.01 give 0.25 x 0.1 = 0.025: enough for the threshold 0.0204, too
    // little for 0.0272.
    return setScore * setScore * std::sqrt (recentNovelty) > threshold;
}

void addAdmitWeightHolds (NoteSet newNotes, const float* admitWeight, std::int32_t* holdCount) noexcept
{
    newNotes.forEach (
        [&] (int n)
        {
            const float w = admitWeight[n];
            // Adds to the count, unlike hold, so it comes on top of other holds. A weight of 0.6
            // gives floor (2.17) - 1 = 1 frame; the lower bound also keeps zero out of the
            // division.
            if (w >= 0.5f)
                holdCount[n] += (std::int32_t) std::floor (1.0f / w + 0.5f) - 1;
        });
}
