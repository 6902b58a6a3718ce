#include "engine/player/WebPageSequence.h"

namespace
{
std::atomic<bool> webPageOpened{false};
}

WebPageSequence::WebPageSequence() noexcept
    : opened (webPageOpened)
{
}

WebPageSequence::WebPageSequence (std::atomic<bool>& openedFlag) noexcept
    : opened (openedFlag)
{
}

bool WebPageSequence::noteOn (int note) noexcept
{
    // The note that breaks the sequence is not compared again with its first entry.
    if (opened.load() || note != notes[count])
    {
        count = 0;
        return false;
    }

    if (++count < length)
        return false;

    count = 0;
    return ! opened.exchange (true);
}
