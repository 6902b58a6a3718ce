#include "engine/plugins/effects/convolution/FFTWrapper.h"

#include "recognition/fft/Pffft.h"

namespace FFTWrapper
{

PFFFT::~PFFFT()
{
    release();
}

bool PFFFT::init (std::size_t newSize)
{
    release();

    if (newSize == 0)
        return true;

    if (newSize > (std::size_t) std::numeric_limits<int>::max())
        return false;

    setup = pffftNewSetup ((int) newSize, PFFFT_REAL);

    if (setup == nullptr)
        return false;

    work.allocate (newSize);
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

    ordered[1] = re[half];

    pffftTransformOrdered (setup, ordered, output, nullptr, PFFFT_BACKWARD);

    const double scale = 1.0 / (double) size;

    for (std::size_t i = 0; i < size; ++i)
        output[i] = (float) (output[i] * scale);
}

} // namespace FFTWrapper
