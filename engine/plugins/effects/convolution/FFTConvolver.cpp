/*
 * Convolves a sample stream with a fixed impulse response by partitioned overlap-add in the
 * frequency domain. init trims the impulse, picks the block length and stores one spectrum per
 * partition; process then gathers input into a block, transforms it, multiplies the recent input
 * spectra by the partition spectra and adds the tail kept from the previous block. Input spectra
 * sit in a ring whose start, current, moves down one slot per finished block, so partition i pairs
 * with the block heard i blocks earlier. The overlap and the older partitions' sum change only at
 * block boundaries.
 */
#include "engine/plugins/effects/convolution/FFTConvolver.h"

#include <cmath>
#include <cstring>

#if defined(__SSE__) || defined(_M_X64)
#    include <xmmintrin.h>
#    define KORVANE_CONVOLVER_SSE 1
#endif

namespace Convolve
{

namespace
{

// The FFT works on 2B samples and serves no size below 32.
constexpr std::size_t smallestBlockSize = 16;

/** out = a + b over n samples (none of them need be aligned). */
void addSamples (float* out, const float* a, const float* b, std::size_t n) noexcept
{
    std::size_t i = 0;

#if KORVANE_CONVOLVER_SSE
    for (; i + 4 <= n; i += 4)
        _mm_storeu_ps (out + i, _mm_add_ps (_mm_loadu_ps (a + i), _mm_loadu_ps (b + i)));
#endif

    for (; i < n; ++i)
        out[i] = a[i] + b[i];
}

} // namespace

//==============================================================================
std::size_t lengthWithoutTrailingSilence (const float* impulse, std::size_t length) noexcept
{
    constexpr float threshold = 0.000001f;

    // A null impulse counts as empty, so init ends with an empty convolver instead of an error.
    if (impulse == nullptr)
        return 0;

    // Only the end is trimmed, so quiet samples before the last audible one keep their place. A
    // NaN fails the comparison and stops the trimming.
    while (length > 0 && std::fabs (impulse[length - 1]) < threshold)
        --length;

    return length;
}

// Doubles from 1 until n is reached: 100 gives 128, and 128 stays 128.
std::size_t nextPowerOfTwo (std::size_t n) noexcept
{
    std::size_t p = 1;

    while (p < n)
        p <<= 1;

    return p;
}

// fft must already be set up for 2b samples and b must not be 0. A length of 0 leaves spectra
// empty.
void transformPartitions (FFTWrapper::PFFFT& fft, std::size_t b, const float* impulse, std::size_t length,
                          std::vector<std::unique_ptr<Buffer<float>>>& spectra)
{
    // Rounds up: 1000 samples with b = 256 make 4 partitions, the last holding 232 samples.
    const std::size_t count = (length + b - 1) / b;
    Buffer<float> time (2 * b);
    spectra.clear();
    spectra.reserve (count);

    // The inverse transform is unnormalised: its 1 / 2B goes into the partitions once, here.
    const float scale = (float) (1.0 / (double) (2 * b));

    for (std::size_t i = 0; i < count; ++i)
    {
        const std::size_t start = i * b;
        const std::size_t n = std::min (b, length - start);
        // Clearing each time keeps the upper half zero, which leaves room for the 2b - 1 samples
        // of a block's product without wrap-around, and pads a short last partition.
        time.setZero();

        for (std::size_t k = 0; k < n; ++k)
            time[k] = impulse[start + k] * scale;

        auto spectrum = std::make_unique<Buffer<float>> (2 * b);
        fft.forwardInternal (time.getData(), spectrum->getData());
        spectra.push_back (std::move (spectrum));
    }
}

//==============================================================================
FFTConvolver::~FFTConvolver()
{
    reset();
}

void FFTConvolver::reset()
{
    inputSegments.clear();
    impulseSegments.clear();
    blockSize = 0;
    segmentSize = 0;
    segmentCount = 0;
    fftBuffer.clear();
    fft.release();
    preMultiplied.clear();
    conv.clear();
    overlap.clear();
    inputBuffer.clear();
    current = 0;
    inputFill = 0;
}

// With inputFill back at 0, the next process call starts a new block and so recomputes the older
// partitions' sum.
void FFTConvolver::clearHistory() noexcept
{
    for (auto& segment : inputSegments)
        segment->setZero();
    fftBuffer.setZero();
    preMultiplied.setZero();
    conv.setZero();
    overlap.setZero();
    inputBuffer.setZero();
    current = 0;
    inputFill = 0;
}

bool FFTConvolver::init (std::size_t requestedBlockSize, const float* impulse, std::size_t length)
{
    // Starting from the empty state means that each early return leaves a convolver that writes
    // silence.
    reset();

    if (requestedBlockSize == 0)
        return false;

    length = lengthWithoutTrailingSilence (impulse, length);

    if (length == 0)
        return true;

    // A request for 100 gives 128, and one for 10 gives 16, hence an FFT of 32.
    const auto b = nextPowerOfTwo (std::max (requestedBlockSize, smallestBlockSize));

    if (! fft.init (2 * b))
    {
        reset();
        return false;
    }

    blockSize = b;
    segmentSize = 2 * b;
    // Whole-number ceiling: a single-precision quotient loses partitions past 2^24 samples.
    segmentCount = (length + b - 1) / b;
    fftBuffer.resize (segmentSize);

    // One input spectrum per partition is enough, since a block older than that no longer reaches
    // the output.
    inputSegments.reserve (segmentCount);

    for (std::size_t i = 0; i < segmentCount; ++i)
        inputSegments.push_back (std::make_unique<Buffer<float>> (segmentSize));

    transformPartitions (fft, b, impulse, length, impulseSegments);

    preMultiplied.resize (segmentSize);
    conv.resize (segmentSize);
    overlap.resize (b);
    inputBuffer.resize (b);
    inputFill = 0;
    current = 0;
    return true;
}

void FFTConvolver::process (const float* input, float* output, std::size_t length) noexcept
{
    if (segmentCount == 0)
    {
        std::fill (output, output + length, 0.0f);
        return;
    }

    std::size_t done = 0;

    while (done < length)
    {
        const std::size_t position = inputFill;
        // Stops at the block boundary: with a block of 256 already holding 200, a call of 100 runs
        // as 56 and then 44.
        const std::size_t n = std::min (length - done, blockSize - position);

        std::memcpy (inputBuffer.getData() + position, input + done, n * sizeof (float));

        // The partly filled block is transformed again on every call, which is what keeps the latency at 0.
        float* timeData = fftBuffer.getData();
        std::memcpy (timeData, inputBuffer.getData(), blockSize * sizeof (float));
        std::fill (timeData + blockSize, timeData + segmentSize, 0.0f);
        // Each pass within a block overwrites the same slot with a fuller version of that block's
        // spectrum.
        float* newest = inputSegments[current]->getData();
        fft.forwardInternal (timeData, newest);

        // The older partitions do not change within a block: sum them once, when the block starts.
        if (position == 0)
        {
            preMultiplied.setZero();

            for (std::size_t i = 1; i < segmentCount; ++i)
            {
                // Wraps around the ring: with 4 segments and current = 3, partition 1 uses slot 0,
                // where the previous block was written.
                const auto older = i + current < segmentCount ? i + current : i + current - segmentCount;
                FFTWrapper::PFFFT::multiplyAdd (preMultiplied.getData(), preMultiplied.getData(),
                                                impulseSegments[i]->getData(), inputSegments[older]->getData(),
                                                segmentSize);
            }
        }

        // The sum goes to conv so that preMultiplied stays intact for later calls within the same
        // block.
        FFTWrapper::PFFFT::multiplyAdd (conv.getData(), preMultiplied.getData(), impulseSegments[0]->getData(), newest,
                                        segmentSize);
        // The result overwrites the time-domain input in fftBuffer; the samples themselves survive
        // in inputBuffer.
        fft.inverseInternal (conv.getData(), timeData);
        addSamples (output + done, timeData + position, overlap.getData() + position, n);

        inputFill += n;

        // The tail is kept only once the block is full, because only then does it include all of
        // the block's input. It replaces the old overlap after the last samples needing that have
        // been written.
        if (inputFill == blockSize)
        {
            inputBuffer.setZero();
            inputFill = 0;
            std::memcpy (overlap.getData(), timeData + blockSize, blockSize * sizeof (float));
            // Steps to the slot with the oldest spectrum, which the next block overwrites: with 4
            // segments, 0 is followed by 3.
            current = (current > 0 ? current : segmentCount) - 1;
        }

        done += n;
    }
}

} // namespace Convolve
