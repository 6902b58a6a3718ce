/*
 * Returns the per-frame workspace to its empty state: arrays to zero, lists to no entries, tuning
 * and open strings to their defaults.
 */
#include "recognition/FrameAnalysis.h"

#include <cstring>

namespace
{
// Taking the arrays by reference keeps their full size for sizeof; a pointer passed here would
// have only its first few bytes cleared.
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
