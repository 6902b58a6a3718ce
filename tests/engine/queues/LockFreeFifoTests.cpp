/*
 * Tests the queues that carry values, MIDI, analysis frames and script lines between threads. The
 * first group runs on one thread and pins down capacity, wrapping, overflow and freedom from
 * allocation. The stress group puts writers on their own threads while the test thread reads, and
 * uses numbered items to detect loss, reordering and torn copies. Two overflow policies appear:
 * LockFreeFifo and MidiMessageFifo refuse the newest entry, while LatestEntriesFifo and
 * AnalysisFrameFifo accept it and count older ones as dropped.
 */
#include "engine/queues/AnalysisFrameFifo.h"
#include "engine/queues/LatestEntriesFifo.h"
#include "engine/queues/LockFreeFifo.h"
#include "engine/queues/MidiMessageFifo.h"
#include "engine/queues/PrintLineFifo.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace
{
/** Two fields that must always match: a torn copy shows as a mismatch. */
struct Item
{
    // A default item is not intact: its check is 0, where -1 and -1 would need -7920. An entry
    // that was never written therefore shows up too.
    int sequence = -1;
    int writer = -1;
    long long check = 0;
};

Item makeItem (int writer, int sequence)
{
    // Writer 1 with sequence 2 gives 2 * 7919 + 1 = 15839. The product is taken in long long
    // because an int would overflow from sequence 271182 on.
    return {sequence, writer, (long long) sequence * 7919 + writer};
}
bool isIntact (const Item& item)
{
    return item.check == (long long) item.sequence * 7919 + item.writer;
}

TEST (LockFreeFifoTest, HoldsOneLessThanItsSlotsAndRefusesTheNewestWhenFull)
{
    LockFreeFifo<int, 6> fifo;
    EXPECT_EQ (fifo.capacity, 5);
    for (int i = 1; i <= 5; ++i)
        EXPECT_TRUE (fifo.push (i));
    EXPECT_FALSE (fifo.push (6));
    EXPECT_EQ (fifo.getNumReady(), 5);

    int out[8] = {};
    // Asking for more than is queued returns what is there. The values 1 to 5 also show that the
    // refused 6 overwrote nothing.
    ASSERT_EQ (fifo.read (out, 8), 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (out[i], i + 1);
}

TEST (LockFreeFifoTest, ReadingAnEmptyQueueLeavesTheOutputAlone)
{
    LockFreeFifo<juce::String, 6> fifo;
    juce::String out ("untouched");
    EXPECT_FALSE (fifo.pop (out));
    EXPECT_EQ (fifo.read (&out, 1), 0);
    EXPECT_EQ (out, "untouched");
}

TEST (LockFreeFifoTest, BatchesWrapAroundTheRingInOrder)
{
    LockFreeFifo<int, 6> fifo;
    const int first[] = {1, 2, 3, 4};
    EXPECT_EQ (fifo.write (first, 4), 4);
    int out[5] = {};
    EXPECT_EQ (fifo.read (out, 3), 3);
    // After the first read just the 4 is left. The queue then takes 5 to 8 and leaves out 9, so a
    // short write keeps the front of the batch. Eight accepted entries pass through six slots,
    // which forces the positions round the end.
    const int second[] = {5, 6, 7, 8, 9};
    EXPECT_EQ (fifo.write (second, 5), 4); // room for four: one entry waits, one slot stays free
    EXPECT_EQ (fifo.read (out, 5), 5);
    const int expected[] = {4, 5, 6, 7, 8};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (out[i], expected[i]);
}

TEST (LockFreeFifoTest, AFrameReadStaysValidAfterTheWriterChangesItsOwn)
{
    auto fifo = std::make_unique<AnalysisFrameFifo>();
    auto current = std::make_unique<AnalysisFrame>();
    FrameNote note;
    note.pitch = 52;
    note.frames = 3;
    current->notes.notes.push_back (note);
    ASSERT_TRUE (fifo->push (*current));

    // Changes the note and then removes it after the push. If the queue shared the note storage
    // with the writer, the reader would find pitch 60 or no note at all.
    current->notes.notes[0].pitch = 60;
    current->notes.notes.clear();

    auto read = std::make_unique<AnalysisFrame>();
    ASSERT_TRUE (fifo->pop (*read));
    ASSERT_EQ (read->notes.notes.size(), 1u);
    EXPECT_EQ (read->notes.notes[0].pitch, 52);
    EXPECT_EQ (read->notes.notes[0].frames, 3);
}

juce::MidiMessage makeSysEx (int payloadBytes, int seed)
{
    // Data bytes inside a SysEx message must stay below 0x80, hence the mask: with seed 3, byte
    // 126 becomes 129 & 0x7f = 1. The finished message is two bytes longer than the payload.
    std::vector<juce::uint8> payload ((size_t) payloadBytes);
    for (int k = 0; k < payloadBytes; ++k)
        payload[(size_t) k] = (juce::uint8) ((k + seed) & 0x7f);
    return juce::MidiMessage::createSysExMessage (payload.data(), payloadBytes);
}

std::vector<juce::uint8> bytesOf (const juce::MidiMessage& m)
{
    return {m.getRawData(), m.getRawData() + m.getRawDataSize()};
}

TEST (LockFreeFifoTest, SysExDumpsUpToTheLimitDrainIntoABlockWithoutAllocating)
{
    MidiMessageFifo midi;
    const auto note = juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100);
    const auto largest = makeSysEx (MidiMessageFifo::maxMessageBytes - 2, 3); // F0 and F7 around the payload
    ASSERT_EQ (largest.getRawDataSize(), MidiMessageFifo::maxMessageBytes);
    juce::MidiBuffer block;
    // Reserved before anything is counted, so that draining a round never has to grow the block.
    block.ensureSize (4 * (size_t) MidiMessageFifo::maxMessageBytes);

    // Three rounds of dumps take the ring's positions all the way round, so some dumps wrap its end.
    for (int round = 0; round < 3; ++round)
    {
        SCOPED_TRACE (round);
        // Built outside the counted scope, because long messages allocate their own storage.
        const std::vector<juce::MidiMessage> sent = {makeSysEx (100, round), note, largest,
                                                     makeSysEx (40000 + round * 7777, round)};
        // Empties the block but keeps its reserved storage, which the next round relies on.
        block.clear();
        size_t allocations = 0;
        {
            // Covers just the pushes and the drain. The count is taken before the scope closes,
            // and the vectors for the comparison are built afterwards because they allocate.
            korvane::test::AllocationCounter counter;
            for (const auto& m : sent)
                EXPECT_TRUE (midi.push (m));
            EXPECT_EQ (midi.getNumReady(), 4);
            EXPECT_EQ (midi.drainInto (block, 0), 4);
            allocations = counter.getCount();
        }
        EXPECT_EQ (allocations, 0u);

        std::vector<std::vector<juce::uint8>> received, expected;
        for (const auto event : block)
            received.emplace_back (event.data, event.data + event.numBytes);
        for (const auto& m : sent)
            expected.push_back (bytesOf (m));
        EXPECT_TRUE (received == expected);
    }

    // With its two framing bytes this message is one byte over the limit. Messages that are too
    // long are refused even by an empty ring, and are counted apart from refusals for lack of
    // room.
    EXPECT_FALSE (midi.push (makeSysEx (MidiMessageFifo::maxMessageBytes - 1, 0)));
    EXPECT_FALSE (midi.push (makeSysEx (200000, 0)));
    EXPECT_EQ (midi.getNumTooLong(), 2);
    EXPECT_EQ (midi.getNumReady(), 0);
}

TEST (LockFreeFifoTest, AFullMidiRingRefusesTheNewestAndKeepsWhatItHolds)
{
    MidiMessageFifo midi;
    const auto dump = makeSysEx (MidiMessageFifo::maxMessageBytes - 2, 1);
    int accepted = 0;
    // Ends because a full ring refuses the push. Four messages of the largest size fit.
    while (midi.push (dump))
        ++accepted;
    EXPECT_EQ (accepted, 4);
    EXPECT_EQ (midi.getNumTooLong(), 0) << "a full ring is not a long message";

    juce::MidiMessage out;
    ASSERT_TRUE (midi.pop (out));
    EXPECT_EQ (bytesOf (out), bytesOf (dump));
    EXPECT_TRUE (midi.push (dump)) << "reading makes room again";
    EXPECT_EQ (midi.getNumReady(), 4);
}

TEST (LockFreeFifoTest, AFullFrameQueueKeepsTheNewestFramesInOrder)
{
    auto fifo = std::make_unique<AnalysisFrameFifo>();
    auto frame = std::make_unique<AnalysisFrame>();
    for (int k = 0; k < 150; ++k)
    {
        // The level serves as the frame's number; whole numbers this small are exact in a float.
        frame->summary.rmsLevel = (float) k;
        // Succeeds even when the queue is full, since the oldest frame gives way.
        ASSERT_TRUE (fifo->push (*frame));
    }
    EXPECT_EQ (fifo->getNumReady(), AnalysisFrameFifo::capacity);
    EXPECT_EQ (fifo->getNumDropped(), (std::uint64_t) (150 - AnalysisFrameFifo::capacity));

    std::vector<int> read;
    while (fifo->pop (*frame))
        read.push_back ((int) frame->summary.rmsLevel);
    ASSERT_EQ (read.size(), (size_t) AnalysisFrameFifo::capacity);
    // The survivors are the last ones pushed, so the final entry read is number 149.
    for (size_t i = 0; i < read.size(); ++i)
        EXPECT_EQ (read[i], 150 - AnalysisFrameFifo::capacity + (int) i);
}

TEST (LockFreeFifoTest, PushingAndPoppingShortMidiAndFramesAllocatesNothing)
{
    MidiMessageFifo midi;
    auto frames = std::make_unique<AnalysisFrameFifo>();
    auto frame = std::make_unique<AnalysisFrame>();
    frame->notes.notes.push_back (FrameNote());
    juce::MidiMessage message = juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100);
    juce::MidiMessage received;

    // Starts after the frame, its note and the messages exist, so their own allocations stay out
    // of the count.
    korvane::test::AllocationCounter counter;
    for (int i = 0; i < 300; ++i)
    {
        midi.push (message);
        frames->push (*frame);
        midi.pop (received);
        frames->pop (*frame);
    }
    EXPECT_EQ (counter.getCount(), 0u);
    // A default MidiMessage is not a note-on, so this shows that pop really delivered something.
    EXPECT_TRUE (received.isNoteOn());
}

//==============================================================================
TEST (LockFreeFifoStress, OneWriterOneReaderLoseNothingAndNeverTear)
{
    LockFreeFifo<Item, 16> fifo;
    constexpr int total = 200000;

    std::thread writer (
        [&]
        {
            // The index moves on only after a successful push, so a full queue delays an item but
            // never skips it.
            for (int i = 0; i < total;)
            {
                if (fifo.push (makeItem (0, i)))
                    ++i;
                else
                    std::this_thread::yield();
            }
        });

    int expected = 0;
    bool intact = true;
    Item batch[5];
    while (expected < total)
    {
        const int n = fifo.read (batch, 5);
        if (n == 0)
            std::this_thread::yield();
        for (int k = 0; k < n; ++k)
        {
            // Comparing with the exact next number catches loss, duplicates and reordering alike.
            // A failure is remembered instead of ending the loop: the writer retries until
            // everything is accepted, so the reader must keep draining or join would never return.
            intact = intact && isIntact (batch[k]) && batch[k].sequence == expected;
            ++expected;
        }
    }
    writer.join();
    EXPECT_TRUE (intact);
    EXPECT_EQ (fifo.getNumReady(), 0);
}

/** What the reader saw while a writer pushed total items as fast as it could. */
struct OverflowRun
{
    // Starting last at -1 lets sequence 0 pass the "greater than last" check.
    int received = 0, last = -1, refused = 0;
    bool ordered = true;
};

// Lets a writer push without waiting or retrying while this thread drains. Works with either
// overflow policy: refused pushes are counted here, while gaps from overwritten entries are left
// for the caller to compare with the queue's own count.
template <typename Fifo>
OverflowRun runOverflowingWriter (Fifo& fifo, int total)
{
    OverflowRun run;
    std::atomic<bool> done{false};
    std::atomic<int> refused{0};

    std::thread writer (
        [&]
        {
            for (int i = 0; i < total; ++i)
                if (! fifo.push (makeItem (0, i)))
                    refused.fetch_add (1);
            done = true;
        });

    Item item;
    for (;;)
    {
        // Must be read before draining. Once it is true all pushes have happened, so the drain
        // that follows empties the queue for good. Read after the drain, it could miss items
        // pushed between the last failed pop and the end of the writer.
        const bool finished = done.load();
        while (fifo.pop (item))
        {
            // Gaps are allowed, since items may be lost on overflow, but a repeated or older
            // sequence fails.
            run.ordered = run.ordered && isIntact (item) && item.sequence > run.last;
            run.last = item.sequence;
            ++run.received;
        }
        if (finished)
            break;
    }
    writer.join();
    run.refused = refused.load();
    return run;
}

TEST (LockFreeFifoStress, AFullQueueDropsOnlyTheNewestAndKeepsOrder)
{
    LockFreeFifo<Item, 8> fifo;
    constexpr int total = 100000;
    const auto run = runOverflowingWriter (fifo, total);
    EXPECT_TRUE (run.ordered);
    // Each item was either refused at the push or received, so nothing accepted went missing.
    EXPECT_EQ (run.received + run.refused, total);
}

TEST (LockFreeFifoStress, ALappedReaderGetsIntactEntriesInOrderAndEndsWithTheNewest)
{
    LatestEntriesFifo<Item, 8> fifo;
    constexpr int total = 200000;
    const auto run = runOverflowingWriter (fifo, total);
    EXPECT_TRUE (run.ordered);
    EXPECT_EQ (run.refused, 0);
    EXPECT_EQ (run.last, total - 1) << "the newest entry is never the one dropped";
    // Pushes are not refused here, so the items the reader never saw must all appear in the
    // dropped count.
    EXPECT_EQ ((std::uint64_t) run.received + fifo.getNumDropped(), (std::uint64_t) total);
}

TEST (LockFreeFifoStress, TwoSerialisedWritersDeliverEverythingInPerWriterOrder)
{
    // Two threads push into this queue, so it is given a lock type; the other queues here have a
    // single writer thread.
    LockFreeFifo<Item, 32, juce::SpinLock> fifo;
    constexpr int perWriter = 50000;

    auto write = [&] (int writerId)
    {
        for (int i = 0; i < perWriter;)
        {
            if (fifo.push (makeItem (writerId, i)))
                ++i;
            else
                std::this_thread::yield();
        }
    };
    std::thread a (write, 0), b (write, 1);

    // The sequence due next from each writer. The two streams may interleave freely, but each must
    // arrive complete and in its own order.
    int next[2] = {0, 0};
    bool ordered = true;
    Item item;
    while (next[0] + next[1] < 2 * perWriter)
    {
        if (! fifo.pop (item))
        {
            std::this_thread::yield();
            continue;
        }
        // Tested before the writer number is used as an index, because a torn item could hold a
        // number outside the array.
        const bool knownWriter = item.writer == 0 || item.writer == 1;
        ordered = ordered && knownWriter && isIntact (item) && item.sequence == next[item.writer];
        if (! knownWriter)
            break;
        ++next[item.writer];
    }
    a.join();
    b.join();
    EXPECT_TRUE (ordered);
    EXPECT_EQ (next[0], perWriter);
    EXPECT_EQ (next[1], perWriter);
}

TEST (LockFreeFifoStress, LongMidiMessagesAndPrintLinesCrossIntact)
{
    MidiMessageFifo midi;
    PrintLineFifo lines;
    constexpr int total = 20000;

    std::thread writer (
        [&]
        {
            for (int i = 0; i < total;)
            {
                // Lengths that do not divide the ring, so messages keep wrapping around its end.
                const bool wroteMidi = midi.push (makeSysEx (40 + (i % 3) * 500, i));
                // The line is sent only once its message is in, and the index moves on after both.
                // A refused message is tried again with the same number, so the two queues stay in
                // step.
                if (wroteMidi)
                {
                    ScriptLine text;
                    // The temporary string lives until the end of this statement, so append has to
                    // finish with the pointer within the call.
                    text.append (("line " + juce::String (i)).toRawUTF8());
                    while (! lines.push (text))
                        std::this_thread::yield();
                    ++i;
                }
                else
                    std::this_thread::yield();
            }
        });

    bool intact = true;
    juce::MidiMessage message;
    ScriptLine line;
    for (int i = 0; i < total;)
    {
        if (! midi.pop (message))
        {
            std::this_thread::yield();
            continue;
        }
        // Worked out from the index just as the writer does: 40, 540 and 1040 bytes in turn.
        const int size = 40 + (i % 3) * 500;
        intact = intact && message.getSysExDataSize() == size;
        // Stops at the first mismatch, and doesn't start when the size was wrong, so it never
        // reads past a shorter message.
        for (int k = 0; k < size && intact; ++k)
            intact = message.getSysExData()[k] == (juce::uint8) ((i + k) & 0x7f);
        // The message is pushed before its line, so the line may not have arrived yet and the
        // reader waits for it.
        while (! lines.pop (line))
            std::this_thread::yield();
        intact = intact && line.toString() == "line " + juce::String (i);
        ++i;
    }
    writer.join();
    EXPECT_TRUE (intact);
}
} // namespace
