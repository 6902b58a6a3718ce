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

    Computed at once, the last middle stage's block would be a burst every 64 head blocks or more (two
    transforms of 8192 and three products at blocks of 64, landing in the one block where a
    recogniser's hop may run too). Where its partitions would span 64 head blocks or more it takes
    partitions of half that length, P' = P / 2, starting at P = 2P': each block is due P' samples after
    it is complete, and its steps (forward transform, products in groups, inverse transform) run in
    head blocks an odd number apart over those P' / H blocks, so work that comes every 2, 4 or 8 head
    blocks meets at most one of them per block. A stagger moves the stages' block boundaries, so two
    channels' bursts never share a block either. Halving the partition costs a few more products and
    slightly cheaper transforms per sample: the mean stays level.

    Why this partitioning: a uniform stage costs, per sample, its two transforms plus one complex
    multiply-add per partition, so a handful of partitions per stage beats both many short ones (the
    layout this replaces ran 256 partitions of 64 per block at blocks of 64) and a ladder of many
    stages (where the transforms dominate). Measured in CPU of the whole process on a 2-second stereo
    impulse with T = 8192, in microseconds per stereo block for blocks of 64 / 128 / 256 / 512 / 1024:
    growth 2: 13.4 / 24.6 / 47.9 / 84 / 149; growth 4: 9.4 / 19.1 / 30.9 / 64 / 99; growth 8: 8.3 /
    14.3 / 24.9 / 48 / 93; growth 16: 7.7 / 14.5 / 27.3 / 52 / 90 (the last two with the head reaching
    2T instead of a single-partition stage of T, which saved a tenth at blocks of 1024). Growth 8 and
    16 are level within the noise; 8 keeps the middle stages' bursts on the calling thread shorter.
    Against JUCE's two-stage convolution on FFTW (head 2048 / head 8192) the layout this replaces took
    1.25 / 1.02 of its CPU at blocks of 64, 0.80 / 0.85 at 256 and 0.57 / 0.83 at 1024; this one takes
    0.44 / 0.37, 0.53 / 0.61 and 0.46 / 0.61 (bench/engine/convolution.cpp).

    The long-block stage is computed by startTailProcessing; this class runs it at once on the calling
    thread, and a subclass may hand it to another thread, in which case waitForTailProcessing must
    wait for that computation. The subclass's computation calls processTail. Where process's wait
    gives up, the long block is left out: the stage plays silence for it and takes up the next one.
*/
class TwoStageFFTConvolver
{
public:
    TwoStageFFTConvolver() = default;
    virtual ~TwoStageFFTConvolver();

    //==============================================================================
    /** Sets up the stages for an impulse response. The smaller of the two block sizes (rounded up to a
        power of two) becomes H, the larger T. Returns false when either block size is 0 or an FFT
        cannot be made; an impulse of silence leaves the convolver empty and returns true.

        stagger moves the middle stages' block boundaries by that many head blocks: convolvers fed the
        same blocks, such as the channels of one effect, given staggers of 0 and 2 compute their middle
        stages in different blocks. */
    bool init (std::size_t headBlockSize, std::size_t tailBlockSize, const float* impulse, std::size_t length,
               std::size_t stagger = 0);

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

    /** The length of the transforms (forward and inverse, each counted by its size) the middle
        stages ran during the last call of process: the burst of work that call carried. */
    std::size_t getLastCallTransformSamples() const noexcept { return lastCallTransformSamples; }

    /** True when the response is longer than 2T, so the long-block stage runs. */
    bool hasLongBlockStage() const noexcept { return ! tailReady.isEmpty(); }

    /** Each middle stage's partitions are this many times those of the stage before. */
    static constexpr std::size_t growthFactor = 8;

protected:
    /** Starts the long-block computation of the block now in backgroundInput. */
    virtual void startTailProcessing();

    /** Waits until the computation started last has finished: process asks for a bounded wait, after
        which false says it is still running; otherwise the wait lasts until it has finished. */
    virtual bool waitForTailProcessing (bool bounded);

    /** The long-block computation itself: tailConvolver from backgroundInput into tailOutput. */
    void processTail() noexcept;

private:
    /** A uniform stage of partition P covering the response from offset (P or 2P). Its work on a block of
        P input samples comes in steps: the forward transform, the products with the partitions (in
        groups), the inverse transform into the delay line. With an offset of P the block is due the
        moment it is complete and every step runs then; with 2P it is due P samples later, and the
        steps are spread over the P / H head blocks in between. */
    struct MiddleStage
    {
        std::size_t partition = 0;
        std::size_t offset = 0;
        std::size_t slots = 1;     // the head blocks the steps are spread over
        std::size_t groups = 1;    // the steps the products are done in
        std::size_t shift = 0;     // head blocks by which the stage's block boundaries are moved
        std::size_t firstSlot = 0; // where the first step runs
        std::size_t stride = 0;    // head blocks from one step to the next, 0 when steps share blocks
        FFTWrapper::PFFFT fft;
        std::vector<std::unique_ptr<Buffer<float>>> impulseSpectra;
        std::vector<std::unique_ptr<Buffer<float>>> inputSpectra; // the last inputs, newest at `newest`
        std::size_t newest = 0;
        Buffer<float> sum; // the spectrum of the block being worked on

        std::size_t steps() const noexcept { return groups + 2; }

        /** The head block (0 .. slots - 1 after the block completes) in which step s runs. */
        std::size_t slotOf (std::size_t s) const noexcept
        {
            return stride > 0 ? firstSlot + s * stride : ((2 * s + 1) * slots) / (2 * steps());
        }

        /** Chooses the groups and the slots of the steps. */
        void schedule() noexcept
        {
            const std::size_t segments = impulseSpectra.size();
            groups = segments;

            if (slots == 1)
                return;

            // The steps sit an odd number of head blocks apart, so that work coming every 2, 4 or 8 head
            // blocks (a recogniser's hop) meets each residue at most once: as many product groups as
            // leave room for that, one partition each at least.
            groups = 1;

            while (groups < segments && (groups + 3) * (groups + 2) < slots)
                ++groups;

            stride = (slots / steps()) | 1;

            if ((steps() - 1) * stride >= slots)
            {
                stride = 0; // too few head blocks: the steps share them evenly
                return;
            }

            // Three head blocks on, the steps (with a stride of 5 over 32 head blocks) stay clear of the
            // stages' block boundaries, where the shorter stages compute at once, and of those of a
            // channel staggered by 2.
            firstSlot = std::min<std::size_t> (3, slots - 1 - (steps() - 1) * stride);
        }
    };

    void runMiddleStages (std::size_t inputEnd) noexcept;
    void runStep (MiddleStage& stage, std::size_t step, std::size_t slot, std::size_t inputEnd) noexcept;

    std::size_t headBlockSize = 0;
    std::size_t tailBlockSize = 0;
    FFTConvolver headConvolver;
    std::vector<std::unique_ptr<MiddleStage>> middleStages;
    Buffer<float> stageTime;       // one stage's transform in the time domain
    Buffer<float> delayLine;       // the middle stages' results, summed at the times they are due
    std::size_t delayPosition = 0; // index of the current sample in delayLine
    std::size_t lastCallTransformSamples = 0;
    FFTConvolver tailConvolver;
    Buffer<float> tailOutput;
    Buffer<float> tailReady;
    Buffer<float> tailInput;
    std::size_t tailInputFill = 0;
    std::size_t readyPosition = 0;
    Buffer<float> backgroundInput;
    bool tailOutputIsStale = false; // a wait gave up: the result being computed belongs to a skipped block

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TwoStageFFTConvolver)
};

} // namespace Convolve
