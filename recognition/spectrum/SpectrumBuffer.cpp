/*
 * Runs the transform and unpacks its half-complex result into magnitudes and, for a full request,
 * phases. computeSpectrum leaves the result in the FFT's work array, which both unpacking
 * functions only read.
 */
#include "recognition/spectrum/SpectrumBuffer.h"

#include <cmath>

void SpectrumBuffer::allocate (std::uint32_t fftSize)
{
    owns = true;
    size = fftSize / 2 + 1;
    magnitude.allocate (size);
    phase.allocate (size);
}

void computeMagnitudes (const AlignedFloatArray& work, SpectrumBuffer& out, int bins) noexcept
{
    const int size = (int) out.size;
    // Recovers the even transform length from the bin count. For 8 points there are 5 bins: bin 1
    // pairs work[1] with work[7], and the Nyquist value is work[4], which has no imaginary part.
    const int n = (size - 1) * 2;
    const int last = bins > 0 && bins < size - 1 ? bins : size - 1;
    float* m = out.magnitude.getData();

    m[0] = std::fabs (work[0]);
    for (int k = 1; k < last; ++k)
    {
        const float re = work[(std::size_t) k];
        const float im = work[(std::size_t) (n - k)];
        m[k] = std::sqrt (re * re + im * im);
    }
    m[size - 1] = std::fabs (work[(std::size_t) (n / 2)]);
}

void computePhases (const AlignedFloatArray& work, SpectrumBuffer& out) noexcept
{
    constexpr float pi = 3.14159265358979323846f;
    const int size = (int) out.size;
    const int n = (size - 1) * 2;
    float* p = out.phase.getData();

    p[0] = work[0] >= 0.0f ? 0.0f : pi;
    for (int k = 1; k <= size - 2; ++k)
        p[k] = std::atan2 (work[(std::size_t) (n - k)], work[(std::size_t) k]);
    p[size - 1] = work[(std::size_t) (n / 2)] >= 0.0f ? 0.0f : pi;
}

void computeSpectrum (FFT& fft, const AlignedFloatArray& input, SpectrumBuffer& out, int bins) noexcept
{
    // Only the magnitudes are wanted when bins > 0, and only of the bins computeMagnitudes reads.
    fft.forwardBins (input, fft.work, bins > 0 ? (std::uint32_t) bins : 0u);
    computeMagnitudes (fft.work, out, bins);
    // After a partial request the phases still belong to an earlier full one.
    if (bins == 0)
        computePhases (fft.work, out);
}
