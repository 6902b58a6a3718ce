#pragma once

#include "recognition/fft/AlignedFloatArray.h"
#include "recognition/fft/FFT.h"

#include <cstdint>

/** The magnitudes and phases of one analysed frame: fftSize / 2 + 1 bins, the last one the Nyquist bin. */
struct SpectrumBuffer
{
    std::uint32_t size = 0;      ///< fftSize / 2 + 1
    AlignedFloatArray magnitude; ///< size floats
    AlignedFloatArray phase;     ///< size floats
    bool owns = false;           ///< the buffer frees the two arrays

    /** Allocates both arrays for a transform of fftSize, zeroed. Throws std::bad_alloc when memory runs out. */
    void allocate (std::uint32_t fftSize);
};

/** Transforms input (fft.getSize() floats) into the FFT's work array and fills the magnitudes of out;
    with bins = 0 every magnitude and every phase is filled. */
void computeSpectrum (FFT& fft, const AlignedFloatArray& input, SpectrumBuffer& out, int bins) noexcept;

/** Magnitudes from a half-complex spectrum (real part of bin k at work[k], imaginary part at work[N - k]):
    bin 0, bins 1 .. K - 1 with K = bins when 0 < bins < size - 1 (else size - 1), and the Nyquist bin.
    The bins in between keep their values. */
void computeMagnitudes (const AlignedFloatArray& work, SpectrumBuffer& out, int bins) noexcept;

/** Phases from a half-complex spectrum: 0 or pi for bin 0 and the Nyquist bin, atan2f in between. */
void computePhases (const AlignedFloatArray& work, SpectrumBuffer& out) noexcept;
