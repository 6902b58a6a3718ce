#pragma once

#include "recognition/recognisers/RecognitionProcessor.h"

#include <atomic>
#include <vector>

/** Holds a player's recogniser so that the message thread can replace it while the audio thread runs
    it, without a lock and without the audio thread ever freeing one.

    The audio thread brackets each block with beginBlock and endBlock and uses the pointer beginBlock
    returns for the whole block. The message thread swaps a new recogniser in with one atomic exchange;
    the old one (several megabytes) is kept until no block can still be using it and is then released on
    the message thread, by the next replace or by releaseRetired (which the engine's update calls).

    @code
    // message thread
    holder.replace (new GuitarRecognitionProcessor7 (tuning, 44100));
    // audio thread
    if (auto* r = holder.beginBlock()) r->process (mono, n, 0, 0, frame);
    holder.endBlock();
    @endcode
*/
class RecogniserHolder
{
public:
    RecogniserHolder();
    ~RecogniserHolder();

    //==============================================================================
    /** Puts a recogniser (or none) in place of the current one. Message thread, or the thread that
        prepares the engine for a device; never the audio thread. */
    void replace (RecognitionProcessor::Ptr newRecogniser);

    /** The current recogniser, for the message thread's own use. Message thread only. */
    RecognitionProcessor* get() const noexcept { return owned.get(); }

    /** Releases the replaced recognisers that no block can still be using. Message thread only. */
    void releaseRetired();

    /** The number of replaced recognisers still waiting to be released. */
    int getNumRetired() const noexcept { return (int) retired.size(); }

    //==============================================================================
    /** Starts an audio block; the result stays valid until endBlock. Audio thread only. */
    RecognitionProcessor* beginBlock() noexcept;
    /** Ends the audio block that beginBlock started. */
    void endBlock() noexcept;

private:
    struct Retired
    {
        RecognitionProcessor::Ptr recogniser;
        juce::uint64 blocksEndedAtRetirement;
        bool blockWasRunning;
    };

    static bool canRelease (const Retired& entry, juce::uint64 blocksEndedNow) noexcept;

    RecognitionProcessor::Ptr owned;
    std::atomic<RecognitionProcessor*> live{nullptr};
    std::atomic<bool> blockRunning{false};
    std::atomic<juce::uint64> blocksEnded{0};
    std::vector<Retired> retired;
    // Between the message thread and a device's preparing thread; the audio thread never takes it.
    juce::CriticalSection retiredLock;

    JUCE_DECLARE_NON_COPYABLE (RecogniserHolder)
};
