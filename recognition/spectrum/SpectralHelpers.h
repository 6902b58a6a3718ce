#pragma once

#include "recognition/records/FixedVector.h"

#include <cstdint>

/** The small numeric routines the recognisers share: median, variance-to-mean ratio, centred moving
    average, peak picking with peak regions, and peak spreading. All work on plain float arrays and
    allocate nothing. */

/** The median of n values: 0 for n = 0; the mean of the two middle values for even n. */
float medianOf (const float* values, int n) noexcept;

/** Population variance over the mean, in single precision; not a number for n <= 0. */
float varianceToMeanRatio (const float* values, int n) noexcept;

/** Centred running mean of width (at least 2): out[k] averages
    values[max (0, k + width / 2 - width + 1) .. min (n - 1, k + width / 2)]. */
void movingAverage (const float* values, int n, int width, float* out) noexcept;

/** Every value that rises strictly from its left neighbour and falls strictly to its right one (or
    stays level for one value and then falls) is a peak; its region starts just after the latest
    minimum before it. Appends to both lists; stops when they are full. Not-a-number never qualifies. */
template <std::size_t Capacity>
void findPeaks (const float* values, int n, FixedVector<std::int32_t, Capacity>& regionStart,
                FixedVector<std::int32_t, Capacity>& peaks) noexcept
{
    std::int32_t lastMinimum = 0;
    for (int i = 1; i <= n - 3; ++i)
    {
        if (values[i - 1] >= values[i] && values[i + 1] > values[i])
            lastMinimum = i + 1;

        const bool isPeak = values[i] > values[i - 1] &&
                            (values[i] > values[i + 1] || (values[i] == values[i + 1] && values[i] > values[i + 2]));
        if (isPeak)
        {
            if (peaks.full() || regionStart.full())
                return;
            regionStart.push_back (lastMinimum);
            peaks.push_back (i);
        }
    }
}

/** The end of each region: the next region's start, and n for the last one (unless the last start
    already is n). No regions give no ends. */
template <std::size_t Capacity>
void regionEnds (const FixedVector<std::int32_t, Capacity>& regionStart, int n,
                 FixedVector<std::int32_t, Capacity>& regionEnd) noexcept
{
    regionEnd.clear();
    if (regionStart.empty())
        return; // no peaks, no regions
    for (std::size_t i = 1; i < regionStart.size(); ++i)
        regionEnd.push_back (regionStart[i]);
    if (regionStart.back() != n)
        regionEnd.push_back (n);
}

/** The larger of a rightward envelope of every rising value and a leftward one of every falling value,
    each losing the factor decay per bin; out[0] starts at 0. */
void spreadPeaks (const float* values, float* out, int n, float decay) noexcept;
