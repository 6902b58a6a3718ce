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
    tail0Convolver.reset();
    tailConvolver.reset();
    tail0Output.clear();
    tail0Ready.clear();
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

    bool ok = headConvolver.init (h, impulse, std::min (t, length));

    if (ok && length > t)
    {
        ok = tail0Convolver.init (h, impulse + t, std::min (length - t, t));
        tail0Output.resize (t);
        tail0Ready.resize (t);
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

    if (! tail0Ready.isEmpty() || ! tailReady.isEmpty())
        tailInput.resize (t);

    tailInputFill = 0;
    readyPosition = 0;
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
        const std::size_t n = std::min (length - done, h - (tailInputFill % h));

        if (! tail0Ready.isEmpty())
            addInto (output + done, tail0Ready.getData() + readyPosition, n);

        if (! tailReady.isEmpty())
            addInto (output + done, tailReady.getData() + readyPosition, n);

        readyPosition += n;

        std::memcpy (tailInput.getData() + tailInputFill, input + done, n * sizeof (float));
        tailInputFill += n;

        if (! tail0Ready.isEmpty() && tailInputFill % h == 0)
        {
            const std::size_t blockStart = tailInputFill - h;
            tail0Convolver.process (tailInput.getData() + blockStart, tail0Output.getData() + blockStart, h);

            if (tailInputFill == t)
                tail0Ready.swap (tail0Output);
        }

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
