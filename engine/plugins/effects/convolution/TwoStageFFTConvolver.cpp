#include "engine/plugins/effects/convolution/TwoStageFFTConvolver.h"

#include <cstring>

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

} // namespace

TwoStageFFTConvolver::~TwoStageFFTConvolver()
{
    // A subclass running the tail elsewhere has stopped that by now, so the base's reset is safe here.
    reset();
}

void TwoStageFFTConvolver::reset()
{
    waitForTailProcessing();

    headBlockSize = 0;
    tailBlockSize = 0;
    headConvolver.reset();
    middleStages.clear();
    middleOutput.clear();
    delayLine.clear();
    delayPosition = 0;
    tailConvolver.reset();
    tailOutput.clear();
    tailReady.clear();
    tailInput.clear();
    backgroundInput.clear();
    tailInputFill = 0;
    readyPosition = 0;
}

bool TwoStageFFTConvolver::init (std::size_t headSize, std::size_t tailSize, const float* impulse, std::size_t length)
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
        stage->partition = p;
        stage->offset = start;
        ok = stage->convolver.init (p, impulse + start, std::min (end, length) - start);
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
        // A stage's block lands at most its offset ahead of the current sample.
        middleOutput.resize (middleStages.back()->partition);
        delayLine.resize (nextPowerOfTwo (middleStages.back()->offset));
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
            waitForTailProcessing();
            tailReady.swap (tailOutput);
            std::memcpy (backgroundInput.getData(), tailInput.getData(), t * sizeof (float));
            startTailProcessing();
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
    const std::size_t mask = delayLine.getSize() - 1;

    for (auto& stage : middleStages)
    {
        const std::size_t p = stage->partition;

        if (inputEnd % p != 0)
            continue;

        // The block's first output sample belongs offset samples after its first input sample, which
        // is p samples before the current one; offsets and the delay line are multiples of p, so the
        // block lands in one piece.
        stage->convolver.process (tailInput.getData() + inputEnd - p, middleOutput.getData(), p);
        addInto (delayLine.getData() + ((delayPosition + stage->offset - p) & mask), middleOutput.getData(), p);
    }
}

void TwoStageFFTConvolver::startTailProcessing()
{
    processTail();
}

void TwoStageFFTConvolver::waitForTailProcessing() {}

void TwoStageFFTConvolver::processTail() noexcept
{
    tailConvolver.process (backgroundInput.getData(), tailOutput.getData(), tailBlockSize);
}

} // namespace Convolve
