#pragma once

#include "engine/queues/MidiBlock.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>

/** MIDI into the next audio block. The engine's queue is written by the message thread; the audio
    system's by the MIDI input thread and the message thread, so writers are serialised by a spin lock
    that only writers take. The audio thread only reads, and reading never locks.

    Messages are held as bytes in one ring, each behind its length, so a system-exclusive dump of up to
    maxMessageBytes passes like a note, and the audio thread moves messages into a block's buffer with
    drainInto without building a juce::MidiMessage (which allocates for long messages). A full ring
    refuses the newest message (push returns false) rather than dropping the oldest, which would mean a
    writer moving the reader's position. A message longer than maxMessageBytes is refused and counted
    (getNumTooLong); the owner reports it from the message thread.
*/
class MidiMessageFifo
{
public:
    /** The longest message that passes, in bytes: the most one juce::MidiBuffer event can hold, since the
        buffer steps over an event by its size plus a 6-byte header held in 16 bits. */
    static constexpr int maxMessageBytes = 65535 - 6;
    /** Room for several of the longest messages, or thousands of short ones. */
    static constexpr int ringBytes = 4 * (maxMessageBytes + (int) sizeof (std::uint32_t));

    MidiMessageFifo()
        : fifo (ringBytes + 1) // an AbstractFifo keeps one byte free
        , ring (std::make_unique<juce::uint8[]> ((size_t) ringBytes + 1))
        , wrapped (std::make_unique<juce::uint8[]> ((size_t) maxMessageBytes))
    {
    }

    //==============================================================================
    /** Copies a message in; false when the ring is full or the message is empty or too long. */
    bool push (const juce::MidiMessage& message) noexcept
    {
        return push (message.getRawData(), message.getRawDataSize());
    }

    /** Copies a message's bytes in; false when the ring is full or the message is empty or too long. */
    bool push (const juce::uint8* data, int size) noexcept
    {
        if (size <= 0)
            return false;
        if (size > maxMessageBytes)
        {
            tooLong.fetch_add (1, std::memory_order_relaxed);
            return false;
        }

        const juce::SpinLock::ScopedLockType lock (writerLock);
        const int total = headerBytes + size;
        if (fifo.getFreeSpace() < total)
            return false;

        int start1, size1, start2, size2;
        fifo.prepareToWrite (total, start1, size1, start2, size2);
        const Runs runs{start1, size1, start2};
        const auto header = (std::uint32_t) size;
        runs.copyIn (ring.get(), 0, reinterpret_cast<const juce::uint8*> (&header), headerBytes);
        runs.copyIn (ring.get(), headerBytes, data, size);
        ready.fetch_add (1, std::memory_order_relaxed);
        fifo.finishedWrite (total);
        return true;
    }

    /** Reads the oldest message as a juce::MidiMessage (which may allocate); false when empty. */
    bool pop (juce::MidiMessage& out)
    {
        // Copy-assigned: JUCE 7.0.5's move assignment drops the storage out held before, a leak for long messages.
        return readOne (
            [&out] (const juce::uint8* data, int size)
            {
                const juce::MidiMessage message (data, size);
                out = message;
            });
    }

    /** Appends every waiting message at the end of the buffer at the sample position, oldest first (a
        buffer holding later events then needs a MidiBlock::Sorter); returns how many were read. What
        does not fit the buffer's room, less keepFreeBytes, is dropped and counted as MidiBlock::append
        drops it. Allocates nothing on a prepared buffer. Only the reader thread may call it. */
    int drainInto (juce::MidiBuffer& buffer, int samplePosition, int keepFreeBytes = 0) noexcept
    {
        int count = 0;
        const int room = MidiBlock::roomBytes - keepFreeBytes;
        while (readOne ([&] (const juce::uint8* data, int size)
                        { MidiBlock::append (buffer, data, size, samplePosition, room); }))
            ++count;
        return count;
    }

    /** The number of messages waiting. */
    int getNumReady() const noexcept { return ready.load (std::memory_order_relaxed); }
    /** The bytes that can still be written, headers included. */
    int getFreeBytes() const noexcept { return fifo.getFreeSpace(); }
    /** How many messages were refused for being longer than maxMessageBytes. */
    int getNumTooLong() const noexcept { return tooLong.load (std::memory_order_relaxed); }

private:
    static constexpr int headerBytes = (int) sizeof (std::uint32_t);

    /** The one or two runs of ring bytes that an AbstractFifo hands out for one message. */
    struct Runs
    {
        int start1, size1, start2;

        void copyIn (juce::uint8* bytes, int offset, const juce::uint8* from, int count) const noexcept
        {
            const int first = juce::jlimit (0, count, size1 - offset);
            if (first > 0)
                std::memcpy (bytes + start1 + offset, from, (size_t) first);
            if (count > first)
                std::memcpy (bytes + start2 + juce::jmax (0, offset - size1), from + first, (size_t) (count - first));
        }

        void copyOut (const juce::uint8* bytes, int offset, juce::uint8* to, int count) const noexcept
        {
            const int first = juce::jlimit (0, count, size1 - offset);
            if (first > 0)
                std::memcpy (to, bytes + start1 + offset, (size_t) first);
            if (count > first)
                std::memcpy (to + first, bytes + start2 + juce::jmax (0, offset - size1), (size_t) (count - first));
        }

        /** The bytes at offset when they lie in one run, else null. */
        const juce::uint8* contiguous (const juce::uint8* bytes, int offset, int count) const noexcept
        {
            if (offset + count <= size1)
                return bytes + start1 + offset;
            if (offset >= size1)
                return bytes + start2 + (offset - size1);
            return nullptr;
        }
    };

    template <typename Use>
    bool readOne (Use&& use) noexcept
    {
        if (fifo.getNumReady() < headerBytes)
            return false;

        int start1, size1, start2, size2;
        fifo.prepareToRead (headerBytes, start1, size1, start2, size2);
        std::uint32_t header = 0;
        Runs{start1, size1, start2}.copyOut (ring.get(), 0, reinterpret_cast<juce::uint8*> (&header), headerBytes);

        const int total = headerBytes + (int) header;
        fifo.prepareToRead (total, start1, size1, start2, size2);
        const Runs runs{start1, size1, start2};
        const auto* data = runs.contiguous (ring.get(), headerBytes, (int) header);
        if (data == nullptr)
        {
            runs.copyOut (ring.get(), headerBytes, wrapped.get(), (int) header);
            data = wrapped.get();
        }
        use (data, (int) header);
        fifo.finishedRead (total);
        ready.fetch_sub (1, std::memory_order_relaxed);
        return true;
    }

    juce::AbstractFifo fifo;
    std::unique_ptr<juce::uint8[]> ring;
    std::unique_ptr<juce::uint8[]> wrapped; // the reader's copy of a message that wraps around the ring
    juce::SpinLock writerLock;
    std::atomic<int> ready{0};
    std::atomic<int> tooLong{0};

    JUCE_DECLARE_NON_COPYABLE (MidiMessageFifo)
};
