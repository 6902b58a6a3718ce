#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <memory>

/** A queue between one writer thread and one reader thread that always keeps the newest entries: when
    it is full, a new entry replaces the oldest one, so a slow reader loses old data instead of the
    newest, and neither side ever waits for the other.

    Every slot carries one atomic word: the sequence number of the entry it holds and whether the slot
    is free, being written, ready or being read. The writer takes the slots in ring order and skips the
    one slot the reader may be copying; the reader takes the ready slot with the lowest sequence number.
    Each side claims a slot with a compare-and-swap before it touches the entry, so the writer never
    moves the reader's position and the reader never sees a half-written entry. Entries are copied in
    and out by T's assignment, which must not allocate for the queue to stay real-time safe.

    @code
    LatestEntriesFifo<AnalysisFrame, 99> frames;
    frames.push (frame);                    // audio thread
    while (frames.pop (latest)) show (latest); // message thread, oldest kept entry first
    @endcode
*/
template <typename T, int numSlots>
class LatestEntriesFifo
{
public:
    static_assert (numSlots >= 2, "the writer needs a slot besides the one being read");

    /** The number of entries the queue holds. */
    static constexpr int capacity = numSlots;

    LatestEntriesFifo()
        : slots (std::make_unique<Slot[]> ((size_t) numSlots))
    {
    }

    //==============================================================================
    /** Writes one entry, replacing the oldest when the queue is full; always true. Writer thread only. */
    bool push (const T& value) noexcept
    {
        for (;;)
        {
            auto& slot = slots[(size_t) writeCursor];
            writeCursor = (writeCursor + 1) % numSlots;

            auto state = slot.state.load (std::memory_order_acquire);
            if (tagOf (state) == reading ||
                ! slot.state.compare_exchange_strong (state, makeState (0, writing), std::memory_order_acquire))
                continue; // the reader holds this one: the next slot holds the oldest entry now

            if (tagOf (state) == ready)
                dropped.fetch_add (1, std::memory_order_relaxed);

            slot.value = value;
            slot.state.store (makeState (++lastSequence, ready), std::memory_order_release);
            published.store (lastSequence, std::memory_order_release);
            return true;
        }
    }

    /** Reads the oldest entry still held into out; false (out unchanged) when none is ready. Reader thread only. */
    bool pop (T& out) noexcept
    {
        for (;;)
        {
            // Only entries finished before this point are candidates: one finished during the scan may be
            // older than a slot the scan has already passed.
            const auto newest = published.load (std::memory_order_acquire);
            Slot* oldest = nullptr;
            std::uint64_t oldestState = 0;
            for (int i = 0; i < numSlots; ++i)
            {
                const auto state = slots[(size_t) i].state.load (std::memory_order_relaxed);
                if (tagOf (state) == ready && sequenceOf (state) <= newest &&
                    (oldest == nullptr || state < oldestState))
                {
                    oldest = &slots[(size_t) i];
                    oldestState = state;
                }
            }
            if (oldest == nullptr)
                return false;

            // The writer may have replaced it meanwhile: look again for the oldest.
            if (! oldest->state.compare_exchange_strong (oldestState, (oldestState & ~tagMask) | reading,
                                                         std::memory_order_acquire))
                continue;

            out = oldest->value;
            oldest->state.store (makeState (0, free), std::memory_order_release);
            return true;
        }
    }

    /** The number of entries waiting; exact only while the writer is idle. */
    int getNumReady() const noexcept
    {
        int count = 0;
        for (int i = 0; i < numSlots; ++i)
            count += tagOf (slots[(size_t) i].state.load (std::memory_order_relaxed)) == ready ? 1 : 0;
        return count;
    }

    /** How many entries were replaced before anyone read them. */
    std::uint64_t getNumDropped() const noexcept { return dropped.load (std::memory_order_relaxed); }

private:
    enum Tag : std::uint64_t
    {
        free = 0,
        writing = 1,
        ready = 2,
        reading = 3
    };
    static constexpr std::uint64_t tagMask = 3;

    static constexpr std::uint64_t makeState (std::uint64_t sequence, Tag tag) noexcept
    {
        return (sequence << 2) | tag;
    }
    static constexpr std::uint64_t tagOf (std::uint64_t state) noexcept { return state & tagMask; }
    static constexpr std::uint64_t sequenceOf (std::uint64_t state) noexcept { return state >> 2; }

    struct Slot
    {
        std::atomic<std::uint64_t> state{0};
        T value{};
    };

    std::unique_ptr<Slot[]> slots;
    int writeCursor = 0;                     // writer's
    std::uint64_t lastSequence = 0;          // writer's; the oldest ready entry has the lowest
    std::atomic<std::uint64_t> published{0}; // the sequence number of the newest finished entry
    std::atomic<std::uint64_t> dropped{0};

    JUCE_DECLARE_NON_COPYABLE (LatestEntriesFifo)
};
