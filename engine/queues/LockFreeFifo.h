#pragma once

#include <juce_core/juce_core.h>

#include <memory>

/** A fixed-size queue between threads: a ring of numSlots element slots whose indices are kept by a
    juce::AbstractFifo, so one reader and one writer never wait for each other and the reader never
    sees a half-written entry. As with every AbstractFifo, one slot stays free: numSlots - 1 entries fit.

    A full queue refuses the new entry (push returns false): it drops the newest, not the oldest.
    Dropping the oldest would mean the writer advancing the reader's index while the reader may be
    copying that very slot, and no lock is held by both sides of these queues.

    Writers are serialised by WriterLock. The default takes no lock, for queues with one writing thread;
    a queue that two threads write (the MIDI input thread and the message thread, or whichever thread
    runs a script) uses juce::SpinLock, which only writers take: the reader never locks.

    Entries are copied in and copied out; reading puts an empty value back into the slot, so an entry
    with storage of its own (a long MIDI message, a string) is freed by the reader, not by a writer
    that overwrites the slot later.

    @code
    LockFreeFifo<juce::String, 6> lines;
    lines.push ("hello");                     // writer thread
    juce::String line;
    while (lines.pop (line)) show (line);     // reader thread
    @endcode
*/
template <typename T, int numSlots, typename WriterLock = juce::DummyCriticalSection>
class LockFreeFifo
{
public:
    static_assert (numSlots >= 2, "a queue needs room for at least one entry");

    /** The number of entries the queue can hold. */
    static constexpr int capacity = numSlots - 1;

    LockFreeFifo()
        : fifo (numSlots)
        , slots (std::make_unique<T[]> ((size_t) numSlots))
    {
    }

    //==============================================================================
    /** Copies up to count values into the free slots in order; returns the number written. */
    int write (const T* values, int count) noexcept
    {
        const typename WriterLock::ScopedLockType lock (writerLock);
        int start1, size1, start2, size2;
        fifo.prepareToWrite (count, start1, size1, start2, size2);
        for (int i = 0; i < size1; ++i)
            slots[(size_t) (start1 + i)] = values[i];
        for (int i = 0; i < size2; ++i)
            slots[(size_t) (start2 + i)] = values[size1 + i];
        fifo.finishedWrite (size1 + size2);
        return size1 + size2;
    }

    /** Copies up to count ready entries, oldest first, into out and frees their slots; returns the number
        read. Only the reader thread may call it. */
    int read (T* out, int count) noexcept
    {
        int start1, size1, start2, size2;
        fifo.prepareToRead (count, start1, size1, start2, size2);
        for (int i = 0; i < size1; ++i)
            take (slots[(size_t) (start1 + i)], out[i]);
        for (int i = 0; i < size2; ++i)
            take (slots[(size_t) (start2 + i)], out[size1 + i]);
        fifo.finishedRead (size1 + size2);
        return size1 + size2;
    }

    /** Writes one value; false when the queue is full, in which case the value is dropped. */
    bool push (const T& value) noexcept { return write (&value, 1) == 1; }

    /** Reads the oldest entry into out; false (out unchanged) when the queue is empty. */
    bool pop (T& out) noexcept { return read (&out, 1) == 1; }

    /** The number of entries waiting. */
    int getNumReady() const noexcept { return fifo.getNumReady(); }

    /** The number of entries that can still be written. */
    int getFreeSpace() const noexcept { return fifo.getFreeSpace(); }

private:
    void take (T& slot, T& out) noexcept
    {
        out = slot;
        slot = emptyValue;
    }

    juce::AbstractFifo fifo;
    std::unique_ptr<T[]> slots;
    const T emptyValue{};
    WriterLock writerLock;

    JUCE_DECLARE_NON_COPYABLE (LockFreeFifo)
};
