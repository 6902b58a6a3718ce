/*
 * Clears the workspace of a frame and rates how well a set of notes accounts for its spectral
 * peaks. The rating maps the notes' harmonics onto peak slots through collectSetPeaks, then weighs
 * the mean level of the peaks reached against that of nearby peaks not reached. The peaks, their
 * regions and the spectra must be filled beforehand.
 */
#include "recognition/spectrum/FrameAnalysis.h"

#include "recognition/spectrum/NoteFeatures.h"

#include <algorithm>

#include <cstring>

namespace
{
// Taking the arrays by reference keeps their full size in sizeof; as pointers they would be
// cleared only in part.
template <typename... Arrays>
void zeroAll (Arrays&... arrays) noexcept
{
    (std::memset (arrays, 0, sizeof (arrays)), ...);
}
} // namespace

void FrameAnalysis::reset() noexcept
{
    harmonicSums.reset();
    zeroAll (harmonicBins, harmonicValue, cappedValue, resolvedValue, noteScore, shapedSpectrum, sqrtSpectrum,
             peakOfBin, weakNeighbour, smoothedSpectrum, harmonicEnergy, admitWeight, admitFlag, plausibilityMemo);
    candidates.clear();
    accepted.clear();
    peaks.clear();
    regionStart.clear();
    regionEnd.clear();
    tuning = TuningRecord();
    openStrings = NoteSet();
}

float FrameAnalysis::scoreNoteSet (NoteSet set) const noexcept
{
    float perPeak[maxPeaks] = {};
    // An empty set, or one of more than six notes, leaves perPeak at zero and so scores 0.
    collectSetPeaks (*this, perPeak, set);
    bool used[maxPeaks] = {};
    const int numPeaks = getNumPeaks();

    auto regionSum = [this] (int peak, float cap)
    {
        float sum = 0.0f;
        for (int bin = regionStart[(std::size_t) peak]; bin < regionEnd[(std::size_t) peak]; ++bin)
            sum += std::min (cap, sqrtSpectrum[bin]);
        return sum;
    };

    float sum = 0.0f;
    int count = 0;
    for (int i = 0; i < numPeaks; ++i)
    {
        if (perPeak[i] > 0.0f)
        {
            sum += regionSum (i, perPeak[i]);
            ++count;
            used[i] = true;
        }
    }

    float total = 0.0f;
    int neighbours = 0;
    auto addNeighbour = [&] (int peak)
    {
        // Reached peaks were all marked in the loop above, and marking here keeps a peak near two
        // reached ones from counting twice.
        if (used[peak])
            return;
        // The largest float serves as the cap, so neighbours count at full level.
        total += regionSum (peak, 3.4028235e38f);
        ++neighbours;
        used[peak] = true;
    };
    for (int c = 0; c < numPeaks; ++c)
    {
        if (! (perPeak[c] > 0.0f))
            continue;
        for (int p = c - 1; p >= std::max (0, c - 6); --p)
            addNeighbour (p);
        for (int p = c + 1; p <= std::min (c + 6, numPeaks - 1); ++p)
            addNeighbour (p);
    }

    if (sum <= 0.0f)
        return 0.0f;
    if (total <= 0.0f)
        return 1.0f;
    const float explained = sum / (float) count;
    // A mean explained level of 6 beside a mean neighbour level of 2 gives 6 / 8 = 0.75.
    return explained / (total / (float) neighbours + explained);
}
