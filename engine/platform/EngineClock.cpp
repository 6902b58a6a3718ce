#include "engine/platform/EngineClock.h"

#include "engine/platform/Platform.h"

EngineClock::EngineClock (Platform* platformToUse)
    : platform (platformToUse)
    , currentTicks ((juce::uint64) platformToUse->getTicks())
    , lastTicks (currentTicks)
    , ticksPerSecond ((juce::uint64) platformToUse->getTicksPerSecond())
{
}

double EngineClock::now()
{
    previousMs = currentMs;
    const auto t = (juce::uint64) platform->getTicks();
    currentTicks = t;
    // The difference stays in 64-bit integers; only the elapsed ticks are scaled as a double.
    const auto elapsed = (double) (juce::int64) (t - lastTicks);
    currentMs = previousMs + (frozen ? 0.0 : elapsed * 1000.0 / (double) ticksPerSecond * (rate + rateOffset));
    lastTicks = t;
    return currentMs;
}
