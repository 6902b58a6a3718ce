#include "recognition/fft/FFT.h"

#include "recognition/fft/Pffft.h"

#include <stdexcept>
#include <string>

FFT::FFT (std::uint32_t n)
    : size (n)
    , binCount (n / 2 + 1)
    , work (n)
{
}

FFT::~FFT() = default;

//==============================================================================
namespace
{
/** Checked before the base class allocates its work array for a size that cannot be used. */
std::uint32_t checkedSize (std::uint32_t n)
{
    if (n > 0x7fffffffu || ! pffftIsValidSize ((int) n, PFFFT_REAL))
        throw std::invalid_argument ("PFFFT cannot transform " + std::to_string (n) +
                                     " samples: the size must be a positive multiple of 32 whose quarter has no "
                                     "prime factor but 2 and 3");
    return n;
}
} // namespace

PFFFT::PFFFT (std::uint32_t n)
    : FFT (checkedSize (n))
{
    // The array first: if the set-up then throws, the members clean up after themselves.
    ordered.allocate (n);
    setup = pffftNewSetup ((int) n, PFFFT_REAL);
}

PFFFT::~PFFFT()
{
    ordered.release();
    pffftDestroySetup (setup);
}

namespace
{
/** Re-packs bins 0..bins-1 and n/2 of the ordered layout [X0, X(n/2), Re X1, Im X1, ...] into the
    half-complex one (real parts 0..n/2 followed by imaginary parts n/2-1 down to 1), each value touched
    once; with bins = n/2 that is the whole spectrum. */
template <bool Scaled>
void toHalfComplex (const float* __restrict p, float* __restrict out, std::uint32_t n, std::uint32_t bins,
                    float scale) noexcept
{
    const std::uint32_t h = n / 2;
    auto put = [scale] (float v) noexcept { return Scaled ? v * scale : v; };
    for (std::uint32_t i = 0; i < bins; ++i)
        out[i] = put (p[2 * i]);
    out[h] = put (p[1]);
    for (std::uint32_t i = n - bins + 1; i < n; ++i)
        out[i] = put (p[2 * (n - i) + 1]);
}

/** The inverse re-packing, from half-complex order into the ordered layout. */
void fromHalfComplex (const float* __restrict in, float* __restrict p, std::uint32_t n) noexcept
{
    const std::uint32_t h = n / 2;
    p[0] = in[0];
    p[1] = in[h];
    for (std::uint32_t k = 1; k < h; ++k)
    {
        p[2 * k] = in[k];
        p[2 * k + 1] = in[n - k];
    }
}
} // namespace

AlignedFloatArray& PFFFT::forwardBins (const AlignedFloatArray& in, AlignedFloatArray& out, std::uint32_t bins) noexcept
{
    pffftTransformOrdered (setup, in.data, ordered.data, nullptr, PFFFT_FORWARD);
    if (size == 0)
        return out;

    if (bins == 0 || bins > size / 2)
        bins = size / 2;

    // At 8192 the factor would be exactly 1: copy without a multiplication.
    if (size == 8192)
        toHalfComplex<false> (ordered.data, out.data, size, bins, 1.0f);
    else
        toHalfComplex<true> (ordered.data, out.data, size, bins, (float) (8192.0 / size));
    return out;
}

AlignedFloatArray& PFFFT::inverse (const AlignedFloatArray& in, AlignedFloatArray& out) noexcept
{
    fromHalfComplex (in.data, ordered.data, size);
    pffftTransformOrdered (setup, ordered.data, out.data, nullptr, PFFFT_BACKWARD);

    const float scale = 1.0f / (float) size;
    float* __restrict o = out.data;
    for (std::uint32_t i = 0; i < size; ++i)
        o[i] *= scale;
    return out;
}

std::unique_ptr<FFT> makePFFFT (std::uint32_t n)
{
    return std::make_unique<PFFFT> (n);
}
