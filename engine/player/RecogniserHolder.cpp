#include "engine/player/RecogniserHolder.h"

RecogniserHolder::RecogniserHolder() = default;

RecogniserHolder::~RecogniserHolder()
{
    live.store (nullptr);
}

void RecogniserHolder::replace (RecognitionProcessor::Ptr newRecogniser)
{
    const juce::ScopedLock lock (retiredLock);
    live.exchange (newRecogniser.get());

    // Read in this order after the exchange: a block that starts from now on sees the new pointer, so
    // only a block already running can hold the old one, and it has ended once the count moves on.
    const auto ended = blocksEnded.load();
    const bool running = blockRunning.load();

    if (owned != nullptr)
        retired.push_back ({std::move (owned), ended, running});
    owned = std::move (newRecogniser);
    releaseRetired(); // the lock is re-entrant
}

void RecogniserHolder::releaseRetired()
{
    const juce::ScopedLock lock (retiredLock);
    const auto ended = blocksEnded.load();
    for (auto it = retired.begin(); it != retired.end();)
        it = canRelease (*it, ended) ? retired.erase (it) : it + 1;
}

bool RecogniserHolder::canRelease (const Retired& entry, juce::uint64 blocksEndedNow) noexcept
{
    return ! entry.blockWasRunning || blocksEndedNow > entry.blocksEndedAtRetirement;
}

RecognitionProcessor* RecogniserHolder::beginBlock() noexcept
{
    blockRunning.store (true);
    return live.load();
}

void RecogniserHolder::endBlock() noexcept
{
    blockRunning.store (false);
    blocksEnded.fetch_add (1);
}
