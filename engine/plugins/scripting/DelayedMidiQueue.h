#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <memory>

/** The messages a script asked to send later, ordered by due time (ms on the owning machine's clock).

    Messages with equal due times keep the order in which they were added. The queue holds at most
    `capacity` messages in storage made once at construction, so adding and releasing messages on the
    audio thread never allocates; a message that finds the queue full is refused. Due times are 64-bit,
    so a long delay cannot wrap round into the past.
*/
class DelayedMidiQueue
{
public:
    static constexpr int capacity = 4096;

    DelayedMidiQueue();

    //==============================================================================
    /** Adds a short (1..3 byte) message due at dueMs; false when the queue is full or the message is
        longer. */
    bool add (std::int64_t dueMs, const juce::MidiMessage& message) noexcept;

    /** Adds every message due at or before timeMs to output at sample position 0, in due order, and
        removes them; returns how many were moved. */
    int moveDue (double timeMs, juce::MidiBuffer& output) noexcept;

    int size() const noexcept { return count; }
    bool isFull() const noexcept { return count == capacity; }
    void clear() noexcept { count = 0; }

private:
    struct Entry
    {
        std::int64_t dueMs;
        std::uint8_t bytes[3];
        std::uint8_t numBytes;
    };

    std::unique_ptr<Entry[]> entries;
    int count = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DelayedMidiQueue)
};
