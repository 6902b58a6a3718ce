// A short demonstration of the analysis so far: it makes a test signal of its own (a 110 Hz tone with
// harmonics, like an open A string, plus a 440 Hz sine), transforms one Hann-windowed frame of 8192
// samples and prints the strongest spectral peaks.

#include "recognition/FFT.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <vector>

namespace
{
constexpr double sampleRate = 44100.0;
constexpr std::uint32_t frameSize = 8192;
constexpr double pi = 3.14159265358979323846;

/** The test signal: harmonics k = 1..6 of 110 Hz at 0.4 / k, plus 440 Hz at 0.3. */
float testSample (int t)
{
    const double time = t / sampleRate;
    double v = 0.3 * std::sin (2.0 * pi * 440.0 * time);
    for (int k = 1; k <= 6; ++k)
        v += 0.4 / k * std::sin (2.0 * pi * 110.0 * k * time + 0.3 * k);
    return (float)v;
}

struct Peak
{
    std::uint32_t bin;
    double hz;      // refined by a parabola through the log magnitudes around the bin
    double decibel; // relative to the strongest peak
    double magnitude;
};

std::vector<Peak> findPeaks (const std::vector<double>& magnitude)
{
    std::vector<Peak> peaks;
    for (std::uint32_t k = 2; k + 2 < magnitude.size(); ++k)
    {
        const double m = magnitude[k];
        if (m <= magnitude[k - 1] || m < magnitude[k + 1] || m <= 0.0)
            continue;
        const double a = std::log (magnitude[k - 1] + 1e-12), b = std::log (m), c = std::log (magnitude[k + 1] + 1e-12);
        const double denominator = a - 2.0 * b + c;
        const double offset = denominator < 0.0 ? 0.5 * (a - c) / denominator : 0.0;
        peaks.push_back ({k, (k + offset) * sampleRate / frameSize, 0.0, m});
    }
    std::sort (peaks.begin(), peaks.end(), [] (const Peak& x, const Peak& y) { return x.magnitude > y.magnitude; });
    return peaks;
}
} // namespace

int main()
{
    try
    {
        auto fft = makePFFFT (frameSize);
        AlignedFloatArray frame (frameSize);
        for (std::uint32_t t = 0; t < frameSize; ++t)
        {
            const double hann = 0.5 - 0.5 * std::cos (2.0 * pi * t / frameSize);
            frame[t] = (float)(hann * testSample ((int)t));
        }

        // Half-complex spectrum: real parts at 0..n/2, imaginary part of bin k at n - k.
        const auto& spectrum = fft->forward (frame, fft->work);
        std::vector<double> magnitude (fft->getBinCount());
        magnitude[0] = std::abs (spectrum[0]);
        magnitude[frameSize / 2] = std::abs (spectrum[frameSize / 2]);
        for (std::uint32_t k = 1; k < frameSize / 2; ++k)
            magnitude[k] = std::hypot (spectrum[k], spectrum[frameSize - k]);

        auto peaks = findPeaks (magnitude);
        if (peaks.empty())
        {
            std::printf ("No spectral peaks found.\n");
            return 1;
        }
        // Peaks more than 60 dB down are the window's side lobes and rounding noise, not partials.
        const double strongest = peaks.front().magnitude;
        std::size_t shown = 0;
        while (shown < std::min<std::size_t> (peaks.size(), 8) && peaks[shown].magnitude > strongest * 1e-3)
            ++shown;

        std::printf ("Korvane spectrum demo\n");
        std::printf ("Signal: 110 Hz tone with 6 harmonics + 440 Hz sine, %.0f Hz, frame of %u samples (Hann)\n",
                     sampleRate, (unsigned)frameSize);
        std::printf ("Bin spacing %.2f Hz. Strongest peaks (within 60 dB):\n\n", sampleRate / frameSize);
        std::printf ("  %4s  %6s  %10s  %8s\n", "rank", "bin", "freq (Hz)", "level");
        for (std::size_t i = 0; i < shown; ++i)
        {
            const auto& p = peaks[i];
            std::printf ("  %4zu  %6u  %10.1f  %5.1f dB\n", i + 1, (unsigned)p.bin, p.hz,
                         20.0 * std::log10 (p.magnitude / strongest));
        }
        std::printf ("\nFundamental estimate: %.1f Hz (the lowest of these peaks)\n",
                     std::min_element (peaks.begin(), peaks.begin() + (long)shown,
                                       [] (const Peak& x, const Peak& y) { return x.hz < y.hz; })
                         ->hz);
        return 0;
    }
    catch (const std::exception& e)
    {
        std::fprintf (stderr, "korvane_demo: %s\n", e.what());
        return 1;
    }
}
