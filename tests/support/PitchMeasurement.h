#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

namespace korvane::test
{

/** Fundamental in Hz of a periodic stretch of signal (length samples from start, plus the lags read
    beyond it) from its normalised autocorrelation between 50 and 2000 Hz: the first lag that comes
    within 5% of the best peak, refined by a parabola through its neighbours. 0 when none is found.
    The signal needs start + length + rate / 50 + 2 samples. */
inline double measurePitch (const std::vector<float>& signal, int start, int length, double rate)
{
    const int minLag = (int) (rate / 2000.0), maxLag = (int) (rate / 50.0);
    std::vector<double> r ((size_t) maxLag + 2, 0.0);
    for (int lag = minLag - 1; lag <= maxLag + 1; ++lag)
    {
        double xy = 0.0, xx = 0.0, yy = 0.0;
        for (int i = start; i < start + length; ++i)
        {
            xy += (double) signal[(size_t) i] * signal[(size_t) (i + lag)];
            xx += (double) signal[(size_t) i] * signal[(size_t) i];
            yy += (double) signal[(size_t) (i + lag)] * signal[(size_t) (i + lag)];
        }
        r[(size_t) lag] = xy / std::sqrt (xx * yy + 1e-30);
    }

    double best = 0.0;
    for (int lag = minLag; lag <= maxLag; ++lag)
        best = std::max (best, r[(size_t) lag]);

    for (int lag = minLag; lag <= maxLag; ++lag)
    {
        if (r[(size_t) lag] >= 0.95 * best && r[(size_t) lag] >= r[(size_t) lag - 1] &&
            r[(size_t) lag] >= r[(size_t) lag + 1])
        {
            const double a = r[(size_t) lag - 1], b = r[(size_t) lag], c = r[(size_t) lag + 1];
            const double denominator = a - 2.0 * b + c;
            const double offset = denominator != 0.0 ? 0.5 * (a - c) / denominator : 0.0;
            return rate / (lag + offset);
        }
    }
    return 0.0;
}

} // namespace korvane::test
