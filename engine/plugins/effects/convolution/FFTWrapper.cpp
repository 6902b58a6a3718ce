/*
 * Wraps a real FFT in two forms: split real and imaginary arrays in natural order, and the
 * transform's internal order for fast spectrum products. init must succeed before a transform does
 * anything, since each one returns at once while size is 0. The transforms share one work area, so
 * an object can run only one at a time. multiplyAdd needs no object and relies only on the
 * internal layout.
 */
#include "engine/plugins/effects/convolution/FFTWrapper.h"

#include "recognition/fft/Pffft.h"

#if defined(__SSE__) || defined(_M_X64)
#    include <xmmintrin.h>
#    define KORVANE_FFTWRAPPER_SSE 1
#endif

namespace FFTWrapper
{

PFFFT::~PFFFT()
{
    release();
}

bool PFFFT::init (std::size_t newSize)
{
    // Releasing first means a failed init leaves the wrapper empty rather than holding the former
    // size.
    release();

    if (newSize == 0)
        return true;

    // The set-up takes an int, so a larger size would change value in the cast below.
    if (newSize > (std::size_t) std::numeric_limits<int>::max())
        return false;

    setup = pffftNewSetup ((int) newSize, PFFFT_REAL);

    if (setup == nullptr)
        return false;

    work.allocate (newSize);
    // Set last, so a nonzero size implies that the set-up and work area exist.
    size = newSize;
    return true;
}

void PFFFT::release() noexcept
{
    pffftDestroySetup (setup);
    setup = nullptr;
    work.release();
    size = 0;
}

void PFFFT::forward (const float* input, float* re, float* im) noexcept
{
    if (size == 0)
        return;

    // The work area holds the interleaved spectrum here, so null is passed where forwardInternal
    // hands it over. For size 32, re and im must each have room for 17 values.
    float* ordered = work.getData();
    pffftTransformOrdered (setup, input, ordered, nullptr, PFFFT_FORWARD);

    const auto half = size / 2;

    for (std::size_t i = 0; i < half; ++i)
    {
        re[i] = ordered[2 * i];
        im[i] = ordered[2 * i + 1];
    }

    // The ordered layout keeps the real Nyquist value where the imaginary part of X(0) would be.
    re[half] = im[0];
    im[half] = 0.0f;
    // Must follow the Nyquist copy above, which reads im[0].
    im[0] = 0.0f;
}

void PFFFT::inverse (float* output, const float* re, const float* im) noexcept
{
    if (size == 0)
        return;

    float* ordered = work.getData();
    const auto half = size / 2;

    for (std::size_t i = 0; i < half; ++i)
    {
        ordered[2 * i] = re[i];
        ordered[2 * i + 1] = im[i];
    }

    // Packs the Nyquist value back over the im[0] written by the loop; im[0] and im[half] thus
    // have no effect.
    ordered[1] = re[half];

    pffftTransformOrdered (setup, ordered, output, nullptr, PFFFT_BACKWARD);

    const double scale = 1.0 / (double) size;

    for (std::size_t i = 0; i < size; ++i)
        output[i] = (float) (output[i] * scale);
}

void PFFFT::forwardInternal (const float* input, float* spectrum) noexcept
{
    if (size != 0)
        pffftTransform (setup, input, spectrum, work.getData(), PFFFT_FORWARD, 0);
}

void PFFFT::inverseInternal (const float* spectrum, float* output) noexcept
{
    if (size != 0)
        pffftTransform (setup, spectrum, output, work.getData(), PFFFT_BACKWARD, 0);
}

void PFFFT::multiplyAdd (float* out, const float* base, const float* a, const float* b, std::size_t n) noexcept
{
    // The two real bins are read before the loop, so an empty spectrum has to leave here.
    if (n == 0)
        return;

    // The internal order keeps each group of four bins as a vector of real parts followed by a vector of
    // imaginary parts, except that the first pair's lane 0 holds the two real bins X(0) and X(N/2).
    const float dc = base[0] + a[0] * b[0];
    const float nyquist = base[4] + a[4] * b[4];

    for (std::size_t i = 0; i < n; i += 8)
    {
#if KORVANE_FFTWRAPPER_SSE
        // These loads and the stores below need 16-byte aligned addresses.
        const __m128 ar = _mm_load_ps (a + i), ai = _mm_load_ps (a + i + 4);
        const __m128 br = _mm_load_ps (b + i), bi = _mm_load_ps (b + i + 4);
        _mm_store_ps (out + i,
                      _mm_add_ps (_mm_load_ps (base + i), _mm_sub_ps (_mm_mul_ps (ar, br), _mm_mul_ps (ai, bi))));
        _mm_store_ps (out + i + 4,
                      _mm_add_ps (_mm_load_ps (base + i + 4), _mm_add_ps (_mm_mul_ps (ar, bi), _mm_mul_ps (ai, br))));
#else
        for (std::size_t k = i; k < i + 4; ++k)
        {
            const float re = base[k] + a[k] * b[k] - a[k + 4] * b[k + 4];
            const float im = base[k + 4] + a[k] * b[k + 4] + a[k + 4] * b[k];
            out[k] = re;
            out[k + 4] = im;
        }
#endif
    }

    // Replaces what the loop wrote by treating the two real bins as one complex number. With base
    // 0, a = (2, 3) and b = (5, 7), the loop gives -11 and 29, while the right products are 10 and
    // 21.
    out[0] = dc;
    out[4] = nyquist;
}

} // namespace FFTWrapper
