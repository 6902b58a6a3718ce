#pragma once

#include "engine/plugins/effects/convolution/TwoStageFFTConvolver.h"

#include <juce_core/juce_core.h>

#include <memory>

class ConvolverBackgroundThread;

/** A two-stage convolver whose long-block tail is computed on a background thread of its own.

    The audio thread calls process; once per long block it hands the finished block to the
    background thread and only waits for it when that thread has fallen a whole long block behind,
    and then for at most maximumTailWaitMs: a tail still not done by then is left out for that long
    block (the stage starts again with the next one), so the audio thread never waits without a bound.

    Where no thread can be started (no memory for its stack, a process or thread limit), the convolver
    says so in the log and computes the tail on the calling thread as its base class does: the same
    sound, at the cost of one long transform on the audio thread every long block.
    Construct and init it on the control side (the thread starts in the constructor).
*/
class Convolver : public Convolve::TwoStageFFTConvolver
{
public:
    /** Starts the background thread; the convolver is empty until init. */
    Convolver();

    /** Stops the background thread (waiting for a computation still running), then frees the stages. */
    ~Convolver() override;

    /** False when the background thread could not be started, so the tail runs on the calling thread. */
    bool hasBackgroundThread() const noexcept { return backgroundThread != nullptr; }

    /** How long past its due time the audio thread waits for a tail computation that is late. A tail is
        due a long block after it started; the convolver assumes the lowest rate it runs at, so a caller
        that plays faster than real time (a test, a batch run) still gets every tail in time. */
    static constexpr int maximumTailWaitMs = 2;
    static constexpr double lowestSampleRate = 44100.0;

protected:
    void startTailProcessing() override;
    bool waitForTailProcessing (bool bounded) override;

private:
    friend class ConvolverBackgroundThread;

    std::unique_ptr<ConvolverBackgroundThread> backgroundThread;
    juce::WaitableEvent tailDone{true}; // manual reset: signalled while no tail computation is outstanding
    double tailStartedMs = 0.0;         // when the outstanding computation started, on the audio thread

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Convolver)
};
