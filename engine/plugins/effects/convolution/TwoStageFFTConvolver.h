#pragma once

#include "engine/plugins/effects/convolution/FFTConvolver.h"

namespace Convolve
{

/** A zero-latency convolver for long impulse responses: short partitions for the start of the
    response, long ones for the rest.

    The head convolver (blocks of H) covers the first T samples of the response; a first tail
    convolver (blocks of H) covers T .. 2T-1 and is played one long block late; a second tail
    convolver (blocks of T) covers the rest, is fed one complete long block at a time and is played
    two long blocks late. The output equals the direct convolution, without latency.

    The long-block stage is computed by startTailProcessing; this class runs it at once on the calling
    thread, and a subclass may hand it to another thread, in which case waitForTailProcessing must
    wait for that computation. The subclass's computation calls processTail.
*/
class TwoStageFFTConvolver
{
public:
    TwoStageFFTConvolver() = default;
    virtual ~TwoStageFFTConvolver();

    //==============================================================================
    /** Sets up the stages for an impulse response. The smaller of the two block sizes (rounded up to a
        power of two) becomes H, the larger T. Returns false when either block size is 0 or an FFT
        cannot be made; an impulse of silence leaves the convolver empty and returns true. */
    bool init (std::size_t headBlockSize, std::size_t tailBlockSize, const float* impulse, std::size_t length);

    /** Convolves length input samples into length output samples (any arrays, not overlapping). */
    void process (const float* input, float* output, std::size_t length) noexcept;

    /** Returns to the empty state (waiting first for a tail computation still running). */
    void reset();

    //==============================================================================
    /** H, the head partition length (0 when empty). */
    std::size_t getHeadBlockSize() const noexcept { return headBlockSize; }

    /** T, the long partition length (0 when empty). */
    std::size_t getTailBlockSize() const noexcept { return tailBlockSize; }

    /** True when the response is longer than T, so the first tail stage runs. */
    bool hasFirstTailStage() const noexcept { return ! tail0Ready.isEmpty(); }

    /** True when the response is longer than 2T, so the long-block stage runs. */
    bool hasLongBlockStage() const noexcept { return ! tailReady.isEmpty(); }

protected:
    /** Starts the long-block computation of the block now in backgroundInput. */
    virtual void startTailProcessing();

    /** Waits until the computation started last has finished. */
    virtual void waitForTailProcessing();

    /** The long-block computation itself: tailConvolver from backgroundInput into tailOutput. */
    void processTail() noexcept;

private:
    std::size_t headBlockSize = 0;
    std::size_t tailBlockSize = 0;
    FFTConvolver headConvolver;
    FFTConvolver tail0Convolver;
    Buffer<float> tail0Output;
    Buffer<float> tail0Ready;
    FFTConvolver tailConvolver;
    Buffer<float> tailOutput;
    Buffer<float> tailReady;
    Buffer<float> tailInput;
    std::size_t tailInputFill = 0;
    std::size_t readyPosition = 0;
    Buffer<float> backgroundInput;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TwoStageFFTConvolver)
};

} // namespace Convolve
