#pragma once

#include "recognition/fft/AlignedFloatArray.h"

#include <juce_core/juce_core.h>

#include <cstddef>

struct PffftSetup;

namespace FFTWrapper
{

/** The real FFT as the partitioned convolver sees it: a time block in, split real and imaginary
    spectra out, and back.
*/
class AudioFFTBase
{
public:
    virtual ~AudioFFTBase() = default;

    /** Prepares a transform of size samples; returns false when that size cannot be transformed. */
    virtual bool init (std::size_t size) = 0;

    /** Transforms size samples into size / 2 + 1 unnormalised spectrum values. */
    virtual void forward (const float* input, float* re, float* im) noexcept = 0;

    /** Transforms size / 2 + 1 spectrum values back into size samples, scaled by 1 / size. */
    virtual void inverse (float* output, const float* re, const float* im) noexcept = 0;
};

//==============================================================================
/** The convolver's FFT on the system's own real transform.

    The time-domain arrays given to forward and inverse must be 16-byte aligned (the convolver's
    buffers are); the spectra need not be. Set-up and work area are made by init, on the control side;
    the transforms allocate nothing.
*/
class PFFFT : public AudioFFTBase
{
public:
    PFFFT() = default;
    ~PFFFT() override;

    /** Makes the set-up and the work area for size samples (a power of two of at least 32 here);
        returns false and leaves the wrapper empty when the transform cannot do that size. A size of 0
        just empties it. */
    bool init (std::size_t size) override;

    /** Fills re and im with the spectrum of size samples of input (negative exponent, no scaling). */
    void forward (const float* input, float* re, float* im) noexcept override;

    /** Writes size samples of the inverse transform of re and im, normalised by 1 / size. */
    void inverse (float* output, const float* re, const float* im) noexcept override;

    //==============================================================================
    /** Fills spectrum (size floats, aligned) with the spectrum of size samples of input, left in the
        transform's internal order. Pointwise products need no other order, and skipping the reordering
        passes is what makes the convolver's transforms cheap. */
    void forwardInternal (const float* input, float* spectrum) noexcept;

    /** The inverse of forwardInternal, unnormalised: output holds size times the inverse transform. */
    void inverseInternal (const float* spectrum, float* output) noexcept;

    /** out = base + a x b over two spectra in the internal order, size floats each (a multiple of 8;
        all aligned; out may be base). */
    static void multiplyAdd (float* out, const float* base, const float* a, const float* b, std::size_t size) noexcept;

    //==============================================================================
    /** Frees the set-up and the work area and sets the size to 0. */
    void release() noexcept;

    /** The transform size, 0 when not initialised. */
    std::size_t getSize() const noexcept { return size; }

private:
    PffftSetup* setup = nullptr;
    AlignedFloatArray work;
    std::size_t size = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PFFFT)
};

} // namespace FFTWrapper
