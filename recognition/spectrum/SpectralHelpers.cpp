#include "recognition/spectrum/SpectralHelpers.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace
{
// The recognisers ask for medians of at most 22 values; longer lists are ranked in place.
constexpr int medianBufferSize = 64;

// Quickselect of rank r: middle element as pivot, moved to the end, one-sided partition.
float selectRank (float* v, int n, int r) noexcept
{
    int lo = 0;
    int hi = n - 1;
    while (lo < hi)
    {
        const int mid = lo + (hi - lo) / 2;
        std::swap (v[mid], v[hi]);
        const float pivot = v[hi];
        int store = lo;
        for (int i = lo; i < hi; ++i)
            if (v[i] < pivot)
                std::swap (v[i], v[store++]);
        std::swap (v[store], v[hi]);

        if (r == store)
            return v[store];
        if (r < store)
            hi = store - 1;
        else
            lo = store + 1;
    }
    return v[lo];
}

// Selection without a copy: the value with exactly r smaller values below it (ties shared).
float rankInPlace (const float* v, int n, int r) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        int less = 0;
        int equal = 0;
        for (int j = 0; j < n; ++j)
        {
            less += v[j] < v[i] ? 1 : 0;
            equal += v[j] == v[i] ? 1 : 0;
        }
        if (less <= r && r < less + equal)
            return v[i];
    }
    return std::numeric_limits<float>::quiet_NaN();
}

float medianOf3 (float a, float b, float c) noexcept
{
    return std::max (std::min (a, b), std::min (std::max (a, b), c));
}

float medianOf5 (float a, float b, float c, float d, float e) noexcept
{
    // Drop the smaller of the two pair minima and the larger of the two pair maxima, then take the median
    // of the three values left.
    if (b < a)
        std::swap (a, b);
    if (d < c)
        std::swap (c, d);
    if (c < a)
    {
        std::swap (a, c);
        std::swap (b, d);
    }
    // a is now the smallest of a..d and cannot be the median; replace it by e.
    a = e;
    if (b < a)
        std::swap (a, b);
    if (a < c)
    {
        std::swap (a, c);
        std::swap (b, d);
    }
    // c is the smallest of the four and is dropped; the median is the smaller of a and d.
    return std::min (a, d);
}
} // namespace

float medianOf (const float* values, int n) noexcept
{
    if (n <= 0)
        return 0.0f;
    if (n == 3)
        return medianOf3 (values[0], values[1], values[2]);
    if (n == 5)
        return medianOf5 (values[0], values[1], values[2], values[3], values[4]);

    const int upperRank = n / 2;
    if (n > medianBufferSize)
    {
        const float upper = rankInPlace (values, n, upperRank);
        if (n % 2 != 0)
            return upper;
        return (upper + rankInPlace (values, n, upperRank - 1)) * 0.5f;
    }

    float copy[medianBufferSize];
    std::copy (values, values + n, copy);
    const float upper = selectRank (copy, n, upperRank);
    if (n % 2 != 0)
        return upper;
    const float lower = selectRank (copy, n, upperRank - 1);
    return (upper + lower) * 0.5f;
}

float varianceToMeanRatio (const float* values, int n) noexcept
{
    if (n <= 0)
        return std::numeric_limits<float>::quiet_NaN();

    float sum = 0.0f;
    for (int i = 0; i < n; ++i)
        sum += values[i];
    const float mean = sum / (float) n;

    float squares = 0.0f;
    for (int i = 0; i < n; ++i)
    {
        const float d = values[i] - mean;
        squares += d * d;
    }
    return (squares / (float) n) / mean;
}

void movingAverage (const float* values, int n, int width, float* out) noexcept
{
    const int half = width / 2;
    float sum = 0.0f;
    int count = 0;
    int nextToAdd = 0;

    for (int k = 0; k < n; ++k)
    {
        const int upper = std::min (n - 1, k + half);
        while (nextToAdd <= upper)
        {
            sum += values[nextToAdd++];
            ++count;
            if (count > width)
            {
                sum -= values[nextToAdd - 1 - width];
                --count;
            }
        }
        const int lower = std::max (0, k + half - width + 1);
        // Near the end no value is added any more, but the window still moves up.
        while (count > nextToAdd - lower)
        {
            sum -= values[nextToAdd - count];
            --count;
        }
        out[k] = sum / (float) count;
    }
}

void spreadPeaks (const float* values, float* out, int n, float decay) noexcept
{
    if (n <= 0)
        return;

    out[0] = 0.0f;
    float a = 0.0f;
    for (int i = 1; i < n; ++i)
    {
        const float rising = values[i - 1] < values[i] ? values[i] : 0.0f;
        a = std::max (rising, a * decay);
        out[i] = a;
    }

    float b = 0.0f;
    for (int i = n - 1; i >= 1; --i)
    {
        const float falling = values[i] < values[i - 1] ? values[i - 1] : 0.0f;
        b = std::max (falling, b * decay);
        out[i - 1] = std::max (out[i - 1], b);
    }
}
