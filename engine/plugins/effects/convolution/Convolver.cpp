#include "engine/plugins/effects/convolution/Convolver.h"

#include <algorithm>

/** The thread that computes a Convolver's long-block tail whenever it is woken. */
class ConvolverBackgroundThread : public juce::Thread
{
public:
    explicit ConvolverBackgroundThread (Convolver& ownerToUse)
        : juce::Thread ("v")
        , owner (ownerToUse)
    {
    }

    ~ConvolverBackgroundThread() override
    {
        signalThreadShouldExit();
        notify();
        stopThread (2000);
    }

    void run() override
    {
        while (! threadShouldExit())
        {
            wait (-1);

            if (threadShouldExit())
                break;

            owner.processTail();
            owner.tailDone.signal();
        }
    }

private:
    Convolver& owner;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ConvolverBackgroundThread)
};

//==============================================================================
Convolver::Convolver()
{
    tailDone.signal(); // so that the first wait returns at once
    backgroundThread = std::make_unique<ConvolverBackgroundThread> (*this);
    if (! backgroundThread->startThread (juce::Thread::Priority::high))
    {
        backgroundThread.reset();
        juce::Logger::writeToLog ("The convolver's background thread cannot start (no memory or no threads left): "
                                  "its long tail is computed on the audio thread");
    }
}

Convolver::~Convolver()
{
    // The thread goes before anything it reads or writes; a computation still running finishes first,
    // and its end is seen through the event rather than through the thread's own exit.
    waitForTailProcessing (false);
    backgroundThread.reset();
}

void Convolver::startTailProcessing()
{
    if (backgroundThread == nullptr)
    {
        TwoStageFFTConvolver::startTailProcessing();
        return;
    }
    tailStartedMs = juce::Time::getMillisecondCounterHiRes();
    tailDone.reset();
    backgroundThread->notify();
}

bool Convolver::waitForTailProcessing (bool bounded)
{
    // Without a thread the event is never reset: nothing is outstanding.
    if (! bounded)
        return tailDone.wait (-1.0);
    // In real time a long block has passed since the tail started, and only the short grace is left; a
    // caller that runs ahead of real time waits until that block would have passed.
    const double dueMs = tailStartedMs + 1000.0 * (double) getTailBlockSize() / lowestSampleRate;
    const double waitMs =
        std::max ((double) maximumTailWaitMs, dueMs + maximumTailWaitMs - juce::Time::getMillisecondCounterHiRes());
    return tailDone.wait (waitMs);
}
