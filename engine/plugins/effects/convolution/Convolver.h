#pragma once

#include "engine/plugins/effects/convolution/TwoStageFFTConvolver.h"

#include <juce_core/juce_core.h>

#include <memory>

class ConvolverBackgroundThread;

/** A two-stage convolver whose long-block tail is computed on a background thread of its own.

    The audio thread calls process; once per long block it hands the finished block to the
    background thread and only waits for it when that thread has fallen a whole long block behind.
    Construct and init it on the control side (the thread starts in the constructor).
*/
class Convolver : public Convolve::TwoStageFFTConvolver
{
public:
    /** Starts the background thread; the convolver is empty until init. */
    Convolver();

    /** Stops the background thread (waiting for a computation still running), then frees the stages. */
    ~Convolver() override;

protected:
    void startTailProcessing() override;
    void waitForTailProcessing() override;

private:
    friend class ConvolverBackgroundThread;

    std::unique_ptr<ConvolverBackgroundThread> backgroundThread;
    juce::WaitableEvent tailDone{true}; // manual reset: signalled while no tail computation is outstanding

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Convolver)
};
