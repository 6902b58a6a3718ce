/*
 * Turns a stream of samples into magnitude spectra. pushSamples keeps the newest windowLength
 * samples contiguous in historyStore, and both analyses only read them, so pushing and analysing
 * may interleave freely. Each analysis writes the front of fftInput, calls padFftInputFrom with
 * the count it wrote, and ends in transformAndCopy. That order matters: fftInput, its zero mark,
 * the transform's work array and spectrum are shared, so each analysis overwrites the last one's
 * result.
 */
#include "recognition/spectrum/STFT.h"

#include "recognition/spectrum/AnalysisWindow.h"

#include <algorithm>
#include <cmath>
#include <cstring>

STFT::STFT (int windowLength_, int fftSize, int windowKind_)
    : windowKind (windowKind_)
    , windowLength (windowLength_)
    , fft (makePFFFT ((std::uint32_t) fftSize))
    , window (makeAnalysisWindow (windowKind_, windowLength_))
    , fftInput ((std::size_t) fftSize)
    , historyStore ((std::size_t) windowLength * 2)
    , taper ((std::size_t) windowLength * 2)
{
    spectrum.allocate ((std::uint32_t) fftSize);
}

STFT::~STFT() = default;

float STFT::getRms() const noexcept
{
    const int n = getWindowLength();
    if (n == 0)
        return 0.0f;
    const float* h = getHistory();
    double sum = 0.0;
    for (int i = 0; i < n; ++i)
        sum += (double) h[i] * (double) h[i];
    return (float) std::sqrt (sum / n);
}

void STFT::pushSamples (const float* samples, int n, float gain) noexcept
{
    const int length = getWindowLength();
    if (n <= 0 || length == 0)
        return;

    if (n > length)
    {
        // Only the newest samples fit; keeping them is what the next analysis needs.
        samples += n - length;
        n = length;
    }

    float* store = historyStore.getData();
    // The history slides while its new end still fits the store. With windowLength 4 and blocks of
    // 3, the first push moves the start from 0 to 3; the second would end at 10, past 8, so the
    // one kept sample goes to the front.
    if (historyStart + (std::size_t) (length + n) <= historyStore.getSize())
    {
        historyStart += (std::size_t) n;
    }
    else
    {
        // The store is used up: the samples that stay move to its front.
        std::memmove (store, store + historyStart + (std::size_t) n, sizeof (float) * (std::size_t) (length - n));
        historyStart = 0;
    }

    float* h = store + historyStart;
    for (int i = 0; i < n; ++i)
        h[length - n + i] = samples[i] * gain;
}

void STFT::padFftInputFrom (int count) noexcept
{
    // Only the stretch an earlier, longer frame filled needs clearing: 2048 values after a frame
    // of 2304 clear 2048..2303. A longer frame just moves the mark up.
    if (count < fftInputZeroFrom)
        std::fill (fftInput.getData() + count, fftInput.getData() + fftInputZeroFrom, 0.0f);
    fftInputZeroFrom = count;
}

void STFT::buildSignalTaper() noexcept
{
    constexpr double pi = 3.141592653589793238462643383279502884;
    const int length = getWindowLength();
    const int size = getFftSize();
    const float* h = getHistory();
    float* in = fftInput.getData();

    // The scan runs from the newest sample back and takes the first strict peak with two rising
    // steps before it and two falling ones after. The bounds keep p - 2 and p + 2 inside the
    // history and make d at least 5, so hamming never divides by zero.
    int peak = -1;
    for (int p = length - 5; length >= 10 && p >= 5; --p)
        if (h[p - 2] < h[p - 1] && h[p - 1] < h[p] && h[p] > h[p + 1] && h[p + 1] > h[p + 2])
        {
            peak = p;
            break;
        }
    if (peak < 0)
    {
        // No peak to mirror about: the frame stays empty.
        padFftInputFrom (0);
        return;
    }

    float* t = taper.getData();
    std::fill (t, t + 2 * length, 0.0f);
    const int d = peak;
    const int half = d / 2;
    auto hamming = [d] (int x) { return (float) (0.54 - 0.46 * std::cos (2.0 * pi * x / (d - 1))); };

    // The frame holds 2d samples, the history up to the peak and then mirrored about it; a transform shorter
    // than that gets only what fits.
    for (int j = 0; j < d; ++j)
    {
        // The taper climbs from 0.08 along the first half of a d-point Hamming curve, stays at 1
        // across the mirror point, and comes down again in the second loop.
        t[j] = j < half ? hamming (j) : 1.0f;
        if (j < size)
            in[j] = t[j] * h[j];
    }
    for (int k = 0; k < d; ++k)
    {
        t[d + k] = k < half ? 1.0f : hamming (d - k);
        if (d + k < size)
            in[d + k] = t[d + k] * h[d - k];
    }
    padFftInputFrom (std::min (2 * d, size));
}

void STFT::transformAndCopy (float* out, int bins) noexcept
{
    computeSpectrum (*fft, fftInput, spectrum, bins);
    // A request beyond the spectrum's size leaves the rest of out untouched.
    const int count = std::min (bins, (int) spectrum.size);
    std::copy (spectrum.magnitude.getData(), spectrum.magnitude.getData() + std::max (0, count), out);
}

void STFT::analyse (float* out, int bins) noexcept
{
    if (windowKind == AnalysisWindow::signalTaper)
    {
        buildSignalTaper();
    }
    else
    {
        const int length = getWindowLength();
        const int size = getFftSize();
        const float* h = getHistory();
        float* in = fftInput.getData();
        for (int j = 0; j < length && j < size; ++j)
            in[j] = window[(std::size_t) j] * h[j];
        padFftInputFrom (std::min (length, size));
    }
    transformAndCopy (out, bins);
}

void STFT::analyseShifted (float* out, int bins, int offset, int lengthDelta) noexcept
{
    const int length = getWindowLength();
    const int size = getFftSize();
    const int count = std::min (std::max (0, length + lengthDelta), size);
    const float* h = getHistory();
    float* in = fftInput.getData();
    for (int j = 0; j < count; ++j)
    {
        // A negative offset gives leading zeros. With a window of 2048, offset 1024 and
        // lengthDelta -1024, the newest 1024 samples land at input 0..1023.
        const long source = (long) offset + j;
        in[j] = source >= 0 && source < length ? h[source] : 0.0f;
    }
    padFftInputFrom (count);
    transformAndCopy (out, bins);
}
