#pragma once

#include "engine/queues/LockFreeFifo.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstring>

/** MIDI into the next audio block: 200 slots, 199 messages. The engine's queue is written by the message
    thread; the audio system's by the MIDI input thread and the message thread, so writers are serialised.
    The audio thread only reads, and reading never locks.

    Messages are held as raw bytes in fixed slots, so the audio thread can move them into a block's
    buffer with drainInto without building a juce::MidiMessage (which allocates for system-exclusive
    messages longer than a few bytes). A message longer than maxMessageBytes is refused like a full queue.
*/
class MidiMessageFifo
{
public:
    static constexpr int maxMessageBytes = 512;
    static constexpr int capacity = 199;

    /** Copies a message in; false when the queue is full or the message is too long. */
    bool push (const juce::MidiMessage& message) noexcept
    {
        const int size = message.getRawDataSize();
        if (size <= 0 || size > maxMessageBytes)
            return false;
        Slot slot;
        slot.size = size;
        std::memcpy (slot.bytes, message.getRawData(), (size_t) size);
        return fifo.push (slot);
    }

    /** Reads the oldest message as a juce::MidiMessage (which may allocate); false when empty. */
    bool pop (juce::MidiMessage& out)
    {
        if (! fifo.pop (scratch))
            return false;
        out = juce::MidiMessage (scratch.bytes, scratch.size);
        return true;
    }

    /** Appends every waiting message to the buffer at the sample position, oldest first; returns how many.
        Allocates nothing while the buffer has room. Only the reader thread may call it. */
    int drainInto (juce::MidiBuffer& buffer, int samplePosition) noexcept
    {
        int count = 0;
        while (fifo.pop (scratch))
        {
            buffer.addEvent (scratch.bytes, scratch.size, samplePosition);
            ++count;
        }
        return count;
    }

    int getNumReady() const noexcept { return fifo.getNumReady(); }
    int getFreeSpace() const noexcept { return fifo.getFreeSpace(); }

private:
    struct Slot
    {
        juce::uint8 bytes[maxMessageBytes];
        int size = 0;
    };

    LockFreeFifo<Slot, capacity + 1, juce::SpinLock> fifo;
    Slot scratch; // the reader's, so reading needs no stack copy of a slot
};
