/*
 * Checks how one analysis frame's tracked notes turn into MIDI. Each test fills the frame's note
 * tracker, converts it with a tuning and the gain, tone and curve settings, then compares raw
 * bytes. The expected order is note-offs for ended pitches, note-ons for notes in their first
 * frame, then one sysex message describing every sounding note, started or held. The later tests
 * check the velocity arithmetic behind those bytes through its helper functions, and that a
 * repeated conversion into a buffer with room allocates nothing.
 */
#include "engine/midi/FrameToMidi.h"
#include "engine/midi/NoteDataSysex.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
// A frames value of 1 marks a note as just started, which is what earns it a note-on; larger
// values stand for held notes. The channel keeps its default, so tests that need one set it
// afterwards.
FrameNote makeNote (int pitch, int frames, float loudness, float brightness = 0.0f)
{
    FrameNote note;
    note.pitch = pitch;
    note.frames = frames;
    note.pushLoudness (loudness);
    note.brightness = brightness;
    return note;
}

/** Every event of a buffer as raw bytes, with its position. */
std::vector<std::vector<int>> rawEvents (const juce::MidiBuffer& buffer, bool withPositions = false)
{
    std::vector<std::vector<int>> events;
    for (const auto e : buffer)
    {
        std::vector<int> bytes (e.data, e.data + e.numBytes);
        // The position goes in front and shifts the MIDI bytes up by one, so code that indexes
        // into an event has to leave withPositions off.
        if (withPositions)
            bytes.insert (bytes.begin(), e.samplePosition);
        events.push_back (bytes);
    }
    return events;
}

// GoogleTest builds a new fixture for each test, so every test starts with an empty frame and
// buffer. Only a test that converts more than once has to clear them itself.
struct FrameToMidiTest : ::testing::Test
{
    std::unique_ptr<AnalysisFrame> frame = std::make_unique<AnalysisFrame>();
    TuningRecord tuning; // strings 40 .. 64
    juce::MidiBuffer out;
};

TEST_F (FrameToMidiTest, AStartedNoteGivesANoteOnAndTheNoteDataMessage)
{
    frame->notes.notes.push_back (makeNote (50, 1, 127.0f, 0.5f));
    frameToMidi (*frame, out, tuning, 1.0f, 0.5f, 0, 1);

    // The byte after 0xf0 counts what follows it up to but not including 0xf7: five tag bytes plus
    // four per note, so 9 for one note. Those four are pitch, frames, velocity and brightness,
    // here floor (0.5 x 127 + 0.5) = 64.
    const std::vector<std::vector<int>> expected = {
        {0, 0x90, 50, 127},
        {0, 0xf0, 0x09, 0x50, 0x47, 0x47, 0x47, 0x46, 50, 0x01, 0x7f, 64, 0xf7},
    };
    EXPECT_EQ (rawEvents (out, true), expected);
}

TEST_F (FrameToMidiTest, EndedNotesComeFirstAndHeldNotesOnlyInTheMessage)
{
    frame->notes.endedPitches.push_back (45);
    frame->notes.endedPitches.push_back (47);
    frame->notes.notes.push_back (makeNote (52, 2, 127.0f, 1.0f));
    frame->notes.notes.push_back (makeNote (57, 200, 127.0f, 3.0f));
    frame->notes.notes.push_back (makeNote (64, 1, 127.0f, -1.0f));
    frameToMidi (*frame, out, tuning, 1.0f, 0.5f, 0, 3);

    // Channel 3 gives the status bytes 0x82 and 0x92. The data bytes must fit in seven bits, so
    // 200 frames is sent as 127, brightness 3 as 127 and brightness -1 as 0. Three notes make the
    // length 5 + 3 x 4 = 17.
    const std::vector<std::vector<int>> expected = {
        {0x82, 45, 0},
        {0x82, 47, 0},
        {0x92, 64, 127},
        {0xf0, 17, 0x50, 0x47, 0x47, 0x47, 0x46, 52, 2, 127, 127, 57, 127, 127, 127, 64, 1, 127, 0, 0xf7},
    };
    EXPECT_EQ (rawEvents (out), expected);
}

// With no sounding note the sysex message is left out altogether, rather than sent with an empty
// list.
TEST_F (FrameToMidiTest, OnlyEndedNotesGiveOnlyNoteOffs)
{
    frame->notes.endedPitches.push_back (40);
    frameToMidi (*frame, out, tuning, 1.0f, 0.5f, 0, 1);
    const std::vector<std::vector<int>> expected = {{0x80, 40, 0}};
    EXPECT_EQ (rawEvents (out), expected);
}

TEST_F (FrameToMidiTest, NotesCanLeaveOnTheirOwnChannels)
{
    auto& tracker = frame->notes;
    for (const int pitch : {45, 47, 49})
        tracker.endedPitches.push_back (pitch);
    // Runs parallel to endedPitches: entry i is the channel for the note-off of pitch i.
    const std::int32_t endedChannels[] = {4, 0, 16};
    auto onThree = makeNote (52, 1, 127.0f);
    onThree.channel = 3;
    auto onNone = makeNote (57, 1, 127.0f);
    onNone.channel = 17;
    tracker.notes.push_back (onThree);
    tracker.notes.push_back (onNone);

    frameToMidiOnNoteChannels (tracker, endedChannels, out, tuning, VelocitySettings{1.0f, 0.5f, 0});

    // A channel outside 1..16 goes out on channel 1; the message carries no channel.
    const std::vector<std::vector<int>> expected = {
        {0x83, 45, 0},   {0x80, 47, 0},   {0x8f, 49, 0},
        {0x92, 52, 127}, {0x90, 57, 127}, {0xf0, 13, 0x50, 0x47, 0x47, 0x47, 0x46, 52, 1, 127, 0, 57, 1, 127, 0, 0xf7},
    };
    EXPECT_EQ (rawEvents (out), expected);
}

TEST_F (FrameToMidiTest, TheMessageReadsBackAndIsRecognised)
{
    frame->notes.notes.push_back (makeNote (50, 1, 100.0f, 0.25f));
    frame->notes.notes.push_back (makeNote (55, 9, 60.0f, 0.75f));
    frameToMidi (*frame, out, tuning, 1.0f, 0.5f, 0, 1);

    int sysexCount = 0;
    for (const auto e : out)
    {
        if (! NoteDataSysex::isNoteData (e.getMessage()))
            continue;
        ++sysexCount;
        NoteDataSysex::Entry entries[4];
        // The array has room for four entries, so the result 2 is the number of notes read and not
        // the capacity.
        ASSERT_EQ (NoteDataSysex::readEntries (e.data, e.numBytes, entries, 4), 2);
        EXPECT_EQ (entries[1].pitch, 55);
        EXPECT_EQ (entries[1].frames, 9);
        EXPECT_EQ (entries[1].velocity, 60);
        EXPECT_EQ (entries[1].brightness, 95); // floor (95.25 + 0.5)
    }
    EXPECT_EQ (sysexCount, 1);

    // JUCE adds the 0xf0 and 0xf7 itself. The first message has the right tag but no note after
    // it; the second has a full entry but differs in the last tag byte. Neither may be taken for
    // note data.
    const juce::uint8 onlyTag[] = {0x05, 0x50, 0x47, 0x47, 0x47, 0x46};
    EXPECT_FALSE (NoteDataSysex::isNoteData (juce::MidiMessage::createSysExMessage (onlyTag, 6)));
    const juce::uint8 otherTag[] = {0x09, 0x50, 0x47, 0x47, 0x47, 0x47, 1, 2, 3, 4};
    EXPECT_FALSE (NoteDataSysex::isNoteData (juce::MidiMessage::createSysExMessage (otherTag, 10)));
}

struct VelocityCase
{
    float loudness;
    int pitch;
    float gain;
    float tone;
    int curve;
    int expected;
};

TEST_F (FrameToMidiTest, VelocitiesFollowGainToneAndCurve)
{
    // The expected velocity is floor (v x 127 + 0.5), at least 1, where v is loudness / 127 x gain
    // x tone weight, put through the curve. For example 0.5 squared gives 31.75 + 0.5, so 32. L
    // and H are the lowest and highest strings, 40 and 64, so the tone weight spans pitches 40 to
    // 100.
    const VelocityCase cases[] = {
        {127.0f, 50, 1.0f, 0.5f, 0, 127},  // full loudness, neutral tone
        {127.0f, 50, 0.0f, 0.5f, 0, 1},    // gain 0: a started note still gets 1
        {254.0f, 50, 1.0f, 0.5f, 0, 127},  // loudness above the scale is clamped
        {127.0f, 50, 0.5f, 0.5f, 0, 64},   // v 0.5
        {127.0f, 50, 0.5f, 0.5f, -2, 32},  // 0.5^2
        {127.0f, 50, 0.5f, 0.5f, -1, 45},  // 0.5^1.5
        {127.0f, 50, 0.5f, 0.5f, 1, 90},   // 0.5^0.5
        {127.0f, 50, 0.5f, 0.5f, 2, 90},   // curve 2 is curve 1
        {127.0f, 50, 0.5f, 0.5f, 7, 64},   // unknown curve: linear
        {127.0f, 40, 1.0f, 1.0f, 0, 1},    // tone 1 at the lowest string: weight 0
        {127.0f, 70, 1.0f, 1.0f, 0, 64},   // tone 1 half way to H + 36: weight 0.5
        {127.0f, 100, 1.0f, 1.0f, 0, 127}, // tone 1 at H + 36: weight 1
        {127.0f, 30, 1.0f, 1.0f, 0, 1},    // below the lowest string the weight is clamped to 0
        {127.0f, 40, 1.0f, 0.0f, 0, 127},  // tone 0 keeps full weight at L
        {127.0f, 70, 1.0f, 0.0f, 0, 64},   // and falls linearly
        {127.0f, 100, 1.0f, 0.0f, 0, 1},   // to 0 at H + 36
        {127.0f, 70, 1.0f, 0.75f, 0, 95},  // t 0.5: w = 1 - 0.5 x 0.5 = 0.75
    };

    for (const auto& c : cases)
    {
        // All cases share one fixture, so notes and events from the previous case have to go
        // before the count of two events can hold.
        frame->notes.notes.clear();
        frame->notes.notes.push_back (makeNote (c.pitch, 1, c.loudness));
        out.clear();
        frameToMidi (*frame, out, tuning, c.gain, c.tone, c.curve, 1);
        const auto events = rawEvents (out);
        ASSERT_EQ (events.size(), 2u);
        EXPECT_EQ (events[0][2], c.expected) << "loudness " << c.loudness << " pitch " << c.pitch << " gain " << c.gain
                                             << " tone " << c.tone << " curve " << c.curve;
        // Index 9 follows 0xf0, the length, five tag bytes, the pitch and the frames.
        EXPECT_EQ (events[1][9], c.expected); // the message carries the same velocity
    }
}

TEST_F (FrameToMidiTest, StringRangeUsesTheTransposedStrings)
{
    int lowest, highest;
    getStringRange (tuning, lowest, highest);
    EXPECT_EQ (lowest, 40);
    EXPECT_EQ (highest, 64);

    Tuning dropped = tuning;
    dropped.transpose = -2;
    getStringRange (dropped, lowest, highest);
    EXPECT_EQ (lowest, 38);
    EXPECT_EQ (highest, 62);

    // Without strings there is no range to report, and both ends come back as 255.
    Tuning none = tuning;
    none.stringCount = 0;
    getStringRange (none, lowest, highest);
    EXPECT_EQ (lowest, 255);
    EXPECT_EQ (highest, 255);

    // The weight itself is not clamped: below the lowest string with tone 1 it falls under 0.
    EXPECT_LT (velocityToneWeight (tuning, 1.0f, 30), 0.0f);
    EXPECT_FLOAT_EQ (velocityToneWeight (tuning, 0.5f, 30), 1.0f);
}

TEST_F (FrameToMidiTest, CeilingIsTheClampedGainTimesTheClampedToneWeight)
{
    // Below the lowest string with tone 1 the raw weight is negative and with tone 0 above 1: the weight
    // velocities get stays in 0..1, and so does the ceiling, whatever the gain.
    EXPECT_EQ (appliedToneWeight (tuning, 1.0f, 30), 0.0f);
    EXPECT_EQ (appliedToneWeight (tuning, 0.0f, 30), 1.0f);
    EXPECT_EQ (velocityCeiling (30, tuning, {0.8f, 1.0f, 0}), 0.0f);
    EXPECT_FLOAT_EQ (velocityCeiling (64, tuning, {0.8f, 0.5f, 2}), 0.8f);
    EXPECT_FLOAT_EQ (velocityCeiling (64, tuning, {3.0f, 0.5f, 0}), 1.0f);
    // Pitch 52 lies 12 of 60 semitones up the range, a weight of 0.2, so the ceiling is 0.1 and
    // the velocity below is floor (12.7 + 0.5) = 13.
    EXPECT_FLOAT_EQ (velocityCeiling (52, tuning, {0.5f, 1.0f, 0}), 0.5f * velocityToneWeight (tuning, 1.0f, 52));
    // A full-loudness note before the curve reaches the ceiling exactly.
    EXPECT_EQ (velocityFor (127.0f, 52, tuning, {0.5f, 1.0f, 0}),
               (int) std::floor (velocityCeiling (52, tuning, {0.5f, 1.0f, 0}) * 127.0f + 0.5f));
}

TEST_F (FrameToMidiTest, AllocatesNothingOnceTheBufferHasRoom)
{
    for (int i = 0; i < NoteTracker::maxNotes; ++i)
        frame->notes.notes.push_back (makeNote (40 + i, 1, 90.0f, 0.3f));
    frame->notes.endedPitches.push_back (30);
    out.ensureSize (2048);
    // A first run outside the count, with the same input, lets any storage grow to its needed
    // size; clearing a MidiBuffer keeps its memory.
    frameToMidi (*frame, out, tuning, 0.7f, 0.3f, -1, 1);
    out.clear();

    korvane::test::AllocationCounter counter;
    frameToMidi (*frame, out, tuning, 0.7f, 0.3f, -1, 1);
    EXPECT_EQ (counter.getCount(), 0u);
    // One note-off, a note-on for each note and the sysex message, which shows the counted run did
    // the full work.
    EXPECT_EQ (out.getNumEvents(), 1 + NoteTracker::maxNotes + 1);
}
} // namespace
