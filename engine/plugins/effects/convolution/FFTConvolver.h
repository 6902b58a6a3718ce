#pragma once

#include "engine/plugins/effects/convolution/ConvolveBuffer.h"
#include "engine/plugins/effects/convolution/FFTWrapper.h"

#include <memory>
#include <vector>

namespace Convolve
{

/** The length of an impulse response without its trailing samples below 1e-6 in magnitude, which
    would only cost partitions and add nothing audible. */
std::size_t lengthWithoutTrailingSilence (const float* impulse, std::size_t length) noexcept;

/** The smallest power of two that is not below n (1 for n = 0). */
std::size_t nextPowerOfTwo (std::size_t n) noexcept;

/** Replaces spectra with the spectra of the impulse's partitions of b samples (the last one padded),
    each 2b floats in the FFT's internal order and scaled by the inverse transform's 1 / 2b. fft is a
    transform of 2b samples. */
void transformPartitions (FFTWrapper::PFFFT& fft, std::size_t b, const float* impulse, std::size_t length,
                          std::vector<std::unique_ptr<Buffer<float>>>& spectra);

//==============================================================================
/** A uniformly partitioned FFT convolver with no latency.

    The impulse response is cut into partitions of one block size B and each is kept as a spectrum
    (in the FFT's internal order, scaled by the inverse's 1 / 2B so that no pass is spent on either);
    every call re-transforms the partly filled input block, so the output of a call already holds the
    contribution of every sample given to it, whatever the chunk sizes. Calls of exactly one block at
    a block boundary cost one transform each way. Make it with init on the control side; process
    allocates nothing.

    @code
    Convolve::FFTConvolver convolver;
    convolver.init (256, impulse, impulseLength);
    convolver.process (input, output, numSamples);   // any numSamples, any number of calls
    @endcode
*/
class FFTConvolver
{
public:
    FFTConvolver() = default;
    virtual ~FFTConvolver();

    //==============================================================================
    /** Sets up the convolver for an impulse response with partitions of at least blockSize samples
        (rounded up to a power of two, and to 16 at least, the smallest size the FFT serves). Returns
        false for a block size of 0 or when the FFT cannot be made; an impulse of silence leaves the
        convolver empty and returns true. */
    bool init (std::size_t blockSize, const float* impulse, std::size_t length);

    /** Convolves length input samples into length output samples. The arrays need not be aligned and
        must not overlap. An empty convolver writes silence. */
    void process (const float* input, float* output, std::size_t length) noexcept;

    /** Returns to the empty state, freeing every spectrum and buffer. */
    void reset();

    /** Forgets the input heard so far, as if only silence had come before, keeping the impulse response
        and every buffer (nothing is freed or allocated). */
    void clearHistory() noexcept;

    //==============================================================================
    /** The partition length B, 0 when empty. */
    std::size_t getBlockSize() const noexcept { return blockSize; }

    /** The number of partitions of the impulse response, 0 when empty. */
    std::size_t getSegmentCount() const noexcept { return segmentCount; }

private:
    std::size_t blockSize = 0;
    std::size_t segmentSize = 0;
    std::size_t segmentCount = 0;
    std::vector<std::unique_ptr<Buffer<float>>> inputSegments;   // spectra of the last inputs, a ring
    std::vector<std::unique_ptr<Buffer<float>>> impulseSegments; // spectra of the partitions
    Buffer<float> fftBuffer;
    FFTWrapper::PFFFT fft;
    Buffer<float> preMultiplied; // the older partitions' sum, fixed within a block
    Buffer<float> conv;
    Buffer<float> overlap;
    std::size_t current = 0;
    Buffer<float> inputBuffer;
    std::size_t inputFill = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FFTConvolver)
};

} // namespace Convolve
