#include "engine/queues/AnalysisFrameFifo.h"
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
    int sequence = -1;
    int writer = -1;
    long long check = 0;
};

Item makeItem (int writer, int sequence)
{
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

    current->notes.notes[0].pitch = 60;
    current->notes.notes.clear();

    auto read = std::make_unique<AnalysisFrame>();
    ASSERT_TRUE (fifo->pop (*read));
    ASSERT_EQ (read->notes.notes.size(), 1u);
    EXPECT_EQ (read->notes.notes[0].pitch, 52);
    EXPECT_EQ (read->notes.notes[0].frames, 3);
}

TEST (LockFreeFifoTest, LongSysExDrainsIntoABlockWithoutAllocating)
{
    MidiMessageFifo midi;
    juce::uint8 payload[100];
    for (int k = 0; k < 100; ++k)
        payload[k] = (juce::uint8) k;
    const auto longMessage = juce::MidiMessage::createSysExMessage (payload, 100);
    const auto note = juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100);
    juce::MidiBuffer block;
    block.ensureSize (4096);

    size_t allocations = 0;
    {
        korvane::test::AllocationCounter counter;
        midi.push (longMessage);
        midi.push (note);
        EXPECT_EQ (midi.drainInto (block, 0), 2);
        allocations = counter.getCount();
    }
    EXPECT_EQ (allocations, 0u);

    std::vector<int> sizes;
    for (const auto event : block)
        sizes.push_back (event.numBytes);
    EXPECT_EQ (sizes, (std::vector<int>{longMessage.getRawDataSize(), 3}));

    std::vector<juce::uint8> tooLong (MidiMessageFifo::maxMessageBytes, 1);
    EXPECT_FALSE (midi.push (juce::MidiMessage::createSysExMessage (tooLong.data(), (int) tooLong.size())));
    EXPECT_EQ (midi.getNumReady(), 0);
}

TEST (LockFreeFifoTest, PushingAndPoppingShortMidiAndFramesAllocatesNothing)
{
    MidiMessageFifo midi;
    auto frames = std::make_unique<AnalysisFrameFifo>();
    auto frame = std::make_unique<AnalysisFrame>();
    frame->notes.notes.push_back (FrameNote());
    juce::MidiMessage message = juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100);
    juce::MidiMessage received;

    korvane::test::AllocationCounter counter;
    for (int i = 0; i < 300; ++i)
    {
        midi.push (message);
        frames->push (*frame);
        midi.pop (received);
        frames->pop (*frame);
    }
    EXPECT_EQ (counter.getCount(), 0u);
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
            intact = intact && isIntact (batch[k]) && batch[k].sequence == expected;
            ++expected;
        }
    }
    writer.join();
    EXPECT_TRUE (intact);
    EXPECT_EQ (fifo.getNumReady(), 0);
}

TEST (LockFreeFifoStress, AFullQueueDropsOnlyTheNewestAndKeepsOrder)
{
    LockFreeFifo<Item, 8> fifo;
    constexpr int total = 100000;
    std::atomic<bool> done{false};
    std::atomic<int> dropped{0};

    std::thread writer (
        [&]
        {
            for (int i = 0; i < total; ++i)
                if (! fifo.push (makeItem (0, i)))
                    dropped.fetch_add (1);
            done = true;
        });

    int received = 0, last = -1;
    bool ordered = true;
    Item item;
    for (;;)
    {
        const bool finished = done.load();
        while (fifo.pop (item))
        {
            ordered = ordered && isIntact (item) && item.sequence > last;
            last = item.sequence;
            ++received;
        }
        if (finished)
            break;
    }
    writer.join();
    EXPECT_TRUE (ordered);
    EXPECT_EQ (received + dropped.load(), total);
}

TEST (LockFreeFifoStress, TwoSerialisedWritersDeliverEverythingInPerWriterOrder)
{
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
                juce::uint8 payload[40];
                for (int k = 0; k < 40; ++k)
                    payload[k] = (juce::uint8) ((i + k) & 0x7f);
                const bool wroteMidi = midi.push (juce::MidiMessage::createSysExMessage (payload, 40));
                if (wroteMidi)
                {
                    ScriptLine text;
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
        intact = intact && message.getSysExDataSize() == 40;
        for (int k = 0; k < 40 && intact; ++k)
            intact = message.getSysExData()[k] == (juce::uint8) ((i + k) & 0x7f);
        while (! lines.pop (line))
            std::this_thread::yield();
        intact = intact && line.toString() == "line " + juce::String (i);
        ++i;
    }
    writer.join();
    EXPECT_TRUE (intact);
}
} // namespace
