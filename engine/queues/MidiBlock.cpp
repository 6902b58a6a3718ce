/*
 * Adds events to a juce::MidiBuffer by writing its packed bytes directly, within the room that
 * prepare reserves. append puts an event at the end whatever its sample position, so a buffer
 * filled from several sources may be out of time order until Sorter::sort rearranges it. Messages
 * refused for lack of room are counted in atomics shared by every buffer in the process.
 */
#include "engine/queues/MidiBlock.h"

#include <algorithm>
#include <cstring>

namespace
{
std::atomic<juce::uint64> dropped[(size_t) MidiBlock::DropPlace::numPlaces]{};

/** The bytes of the message that starts at data, as juce::MidiBuffer::addEvent measures it. */
int eventLength (const juce::uint8* data, int size) noexcept
{
    if (size <= 0)
        return 0;
    // The message runs through the first 0xf7 after its start byte, so F0 7E F7 90 measures 3;
    // without an end byte it takes all the data.
    if (data[0] == 0xf0 || data[0] == 0xf7)
    {
        for (int i = 1; i < size; ++i)
            if (data[i] == 0xf7)
                return i + 1;
        return size;
    }
    if (data[0] == 0xff)
    {
        if (size == 1)
            return 1;
        // Adds the 0xff and type bytes and the length field to the payload: FF 51 03 with three
        // data bytes gives 3 + 2 + 1 = 6.
        const auto var = juce::MidiMessage::readVariableLengthValue (data + 1, size - 1);
        return juce::jmin (size, var.value + 2 + var.bytesUsed);
    }
    return juce::jmin (size, juce::MidiMessage::getMessageLengthFromFirstByte (data[0]));
}

// Packs position (4 bytes), length (2 bytes) and data without padding, hence the unaligned writes.
// The length is narrowed to 16 bits, so the caller has to bound it first.
void writeEvent (juce::uint8* at, int samplePosition, const juce::uint8* data, int length) noexcept
{
    juce::writeUnaligned<juce::int32> (at, samplePosition);
    juce::writeUnaligned<juce::uint16> (at + 4, (juce::uint16) length);
    std::memcpy (at + MidiBlock::headerBytes, data, (size_t) length);
}
} // namespace

void MidiBlock::prepare (juce::MidiBuffer& buffer)
{
    buffer.ensureSize ((size_t) roomBytes);
}

bool MidiBlock::append (juce::MidiBuffer& buffer, const juce::uint8* data, int size, int samplePosition,
                        int room) noexcept
{
    const int length = eventLength (data, size);
    if (length <= 0)
        return true;
    const int used = buffer.data.size();
    // A larger room argument is capped at roomBytes, so a prepared buffer does not have to
    // reallocate here. The event is refused whole, never truncated.
    if (length > maxMessageBytes || used + headerBytes + length > juce::jmin (room, roomBytes))
    {
        countDropped (DropPlace::block);
        return false;
    }
    buffer.data.insertMultiple (used, 0, headerBytes + length);
    writeEvent (buffer.data.begin() + used, samplePosition, data, length);
    return true;
}

void MidiBlock::appendAll (juce::MidiBuffer& to, const juce::MidiBuffer& from) noexcept
{
    const int room = roomBytes - to.data.size();
    // Both buffers use the same packed format, so the bytes can be copied in one go. Otherwise
    // events go one by one, and a short one may still fit after a longer one was dropped.
    if (from.data.size() <= room)
    {
        to.data.addArray (from.data.begin(), from.data.size());
        return;
    }
    for (const auto event : from)
        append (to, event.data, event.numBytes, event.samplePosition);
}

void MidiBlock::copy (const juce::MidiBuffer& from, juce::MidiBuffer& to) noexcept
{
    to.clear();
    appendAll (to, from);
}

void MidiBlock::countDropped (DropPlace place, juce::uint64 count) noexcept
{
    if (place < DropPlace::numPlaces)
        dropped[(size_t) place].fetch_add (count, std::memory_order_relaxed);
}

juce::uint64 MidiBlock::getNumDropped (DropPlace place) noexcept
{
    return place < DropPlace::numPlaces ? dropped[(size_t) place].load (std::memory_order_relaxed) : 0;
}

juce::uint64 MidiBlock::getNumDropped() noexcept
{
    juce::uint64 total = 0;
    // The counters are read one after another, so the total is no snapshot while other threads are
    // counting.
    for (const auto& count : dropped)
        total += count.load (std::memory_order_relaxed);
    return total;
}

//==============================================================================
MidiBlock::Sorter::Sorter (int maxBufferBytes)
    : entries ((size_t) (maxBufferBytes / (headerBytes + 1) + 1))
    , merged (entries.size())
    , scratch ((size_t) maxBufferBytes)
{
}

void MidiBlock::Sorter::sort (juce::MidiBuffer& buffer) noexcept
{
    // A buffer larger than the workspace stays as it is, since growing the workspace would
    // allocate.
    if ((size_t) buffer.data.size() > scratch.size())
        return;

    size_t count = 0;
    bool inOrder = true;
    const auto* bytes = buffer.data.begin();
    for (int offset = 0; offset < buffer.data.size();)
    {
        const auto time = juce::readUnaligned<juce::int32> (bytes + offset);
        const int size = headerBytes + juce::readUnaligned<juce::uint16> (bytes + offset + 4);
        // The entries suffice for events of at least one data byte; should they run out, the
        // buffer is still untouched.
        if (count == entries.size())
            return;
        inOrder = inOrder && (count == 0 || entries[count - 1].time <= time);
        entries[count++] = {time, offset};
        offset += size;
    }
    if (inOrder)
        return;

    // A bottom-up merge sort: stable, and in the workspace alone.
    auto* from = entries.data();
    auto* to = merged.data();
    // Merges runs of 1, 2, 4 and so on; min cuts off the last run. The right run wins only when
    // strictly earlier, so equal times keep their order: 5a 0 5b 3 becomes 0 5a 3 5b, then 0 3 5a
    // 5b.
    for (size_t width = 1; width < count; width *= 2)
    {
        for (size_t left = 0; left < count; left += 2 * width)
        {
            const size_t middle = std::min (left + width, count), right = std::min (left + 2 * width, count);
            size_t i = left, j = middle, k = left;
            while (i < middle && j < right)
                to[k++] = from[j].time < from[i].time ? from[j++] : from[i++];
            while (i < middle)
                to[k++] = from[i++];
            while (j < right)
                to[k++] = from[j++];
        }
        // After the swap, from points to the newest result, which may be in either array.
        std::swap (from, to);
    }

    size_t written = 0;
    for (size_t i = 0; i < count; ++i)
    {
        // Offsets refer to the unsorted bytes, so events are gathered in scratch before the buffer
        // is overwritten.
        const auto* event = bytes + from[i].offset;
        const auto size = (size_t) headerBytes + juce::readUnaligned<juce::uint16> (event + 4);
        std::memcpy (scratch.data() + written, event, size);
        written += size;
    }
    std::memcpy (buffer.data.begin(), scratch.data(), written);
}
