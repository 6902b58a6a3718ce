#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

namespace korvane::test
{

/** The first input.size() samples of the convolution of input with impulse, summed plainly in double. */
inline std::vector<float> directConvolution (const std::vector<float>& input, const std::vector<float>& impulse)
{
    std::vector<double> sum (input.size(), 0.0);

    for (size_t j = 0; j < impulse.size(); ++j)
    {
        if (impulse[j] == 0.0f)
            continue;

        for (size_t t = j; t < input.size(); ++t)
            sum[t] += (double) impulse[j] * (double) input[t - j];
    }

    return std::vector<float> (sum.begin(), sum.end());
}

/** The largest magnitude in a signal. */
inline float peakOf (const std::vector<float>& signal)
{
    float peak = 0.0f;

    for (auto s : signal)
        peak = std::max (peak, std::abs (s));

    return peak;
}

/** The largest difference between two signals of the same length, relative to the peak of the second. */
inline double relativeError (const std::vector<float>& actual, const std::vector<float>& expected)
{
    double worst = 0.0;

    for (size_t i = 0; i < expected.size(); ++i)
        worst = std::max (worst, (double) std::abs (actual[i] - expected[i]));

    const double peak = peakOf (expected);
    return peak > 0.0 ? worst / peak : worst;
}

} // namespace korvane::test
