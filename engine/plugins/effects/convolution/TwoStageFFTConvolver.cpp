#include "engine/plugins/effects/convolution/TwoStageFFTConvolver.h"

#include <cstring>
#include <utility>

namespace Convolve
{

namespace
{

constexpr std::size_t smallestPartition = 16;

void addInto (float* output, const float* source, std::size_t n) noexcept
{
    for (std::size_t i = 0; i < n; ++i)
        output[i] += source[i];
}

/** Adds n samples into a ring of mask + 1 samples from index start on, wrapping at its end. */
void addIntoRing (float* ring, std::size_t mask, std::size_t start, const float* source, std::size_t n) noexcept
{
    start &= mask;
    const std::size_t first = std::min (n, mask + 1 - start);
    addInto (ring + start, source, first);
    addInto (ring, source + first, n - first);
}

} // namespace

TwoStageFFTConvolver::~TwoStageFFTConvolver()
{
    // A subclass running the tail elsewhere has stopped that by now, so the base's reset is safe here.
    reset();
}

void TwoStageFFTConvolver::reset()
{
    waitForTailProcessing (false);
    tailOutputIsStale = false;

    headBlockSize = 0;
    tailBlockSize = 0;
    headConvolver.reset();
    middleStages.clear();
    stageTime.clear();
    delayLine.clear();
    delayPosition = 0;
    lastCallTransformSamples = 0;
    tailConvolver.reset();
    tailOutput.clear();
    tailReady.clear();
    tailInput.clear();
    backgroundInput.clear();
    tailInputFill = 0;
    readyPosition = 0;
}

bool TwoStageFFTConvolver::init (std::size_t headSize, std::size_t tailSize, const float* impulse, std::size_t length,
                                 std::size_t stagger)
{
    reset();

    if (headSize == 0 || tailSize == 0)
        return false;

    // H is never larger than T, whatever the order of the arguments; it is raised to the smallest
    // partition the FFT serves, which only a device block of fewer than 9 samples would ask below.
    const auto c = std::max<std::size_t> (headSize, 1);
    const auto h = nextPowerOfTwo (std::max (std::min (c, tailSize), smallestPartition));
    const auto t = std::max (h, nextPowerOfTwo (std::max (c, tailSize)));

    length = lengthWithoutTrailingSilence (impulse, length);

    if (length == 0)
        return true;

    headBlockSize = h;
    tailBlockSize = t;

    // The head reaches the first middle partition; each middle stage starts at its own partition length
    // and reaches the next one; the last (the one whose successor would be T or longer) reaches 2T. A
    // stage of a single partition of T would cost two long transforms for one partition, so where the
    // ladder would start at T the head reaches 2T instead.
    std::size_t start = std::min (growthFactor * h, t);

    if (start == t)
        start = 2 * t;

    bool ok = headConvolver.init (h, impulse, std::min (start, length));

    for (std::size_t p = start; ok && start < std::min (length, 2 * t); p *= growthFactor)
    {
        const std::size_t end = p * growthFactor >= t ? 2 * t : p * growthFactor;
        auto stage = std::make_unique<MiddleStage>();

        // A stage due the moment its block is complete computes the whole block in that one head block.
        // That burst grows with the partition, so the last stage, when its partitions span many head
        // blocks, takes partitions of half the length instead: starting at twice its partition, it has
        // the time of one partition, P / H head blocks, to spread its steps over.
        const bool spread = end == 2 * t && p >= growthFactor * growthFactor * h;
        const std::size_t partition = spread ? p / 2 : p;
        stage->partition = partition;
        stage->offset = start;
        stage->slots = spread ? partition / h : 1;
        ok = stage->fft.init (2 * partition);

        if (ok)
        {
            transformPartitions (stage->fft, partition, impulse + start, std::min (end, length) - start,
                                 stage->impulseSpectra);

            for (std::size_t i = 0; i < stage->impulseSpectra.size(); ++i)
                stage->inputSpectra.push_back (std::make_unique<Buffer<float>> (2 * partition));

            stage->sum.resize (2 * partition);
            stage->shift = stagger % (partition / h);
            stage->schedule();
        }

        middleStages.push_back (std::move (stage));
        start = end;
    }

    if (ok && length > 2 * t)
    {
        ok = tailConvolver.init (t, impulse + 2 * t, length - 2 * t);
        tailOutput.resize (t);
        tailReady.resize (t);
        backgroundInput.resize (t);
    }

    if (! ok)
    {
        reset();
        return false;
    }

    if (! middleStages.empty())
    {
        // A stage's block of 2P samples lands at most its offset minus P ahead of the current sample.
        std::size_t longest = 0, reach = 0;

        for (auto& stage : middleStages)
        {
            longest = std::max (longest, stage->partition);
            reach = std::max (reach, stage->offset + stage->partition);
        }

        stageTime.resize (2 * longest);
        delayLine.resize (nextPowerOfTwo (reach));
    }

    if (! middleStages.empty() || ! tailReady.isEmpty())
        tailInput.resize (t);

    tailInputFill = 0;
    readyPosition = 0;
    delayPosition = 0;
    return true;
}

void TwoStageFFTConvolver::process (const float* input, float* output, std::size_t length) noexcept
{
    headConvolver.process (input, output, length);
    lastCallTransformSamples = 0;

    if (tailInput.isEmpty() || length == 0)
        return;

    const std::size_t h = headBlockSize;
    const std::size_t t = tailBlockSize;
    std::size_t done = 0;

    while (done < length)
    {
        // Chunks end at head-block boundaries, where the middle stages' blocks end too.
        const std::size_t n = std::min (length - done, h - (tailInputFill % h));

        if (! delayLine.isEmpty())
        {
            float* due = delayLine.getData() + delayPosition;
            addInto (output + done, due, n);
            std::fill (due, due + n, 0.0f);
            delayPosition = (delayPosition + n) & (delayLine.getSize() - 1);
        }

        if (! tailReady.isEmpty())
            addInto (output + done, tailReady.getData() + readyPosition, n);

        readyPosition += n;

        std::memcpy (tailInput.getData() + tailInputFill, input + done, n * sizeof (float));
        tailInputFill += n;

        if (tailInputFill % h == 0)
            runMiddleStages (tailInputFill);

        if (! tailReady.isEmpty() && tailInputFill == t && backgroundInput.getSize() == t && tailOutput.getSize() == t)
        {
            if (waitForTailProcessing (true))
            {
                tailReady.swap (tailOutput);
                if (std::exchange (tailOutputIsStale, false))
                {
                    // The result came too late to play, and the stage missed a block: it starts again from
                    // silence, so that nothing it plays lands a long block out of place.
                    tailReady.setZero();
                    tailConvolver.clearHistory();
                }
                std::memcpy (backgroundInput.getData(), tailInput.getData(), t * sizeof (float));
                startTailProcessing();
            }
            else
            {
                // The computation still runs on backgroundInput and tailOutput: both stay untouched, and
                // this long block is left out of the tail.
                tailReady.setZero();
                tailOutputIsStale = true;
            }
        }

        if (tailInputFill == t)
        {
            tailInputFill = 0;
            readyPosition = 0;
        }

        done += n;
    }
}

void TwoStageFFTConvolver::runMiddleStages (std::size_t inputEnd) noexcept
{
    for (auto& stage : middleStages)
    {
        // The head block just ended is this one of the P / H after the stage's last complete block.
        const std::size_t p = stage->partition;
        const std::size_t slot = ((inputEnd + p - stage->shift * headBlockSize) % p) / headBlockSize;

        for (std::size_t step = 0; step < stage->steps(); ++step)
            if (stage->slotOf (step) == slot)
                runStep (*stage, step, slot, inputEnd);
    }
}

void TwoStageFFTConvolver::runStep (MiddleStage& stage, std::size_t step, std::size_t slot,
                                    std::size_t inputEnd) noexcept
{
    const std::size_t p = stage.partition;
    const std::size_t segments = stage.impulseSpectra.size();
    float* time = stageTime.getData();

    if (step == 0)
    {
        // The block completed slot head blocks ago; tailInput, a ring of T >= 2P samples, still holds it
        // (in two pieces when the stage's boundaries are moved), as the samples since then went into the
        // block after it. Before the first block is complete, the ring's zeros stand for silence.
        const std::size_t t = tailBlockSize;
        const std::size_t blockStart = (inputEnd + t - slot * headBlockSize - p) % t;
        const std::size_t first = std::min (p, t - blockStart);
        std::memcpy (time, tailInput.getData() + blockStart, first * sizeof (float));
        std::memcpy (time + first, tailInput.getData(), (p - first) * sizeof (float));
        std::fill (time + p, time + 2 * p, 0.0f);
        stage.newest = (stage.newest > 0 ? stage.newest : segments) - 1;
        stage.fft.forwardInternal (time, stage.inputSpectra[stage.newest]->getData());
        lastCallTransformSamples += 2 * p;
    }
    else if (step <= stage.groups)
    {
        // A group of partitions; partition i meets the input i blocks older than the newest.
        const std::size_t group = step - 1;

        if (group == 0)
            stage.sum.setZero();

        for (std::size_t i = group * segments / stage.groups; i < (group + 1) * segments / stage.groups; ++i)
        {
            const std::size_t older = (stage.newest + i) % segments;
            FFTWrapper::PFFFT::multiplyAdd (stage.sum.getData(), stage.sum.getData(),
                                            stage.impulseSpectra[i]->getData(), stage.inputSpectra[older]->getData(),
                                            2 * p);
        }
    }
    else
    {
        // The block's 2P samples of result start offset samples after its first input sample.
        stage.fft.inverseInternal (stage.sum.getData(), time);
        const std::size_t ahead = stage.offset - p - slot * headBlockSize;
        addIntoRing (delayLine.getData(), delayLine.getSize() - 1, delayPosition + ahead, time, 2 * p);
        lastCallTransformSamples += 2 * p;
    }
}

void TwoStageFFTConvolver::startTailProcessing()
{
    processTail();
}

bool TwoStageFFTConvolver::waitForTailProcessing (bool)
{
    return true;
}

void TwoStageFFTConvolver::processTail() noexcept
{
    tailConvolver.process (backgroundInput.getData(), tailOutput.getData(), tailBlockSize);
}

} // namespace Convolve
