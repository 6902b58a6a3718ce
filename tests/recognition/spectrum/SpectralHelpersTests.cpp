/*
 * Checks the small numeric routines used on spectra: median, variance over mean, moving average,
 * peak finding and peak spreading. Where a result is easy to state it is given as a literal; the
 * median and the average are also compared with a slow, plain calculation written here. Peak
 * finding runs in two steps, as regionEnds works from the starts that findPeaks fills in. Several
 * tests also guard the caller's data, which medianOf must leave as it was.
 */
#include "recognition/spectrum/SpectralHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace
{

// Reference median. It sorts its own copy, taken by value, and averages the middle two of an even
// count: {4, 1, 3, 2} gives (3 + 2) / 2 = 2.5. The list must not be empty, or the even branch
// would index before its start.
float sortedMedian (std::vector<float> v)
{
    std::sort (v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 != 0 ? v[n / 2] : (v[n / 2] + v[n / 2 - 1]) * 0.5f;
}

TEST (MedianOf, GivenCases)
{
    const float a[] = {3, 1, 2};
    const float b[] = {4, 1, 3, 2};
    EXPECT_EQ (medianOf (a, 3), 2.0f);
    EXPECT_EQ (medianOf (b, 4), 2.5f);
    EXPECT_EQ (medianOf (nullptr, 0), 0.0f);
    EXPECT_EQ (medianOf (a, 1), 3.0f);
}

TEST (MedianOf, NetworksAndSelectionAgreeWithSorting)
{
    // Every ordering of five values with ties exercises the fixed networks; random lists the selection,
    // including lists longer than the stack copy.
    std::vector<float> five{1, 2, 2, 4, 5};
    // next_permutation visits the full set of orderings only from the sorted one; with the two
    // equal 2s that makes 5! / 2 = 60.
    std::sort (five.begin(), five.end());
    do
    {
        EXPECT_EQ (medianOf (five.data(), 5), 2.0f);
        EXPECT_EQ (medianOf (five.data() + 1, 3), sortedMedian ({five[1], five[2], five[3]}));
    } while (std::next_permutation (five.begin(), five.end()));

    std::mt19937 rng (11);
    for (int n : {2, 4, 6, 7, 11, 22, 64, 65, 100})
    {
        std::vector<float> v ((size_t) n);
        // Ten possible values over up to 100 entries make ties frequent.
        for (auto& x : v)
            x = (float) std::uniform_int_distribution<int> (0, 9) (rng);
        const auto original = v;
        EXPECT_EQ (medianOf (v.data(), n), sortedMedian (v)) << n;
        EXPECT_EQ (v, original) << "input left untouched";
    }
}

TEST (MedianOf, LeavesItsValuesUnchangedForEveryLength)
{
    // Descending values with ties: any in-place sort, swap or partition of the caller's array shows. Every
    // path is crossed: the empty list, the fixed networks, the stack copy and the in-place ranking beyond it.
    for (int n = 0; n <= 130; ++n)
    {
        std::vector<float> v ((size_t) n + 1);
        // Integer halving makes the ties: n = 5 gives 2, 2, 1, 1, 0.
        for (int i = 0; i < n; ++i)
            v[(size_t) i] = (float) ((n - i) / 2);
        v[(size_t) n] = -1.0f; // one past the end must not be read or written either
        const auto original = v;
        const float median = medianOf (v.data(), n);
        EXPECT_EQ (v, original) << n;
        // The reference cannot take an empty list, so length 0 checks only that the guard value
        // survives.
        if (n > 0)
        {
            EXPECT_EQ (median, sortedMedian ({v.begin(), v.begin() + n})) << n;
        }
    }
}

TEST (VarianceToMeanRatio, PopulationVarianceOverMean)
{
    const float v[] = {1, 2, 3, 4};
    // The squared deviations 2.25 + 0.25 + 0.25 + 2.25 are divided by 4, not 3, giving 1.25.
    EXPECT_FLOAT_EQ (varianceToMeanRatio (v, 4), 1.25f / 2.5f);
    EXPECT_TRUE (std::isnan (varianceToMeanRatio (v, 0)));
}

TEST (MovingAverage, CentredWindowShrinksAtBothEnds)
{
    std::vector<float> values (40);
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = (float) ((i * 7) % 5) + 0.25f * (float) i;

    for (int width : {2, 18, 19, 70})
    {
        const int n = (int) values.size();
        std::vector<float> out ((size_t) n);
        movingAverage (values.data(), n, width, out.data());
        for (int k = 0; k < n; ++k)
        {
            // An even width leans forward by one: width 18 at k = 20 covers 12 to 29, eight before
            // and nine after. Width 19 there covers 11 to 29, nine on each side.
            const int lo = std::max (0, k + width / 2 - width + 1);
            const int hi = std::min (n - 1, k + width / 2);
            double sum = 0.0;
            for (int i = lo; i <= hi; ++i)
                sum += values[(size_t) i];
            // The divisor is the count left after clipping, not the width, so the ends are not
            // pulled towards zero.
            EXPECT_NEAR (out[(size_t) k], sum / (hi - lo + 1), 1e-4) << "width " << width << " k " << k;
        }
    }

    // Width 19 at k = 0 averages values[0 .. 9].
    std::vector<float> ramp (30);
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = (float) i;
    std::vector<float> out (30);
    movingAverage (ramp.data(), 30, 19, out.data());
    EXPECT_EQ (out[0], 4.5f);
}

TEST (FindPeaks, StrictPeaksPlateausAndRegions)
{
    struct Case
    {
        const char* name;
        std::vector<float> values;
        std::vector<int> peaks, starts, ends;
    };
    const float nan = std::nanf ("");
    // Ends are exclusive: a region runs up to the next start, or to the length for the last one.
    // In the two-peak row the lows at 2 and 3 tie, and the second region starts after the later
    // one, at 4. In the second row the run of three 4s is no peak either.
    const Case cases[] = {
        {"plateau then lower: first of the two", {0, 1, 3, 3, 1, 0, 0}, {2}, {0}, {7}},
        {"plateau then higher: no peak", {0, 1, 3, 3, 4, 4, 4, 0}, {}, {}, {}},
        {"two peaks, region from after the minimum", {0, 2, 0, 0, 5, 1, 0, 0}, {1, 4}, {0, 4}, {4, 8}},
        {"not a number never qualifies", {0, nan, 0, 2, 0, 0}, {3}, {0}, {6}},
        {"the last two values are never peaks", {0, 0, 0, 1, 2, 1}, {}, {}, {}},
    };
    for (const auto& c : cases)
    {
        FixedVector<std::int32_t, 8> starts, peaks, ends;
        findPeaks (c.values.data(), (int) c.values.size(), starts, peaks);
        regionEnds (starts, (int) c.values.size(), ends);
        EXPECT_EQ (std::vector<int> (peaks.begin(), peaks.end()), c.peaks) << c.name;
        EXPECT_EQ (std::vector<int> (starts.begin(), starts.end()), c.starts) << c.name;
        EXPECT_EQ (std::vector<int> (ends.begin(), ends.end()), c.ends) << c.name;
    }

    // A full list stops the scan; what it holds is the start of the complete answer.
    std::vector<float> comb (64, 0.0f);
    for (size_t i = 2; i < comb.size(); i += 4)
        comb[i] = 1.0f;
    // The comb has far more than three spikes, so these lists fill up at the third.
    FixedVector<std::int32_t, 3> starts, peaks;
    findPeaks (comb.data(), 64, starts, peaks);
    EXPECT_EQ (std::vector<int> (peaks.begin(), peaks.end()), (std::vector<int>{2, 6, 10}));
}

TEST (SpreadPeaks, SpikeDecaysToBothSides)
{
    std::vector<float> values (21, 0.0f), out (21);
    values[10] = 2.0f;
    spreadPeaks (values.data(), out.data(), 21, 0.95f);
    // One step from the spike leaves 2 x 0.95 = 1.9, ten steps about 1.197.
    for (int i = 0; i < 21; ++i)
        EXPECT_NEAR (out[(size_t) i], 2.0 * std::pow (0.95, std::abs (i - 10)), 1e-5) << i;
}

} // namespace
