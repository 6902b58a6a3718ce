/*
 * Checks the default behaviour of Processor2 through a subclass that overrides just the audio
 * callback. One test feeds semitone bends to handlePitchBend and reads back the wheel value. The
 * other sends a mixed buffer through processMidi and compares the output bytes with a table. Both
 * build a fresh processor and collect its output as a list of events.
 */
#include "engine/processors/Processor2.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
/** A processor with nothing but the defaults. */
struct PlainProcessor : Processor2
{
    bool processBlock (const juce::AudioSampleBuffer&, juce::AudioSampleBuffer&, int, int, juce::MidiBuffer&,
                       juce::MidiBuffer*, const AnalysisFrame*) override
    {
        return true;
    }
};

// The metadata points into the buffer's own bytes, so the buffer must outlive the returned list
// and stay unchanged while it is in use.
std::vector<juce::MidiMessageMetadata> eventsOf (const juce::MidiBuffer& buffer)
{
    std::vector<juce::MidiMessageMetadata> events;
    for (const auto e : buffer)
        events.push_back (e);
    return events;
}

struct BendCase
{
    double semitones;
    int wheel;
};

TEST (ProcessorModel, PitchBendStaysInsideTheWheelRange)
{
    // The expected values fit 8192 + semitones / 12 * 8192, held within 1 to 16383: 6 gives 12288,
    // while 12 would give 16384 and ends at 16383. At the low end -12 would give 0 and ends at 1.
    const BendCase cases[] = {{12.0, 16383}, {30.0, 16383}, {-12.0, 1},  {-40.0, 1},
                              {0.0, 8192},   {6.0, 12288},  {-6.0, 4096}};
    for (const auto& c : cases)
    {
        juce::ReferenceCountedObjectPtr<PlainProcessor> p (new PlainProcessor());
        juce::MidiBuffer out;
        p->handlePitchBend (3, c.semitones, out);
        const auto events = eventsOf (out);
        ASSERT_EQ (events.size(), 1u);
        const auto m = events[0].getMessage();
        EXPECT_TRUE (m.isPitchWheel());
        EXPECT_EQ (m.getChannel(), 3);
        EXPECT_EQ (m.getPitchWheelValue(), c.wheel) << "semitones " << c.semitones;
        EXPECT_EQ (events[0].samplePosition, 0);
    }
}

TEST (ProcessorModel, DefaultMidiHandlingSortsMessagesAndMovesThemToPositionZero)
{
    const juce::uint8 sysex[] = {0x7d, 1, 2, 3};
    struct Case
    {
        juce::MidiMessage in;
        juce::MidiMessage expected;
    };
    // Inputs that come out changed: a note-on with velocity 0 becomes a note-off, a release
    // velocity of 64 becomes 0, and wheel value 0 becomes 1, the same floor as in the bend test.
    const Case cases[] = {
        {juce::MidiMessage::noteOn (2, 60, (juce::uint8) 100), juce::MidiMessage::noteOn (2, 60, (juce::uint8) 100)},
        {juce::MidiMessage::noteOn (2, 61, (juce::uint8) 0), juce::MidiMessage::noteOff (2, 61, (juce::uint8) 0)},
        {juce::MidiMessage::noteOff (4, 62, (juce::uint8) 64), juce::MidiMessage::noteOff (4, 62, (juce::uint8) 0)},
        {juce::MidiMessage::pitchWheel (5, 16383), juce::MidiMessage::pitchWheel (5, 16383)},
        {juce::MidiMessage::pitchWheel (5, 8192), juce::MidiMessage::pitchWheel (5, 8192)},
        {juce::MidiMessage::pitchWheel (5, 0), juce::MidiMessage::pitchWheel (5, 1)},
        {juce::MidiMessage::controllerEvent (6, 7, 99), juce::MidiMessage::controllerEvent (6, 7, 99)},
        {juce::MidiMessage::programChange (7, 12), juce::MidiMessage::programChange (7, 12)},
        {juce::MidiMessage::createSysExMessage (sysex, 4), juce::MidiMessage::createSysExMessage (sysex, 4)},
    };

    juce::MidiBuffer in;
    // Starting at 5 gives the nine events positions 5 to 13, so a zero in the output can't be a
    // position that was simply passed on.
    int position = 5;
    for (const auto& c : cases)
        in.addEvent (c.in, position++);

    juce::ReferenceCountedObjectPtr<PlainProcessor> p (new PlainProcessor());
    juce::MidiBuffer out;
    p->processMidi (in, out, 5.8f);

    const auto events = eventsOf (out);
    // Stops the test on a wrong count, since the loop uses the same index for events and cases.
    // MidiBuffer keeps insertion order among events at one position, so the order still matches.
    ASSERT_EQ (events.size(), std::size (cases));
    for (size_t i = 0; i < events.size(); ++i)
    {
        const auto got = events[i].getMessage();
        const auto& expected = cases[i].expected;
        EXPECT_EQ (events[i].samplePosition, 0) << i;
        // Must hold before the memcmp, which would otherwise read past the end of the shorter
        // message.
        ASSERT_EQ (got.getRawDataSize(), expected.getRawDataSize()) << i;
        EXPECT_EQ (std::memcmp (got.getRawData(), expected.getRawData(), (size_t) got.getRawDataSize()), 0) << i;
    }
}
} // namespace
