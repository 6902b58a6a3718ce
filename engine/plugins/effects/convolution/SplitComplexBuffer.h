#pragma once

#include "engine/plugins/effects/convolution/ConvolveBuffer.h"

/** A spectrum of complex values kept as separate real and imaginary arrays.

    Keeping the parts apart lets the convolver's multiply-accumulate run four values at a time on
    aligned vectors.
*/
class SplitComplexBuffer
{
public:
    /** Makes a spectrum of n complex values, all zero. */
    explicit SplitComplexBuffer (std::size_t n = 0) { resize (n); }

    /** Makes it hold n complex values, all zero. */
    void resize (std::size_t n)
    {
        size = n;
        re.resize (n);
        im.resize (n);
    }

    /** Frees both parts. */
    void clear() noexcept
    {
        size = 0;
        re.clear();
        im.clear();
    }

    /** Sets every value to zero, keeping the size. */
    void setZero() noexcept
    {
        re.setZero();
        im.setZero();
    }

    //==============================================================================
    std::size_t size = 0;       ///< number of complex values
    Convolve::Buffer<float> re; ///< real parts
    Convolve::Buffer<float> im; ///< imaginary parts

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SplitComplexBuffer)
};
