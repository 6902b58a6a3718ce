#pragma once

#include "engine/plugins/effects/convolution/FFTConvolver.h"

namespace Convolve
{

/** A zero-latency convolver for long impulse responses: partitions of the device block for the start
    of the response, longer ones further on, the longest computed one long block ahead.

    The head convolver (partitions of H, the device block) covers the start of the response with no
    latency. Middle stages follow, each a uniform convolver whose partitions are growthFactor times
    those of the stage before (8H, 64H, ... below T); a stage of partition P starts at an offset of P,
    so a block of P input samples is convolved on the calling thread the moment it is complete, which
    is when its result falls due. The last middle stage reaches 2T (where the ladder would start at T,
    the head does). Past 2T a long-block stage (partitions of T) is fed one complete long block at a
    time and played two long blocks late, which leaves it a whole long block to be computed in. The
    output equals the direct convolution.

    Why this partitioning: a uniform stage costs, per sample, its two transforms plus one complex
    multiply-add per partition, so a handful of partitions per stage beats both many short ones (the
    layout this replaces ran 256 partitions of 64 per block at blocks of 64) and a ladder of many
    stages (where the transforms dominate). Measured in CPU of the whole process on a 2-second stereo
    impulse with T = 8192, in microseconds per stereo block for blocks of 64 / 128 / 256 / 512 / 1024:
    growth 2: 13.4 / 24.6 / 47.9 / 84 / 149; growth 4: 9.4 / 19.1 / 30.9 / 64 / 99; growth 8: 8.3 /
    14.3 / 24.9 / 48 / 93; growth 16: 7.7 / 14.5 / 27.3 / 52 / 90 (the last two with the head reaching
    2T instead of a single-partition stage of T, which saved a tenth at blocks of 1024). Growth 8 and
    16 are level within the noise; 8 keeps the middle stages' bursts on the calling thread shorter
    (at most three partitions of 4096 at blocks of 64). Against JUCE's two-stage convolution on FFTW
    (head 2048 / head 8192) the layout this replaces took 1.25 / 1.02 of its CPU at blocks of 64, 0.80
    / 0.85 at 256 and 0.57 / 0.83 at 1024; this one takes 0.44 / 0.37, 0.53 / 0.61 and 0.46 / 0.61
    (bench/engine/convolution.cpp).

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

    /** The number of middle stages the response reaches into (0 when the head covers it all). */
    std::size_t getNumMiddleStages() const noexcept { return middleStages.size(); }

    /** The partition length of middle stage i. */
    std::size_t getMiddleStagePartition (std::size_t i) const noexcept { return middleStages[i]->partition; }

    /** True when the response is longer than 2T, so the long-block stage runs. */
    bool hasLongBlockStage() const noexcept { return ! tailReady.isEmpty(); }

    /** Each middle stage's partitions are this many times those of the stage before. */
    static constexpr std::size_t growthFactor = 8;

protected:
    /** Starts the long-block computation of the block now in backgroundInput. */
    virtual void startTailProcessing();

    /** Waits until the computation started last has finished. */
    virtual void waitForTailProcessing();

    /** The long-block computation itself: tailConvolver from backgroundInput into tailOutput. */
    void processTail() noexcept;

private:
    /** A uniform stage of partition P covering the response from offset (a multiple of P, at least P). */
    struct MiddleStage
    {
        std::size_t partition = 0;
        std::size_t offset = 0;
        FFTConvolver convolver;
    };

    void runMiddleStages (std::size_t inputEnd) noexcept;

    std::size_t headBlockSize = 0;
    std::size_t tailBlockSize = 0;
    FFTConvolver headConvolver;
    std::vector<std::unique_ptr<MiddleStage>> middleStages;
    Buffer<float> middleOutput;    // one stage's block, before it goes into the delay line
    Buffer<float> delayLine;       // the middle stages' results, summed at the times they are due
    std::size_t delayPosition = 0; // index of the current sample in delayLine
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
