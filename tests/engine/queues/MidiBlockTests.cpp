/*
 * Checks a MIDI block against juce::MidiBuffer's own insertion, then checks its limits. The first
 * test feeds the same random messages to addEvent and to append followed by one sort, and compares
 * the results. The second overfills a prepared block and counts allocations, drops and surviving
 * events.
 */
#include "engine/queues/MidiBlock.h"

#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Flattens each event to its position followed by its raw bytes, in buffer order, so a comparison
// also catches ties that come out in another order.
std::vector<std::vector<int>> eventsOf (const juce::MidiBuffer& buffer)
{
    std::vector<std::vector<int>> events;
    for (const auto event : buffer)
    {
        std::vector<int> e{event.samplePosition};
        e.insert (e.end(), event.data, event.data + event.numBytes);
        events.push_back (e);
    }
    return events;
}

TEST (MidiBlock, AppendingAndSortingOnceGivesWhatAddEventGives)
{
    // Positions as the chain uses them (0, a wheel's mark) and as a device gives them, with ties, and
    // messages of every length a block carries.
    juce::Random random (53);
    const juce::uint8 sysex[] = {0xf0, 1, 2, 3, 0xf7};
    MidiBlock::Sorter sorter;
    for (int round = 0; round < 200; ++round)
    {
        juce::MidiBuffer expected, appended;
        for (int i = random.nextInt (300); --i >= 0;)
        {
            const int choice = random.nextInt (4);
            // Choice 0 gives 1 << 30, choice 1 gives 0, the one result nextInt (1) has, and
            // choices 2 and 3 give 0 to 63.
            const int position = choice == 0 ? 1 << 30 : random.nextInt (choice == 1 ? 1 : 64);
            const auto message = random.nextBool() ? juce::MidiMessage::controllerEvent (1, i % 128, round % 128)
                                                   : juce::MidiMessage::noteOn (2, i % 128, (juce::uint8) 1);
            const auto* data = choice == 3 ? sysex : message.getRawData();
            const int size = choice == 3 ? (int) sizeof (sysex) : message.getRawDataSize();
            expected.addEvent (data, size, position);
            MidiBlock::append (appended, data, size, position);
        }
        // addEvent puts an event after those already at its position, so this sort must keep ties
        // in the order they were appended.
        sorter.sort (appended);
        ASSERT_EQ (eventsOf (appended), eventsOf (expected)) << "round " << round;
    }
}

TEST (MidiBlock, APreparedBlockAllocatesNothingAndDropsWhatDoesNotFit)
{
    juce::MidiBuffer block, copy;
    MidiBlock::prepare (block);
    MidiBlock::prepare (copy);
    MidiBlock::Sorter sorter;
    const auto wheel = juce::MidiMessage::pitchWheel (1, 9000);
    const auto controller = juce::MidiMessage::controllerEvent (1, 7, 100);
    const auto droppedBefore = MidiBlock::getNumDropped();

    // Counting starts after prepare, whose allocations are not part of the check.
    korvane::test::AllocationCounter counter;
    int kept = 0;
    for (int i = 0; i < MidiBlock::maxEvents + 100; ++i)
        kept += MidiBlock::append (block, i % 2 == 0 ? wheel : controller, i % 2 == 0 ? 1 << 30 : 0) ? 1 : 0;
    sorter.sort (block);
    MidiBlock::copy (block, copy);
    // copy is already full, so this adds maxEvents drops to the 100 from the loop.
    MidiBlock::appendAll (copy, block);
    EXPECT_EQ (counter.getCount(), 0u);

    EXPECT_EQ (kept, MidiBlock::maxEvents);
    EXPECT_EQ (MidiBlock::getNumDropped() - droppedBefore, 100u + (juce::uint64) MidiBlock::maxEvents);
    EXPECT_EQ (block.getNumEvents(), MidiBlock::maxEvents);
    EXPECT_EQ (copy.getNumEvents(), MidiBlock::maxEvents) << "a copy holds what fits, the rest is dropped";
    EXPECT_EQ (block.getFirstEventTime(), 0);
    EXPECT_EQ (block.getLastEventTime(), 1 << 30);
}
} // namespace
