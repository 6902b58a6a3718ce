#pragma once

#include <juce_core/juce_core.h>

class Platform;

/** A time in milliseconds made from the platform's ticks, refreshed by each call of now and frozen
    when the engine stops processing.

    While frozen the ticks are still consumed, so the time does not jump if it ever runs again. The
    tick source is the platform's, so a test can drive the clock with a platform of its own.
*/
class EngineClock
{
public:
    /** Reads the platform's ticks and frequency now; the platform is not owned and must outlive the clock. */
    explicit EngineClock (Platform* platform);

    /** Refreshes the time from the ticks elapsed since the previous refresh and returns it. */
    double now();

    /** Stops the time from advancing. */
    void freeze() noexcept { frozen = true; }
    bool isFrozen() const noexcept { return frozen; }

    /** The time of the latest refresh, without refreshing. */
    double getCurrentMs() const noexcept { return currentMs; }

private:
    Platform* platform;
    bool frozen = false;
    double rate = 1.0;
    double rateOffset = 0.0;
    juce::uint64 currentTicks;
    juce::uint64 lastTicks;
    juce::uint64 ticksPerSecond;
    double previousMs = 0.0;
    double currentMs = 0.0;

    JUCE_DECLARE_NON_COPYABLE (EngineClock)
};
