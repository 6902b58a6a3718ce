/*
 * Evaluates window formulas sample by sample in double precision and narrows each result to float
 * only when it is stored. The Kaiser shape takes its own route, because its samples share one
 * normalising Bessel value that is computed once before the loop. The other kinds go through a
 * switch for every sample, where the composite shapes reuse the Hann and Welch formulas. A length
 * of zero or less gives an empty table.
 */
#include "recognition/spectrum/AnalysisWindow.h"

#include <cmath>

namespace
{
constexpr double pi = 3.141592653589793238462643383279502884;

// The modified Bessel function I0 of the square root of x2: terms t_k = t_(k-1) x2 / (4 k^2), added while the
// next one exceeds 1e-6 of the sum so far.
double besselI0OfSquare (double x2)
{
    double sum = 1.0;
    double term = 1.0;
    for (int k = 1;; ++k)
    {
        term *= x2 / (4.0 * k * k);
        // The negated comparison also ends the loop when the term is NaN; there is no other exit.
        // With x2 = 4 the terms run 1, 1, 0.25, 0.028 and so on, while x2 = 0 returns 1 at once.
        if (! (term > 1.0e-6 * sum))
            return sum;
        sum += term;
    }
}

double hannValue (int j, double c)
{
    return 0.5 - 0.5 * std::cos (2.0 * pi * j / c);
}

double welchValue (int j, int n)
{
    const double c = n - 1;
    // The half-width is (n + 1) / 2 while the centre is (n - 1) / 2, so the end samples stay above
    // zero: n = 3 gives 0.75, 1, 0.75.
    const double e = (j - c / 2.0) / ((n + 1) / 2.0);
    return 1.0 - e * e;
}

double tukeyValue (int j, int n)
{
    const int c = n - 1;
    // e spans both tapers together, so each end gets half of it. With n = 1001, c is 1000 and e is
    // 10: samples 0..4 rise and 996..1000 fall.
    const float e = (float) c * 0.01f;
    const float lowerEdge = e * 0.5f;
    // Half the single-precision 0.01, as a double.
    const double upperEdge = c * (1.0 - (double) 0.01f * 0.5);
    // Position in units of half of e: 0..1 along the rising end and 199..200 along the falling
    // one, which is why 200 is subtracted there.
    const float f = (float) (2 * j) / e;
    if (j < lowerEdge)
        return 0.5 * (std::cos (pi * ((double) f - 1.0)) + 1.0);
    if (j > upperEdge)
        return 0.5 * (std::cos (pi * ((double) (f - 200.0f) + 1.0)) + 1.0);
    return 1.0;
}

double windowValue (int kind, int j, int n)
{
    const double c = n - 1;
    switch (kind)
    {
    case AnalysisWindow::rectangular:
        return 1.0;
    case AnalysisWindow::halfHannFlat:
        return j < n / 2 ? hannValue (j, c) : 1.0;
    case AnalysisWindow::hamming:
        return 0.54 - 0.46 * std::cos (2.0 * pi * j / c);
    case AnalysisWindow::hann:
        return hannValue (j, c);
    case AnalysisWindow::hannSecondForm:
        return (1.0 - std::cos (2.0 * pi * j / c)) * 0.5;
    case AnalysisWindow::blackman:
        return 0.42 - 0.5 * std::cos (2.0 * pi * j / c) + 0.08 * std::cos (4.0 * pi * j / c);
    case AnalysisWindow::blackmanHarris:
        return 0.35875 - 0.48829 * std::cos (2.0 * pi * j / c) + 0.14128 * std::cos (4.0 * pi * j / c) -
               0.01168 * std::cos (6.0 * pi * j / c);
    case AnalysisWindow::gaussian:
    {
        // N^2 in double: a 32-bit product would overflow for windows of 65536 samples and more.
        const double d = 2.0 * j - n;
        return std::exp (-(d * d) / ((double) n * (double) n));
    }
    case AnalysisWindow::welch:
        return welchValue (j, n);
    case AnalysisWindow::halfHannWelch:
        return j < n / 2 ? hannValue (j, c) : welchValue (j, n);
    case AnalysisWindow::triangular:
        return 1.0 - std::abs (2.0 * j - n) / (n + 1.0);
    case AnalysisWindow::tukey:
        return tukeyValue (j, n);
    case AnalysisWindow::flatTop:
        return (1.0 - 1.93 * std::cos (2.0 * pi * j / c) + 1.29 * std::cos (4.0 * pi * j / c) -
                0.388 * std::cos (6.0 * pi * j / c) + 0.0322 * std::cos (8.0 * pi * j / c)) /
               (double) 4.6f;
    case AnalysisWindow::hannPoisson:
        return (1.0 - std::cos (2.0 * pi * j / c)) * 0.5 * std::exp (-2.0 * std::abs (c - 2.0 * j) / c);
    case AnalysisWindow::quartic:
    {
        const double x = (double) j / n - 0.5;
        // x starts at -0.5, where 16 x^4 is 1, so the first sample is 0; the last stays just above
        // 0 because x never reaches 0.5.
        return 1.0 - 16.0 * x * x * x * x;
    }
    default:
        return 0.0; // 13 (the analysis builds its own taper) and unknown kinds
    }
}
} // namespace

AlignedFloatArray makeKaiserWindow (double beta, int length)
{
    AlignedFloatArray window ((std::size_t) (length > 0 ? length : 0));
    const double norm = besselI0OfSquare (beta * beta);
    for (int i = 0; i < length; ++i)
    {
        const double x = 2.0 * i / (length - 1) - 1.0;
        const double a = beta * std::sqrt (1.0 - x * x);
        window[(std::size_t) i] = (float) (besselI0OfSquare (a * a) / norm);
    }
    return window;
}

AlignedFloatArray makeAnalysisWindow (int kind, int length)
{
    // Must come before the loop: windowValue has no Kaiser case and would fill the table with
    // zeros.
    if (kind == AnalysisWindow::kaiser)
        return makeKaiserWindow (3.0, length);

    AlignedFloatArray window ((std::size_t) (length > 0 ? length : 0));
    for (int j = 0; j < length; ++j)
        window[(std::size_t) j] = (float) windowValue (kind, j, length);
    return window;
}
