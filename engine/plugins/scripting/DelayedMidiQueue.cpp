/*
 * Keeps waiting MIDI messages in one sorted array: add finds a message's place by binary search
 * and shifts the later ones up, so moveDue only has to take a run from the front and close the
 * gap.
 */
#include "engine/plugins/scripting/DelayedMidiQueue.h"

#include "engine/queues/MidiBlock.h"

#include <algorithm>
#include <cstring>

DelayedMidiQueue::DelayedMidiQueue()
    : entries (new Entry[(std::size_t) capacity])
{
}

bool DelayedMidiQueue::add (std::int64_t dueMs, const juce::MidiMessage& message) noexcept
{
    const int numBytes = message.getRawDataSize();
    if (count == capacity || numBytes < 1 || numBytes > 3)
        return false;

    // After every message with the same due time, so equal times keep their order.
    auto* const begin = entries.get();
    auto* const end = begin + count;
    auto* const position =
        std::upper_bound (begin, end, dueMs, [] (std::int64_t due, const Entry& e) { return due < e.dueMs; });

    // The check for a full queue leaves a free slot for this shift. With due times 10, 20, 20, 30
    // a new 20 lands at index 3, and the 30 alone moves up.
    std::memmove (position + 1, position, (std::size_t) (end - position) * sizeof (Entry));

    position->dueMs = dueMs;
    position->numBytes = (std::uint8_t) numBytes;
    std::memcpy (position->bytes, message.getRawData(), (std::size_t) numBytes);
    ++count;
    return true;
}

int DelayedMidiQueue::moveDue (double timeMs, juce::MidiBuffer& output) noexcept
{
    int due = 0;
    while (due < count && (double) entries[(std::size_t) due].dueMs <= timeMs)
    {
        const auto& e = entries[(std::size_t) due];
        MidiBlock::append (output, e.bytes, e.numBytes, 0);
        ++due;
    }

    if (due > 0)
    {
        std::memmove (entries.get(), entries.get() + due, (std::size_t) (count - due) * sizeof (Entry));
        count -= due;
    }

    return due;
}
