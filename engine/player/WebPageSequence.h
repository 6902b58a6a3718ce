#pragma once

#include <atomic>

/** Follows the hidden five-note sequence (61 66 70 73 78) that opens the maker's web page.

    The player feeds it the note-ons of the blocks in which a frame was analysed, on the audio thread;
    when the fifth note completes the sequence, noteOn returns true once, and never again in the same
    run (the opened flag is shared by every player of the process). The page itself is opened on the
    message thread by the engine's update, never from the audio callback.
*/
class WebPageSequence
{
public:
    static constexpr int length = 5;
    static constexpr int notes[length] = {61, 66, 70, 73, 78};

    /** Uses the process-wide opened flag. */
    WebPageSequence() noexcept;
    /** Uses the given flag in place of the process-wide one. */
    explicit WebPageSequence (std::atomic<bool>& openedFlag) noexcept;

    /** One note-on with velocity above 0; true when it completed the sequence for the first time. */
    bool noteOn (int note) noexcept;

    int getCount() const noexcept { return count; }

private:
    std::atomic<bool>& opened;
    int count = 0;
};
