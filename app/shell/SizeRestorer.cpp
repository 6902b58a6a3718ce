#include "app/shell/SizeRestorer.h"

SizeRestorer::SizeRestorer (std::function<void()> restoreToUse)
    : restore (std::move (restoreToUse))
{
}

SizeRestorer::~SizeRestorer()
{
    stopTimer();
}

void SizeRestorer::sizeImposed (juce::Rectangle<int> size)
{
    const bool sameSize = size == imposedSize;
    if (hasGivenUp() && sameSize)
        return;
    const auto now = juce::Time::getMillisecondCounterHiRes();
    // Only the same size straight back answers a put-back: a user dragging the frame, or a new
    // layout of a tiling window manager, gives another.
    refusals = sameSize && now - lastRestoreMs < refusalMs ? refusals + 1 : 0;
    imposedSize = size;
    if (hasGivenUp())
    {
        stopTimer();
        return;
    }
    startTimer (settleMs);
}

void SizeRestorer::timerCallback()
{
    stopTimer();
    lastRestoreMs = juce::Time::getMillisecondCounterHiRes();
    if (restore != nullptr)
        restore();
}
