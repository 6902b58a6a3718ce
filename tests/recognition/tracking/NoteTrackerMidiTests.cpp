/*
 * Feeds small MIDI blocks to a NoteTracker and checks the state it exposes: the tracked notes, the
 * pitches that ended and the bend of each channel. Notes start through applyMidi or a direct
 * startNote. Each advanceFrame then counts a frame, writes the bent pitch to the note's ring and
 * updates its reference pitch and bent flag. Trackers are built inside the tests, so no state
 * passes from one test to another.
 */
#include "recognition/tracking/NoteTracker.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>
#include <juce_audio_basics/juce_audio_basics.h>

namespace
{

// Each event gets its own sample position, 0, 1, 2 and so on, so the block keeps the order of the
// list.
juce::MidiBuffer midi (std::initializer_list<juce::MidiMessage> messages)
{
    juce::MidiBuffer b;
    int pos = 0;
    for (const auto& m : messages)
        b.addEvent (m, pos++);
    return b;
}

// The payload must come without 0xF0 and 0xF7, because createSysExMessage adds both around it.
juce::MidiMessage noteData (std::vector<juce::uint8> payload)
{
    return juce::MidiMessage::createSysExMessage (payload.data(), (int) payload.size());
}

// Builds the ten bytes the tracker accepts as note data, with the pitch at index 6, the velocity
// at 8 and the brightness at 9. Callers keep these values within 0 to 127, the range of a SysEx
// data byte.
std::vector<juce::uint8> noteDataPayload (int pitch, int velocity, int brightness)
{
    return {0, 0x50, 0x47, 0x47, 0x47, 0x46, (juce::uint8) pitch, 1, (juce::uint8) velocity, (juce::uint8) brightness};
}

TEST (NoteTrackerMidi, NoteOnStartsAFrameZeroNoteThatAdvanceCounts)
{
    NoteTracker t;
    t.applyMidi (midi ({juce::MidiMessage::noteOn (2, 60, (juce::uint8) 90)}), true);
    ASSERT_EQ (t.notes.size(), 1u);
    const auto& n = t.notes[0];
    EXPECT_EQ (n.channel, 2);
    EXPECT_EQ (n.velocity, 90.0f);
    EXPECT_EQ (n.frames, 0);
    // A new note fills slots 1 to 16 with its pitch and leaves slot 0 at zero. pitchIndex names
    // the slot written last, so the next frame goes to slot 17.
    for (int i = 1; i <= 16; ++i)
        EXPECT_EQ (n.pitchRing[i], 60.0f);
    EXPECT_EQ (n.pitchRing[0], 0.0f);
    EXPECT_EQ (n.pitchIndex, 16);

    t.advanceFrame (5.8f);
    EXPECT_EQ (t.notes[0].frames, 1);
    EXPECT_EQ (t.notes[0].pitchIndex, 17);
    EXPECT_EQ (t.notes[0].pitchRing[17], 60.0f);
    EXPECT_TRUE (t.endedPitches.empty());
}

TEST (NoteTrackerMidi, RepeatedNoteOnRestartsOnlyOnTheSameChannel)
{
    NoteTracker t;
    t.applyMidi (midi ({juce::MidiMessage::noteOn (2, 60, (juce::uint8) 90)}), true);
    t.advanceFrame (5.8f);
    t.advanceFrame (5.8f);

    // Pitch 60 is already held by channel 2, so the same pitch from channel 3 neither restarts
    // that note nor adds a second one.
    t.applyMidi (midi ({juce::MidiMessage::noteOn (3, 60, (juce::uint8) 70)}), true);
    ASSERT_EQ (t.notes.size(), 1u);
    EXPECT_EQ (t.notes[0].frames, 2);
    EXPECT_EQ (t.notes[0].velocity, 90.0f);

    t.applyMidi (midi ({juce::MidiMessage::noteOn (2, 60, (juce::uint8) 70)}), true);
    ASSERT_EQ (t.notes.size(), 1u);
    // A restarted note counts from 1, while a note that was not tracked before starts at 0.
    EXPECT_EQ (t.notes[0].frames, 1);
    EXPECT_EQ (t.notes[0].velocity, 70.0f);
    EXPECT_TRUE (t.endedPitches.empty());
    t.advanceFrame (5.8f);
    EXPECT_EQ (t.notes[0].frames, 2);

    // Without restart a repeat changes nothing.
    t.applyMidi (midi ({juce::MidiMessage::noteOn (2, 60, (juce::uint8) 30)}), false);
    EXPECT_EQ (t.notes[0].velocity, 70.0f);
}

TEST (NoteTrackerMidi, NoteOffsAndZeroVelocityEndNotes)
{
    NoteTracker t;
    t.applyMidi (
        midi ({juce::MidiMessage::noteOn (1, 50, (juce::uint8) 90), juce::MidiMessage::noteOn (1, 55, (juce::uint8) 90),
               juce::MidiMessage::noteOn (1, 59, (juce::uint8) 90)}),
        true);
    // Two of these four events end a note: the zero velocity for 55 and the note-off for 50. Pitch
    // 70 is not tracked, and 59 belongs to channel 1, not 4. The ended pitches are listed in event
    // order, so 55 comes before 50.
    t.applyMidi (midi ({juce::MidiMessage::noteOn (1, 55, (juce::uint8) 0), juce::MidiMessage::noteOff (1, 50),
                        juce::MidiMessage::noteOff (1, 70), juce::MidiMessage::noteOff (4, 59)}),
                 true);
    ASSERT_EQ (t.notes.size(), 1u);
    EXPECT_EQ (t.notes[0].pitch, 59);
    ASSERT_EQ (t.endedPitches.size(), 2u);
    EXPECT_EQ (t.endedPitches[0], 55);
    EXPECT_EQ (t.endedPitches[1], 50);

    EXPECT_TRUE (t.endNote (0, 59)); // channel 0 matches any channel
    EXPECT_FALSE (t.endNote (0, 59));
}

TEST (NoteTrackerMidi, ANinthNoteIsRefused)
{
    NoteTracker t;
    // Pitches 40 to 47 fill the eight places, and the ninth start, pitch 48, returns false.
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ (t.startNote (1, 40 + i, 100), i < 8);
    EXPECT_FALSE (t.startNote (5, 40, 100)); // already tracked on another channel
}

TEST (NoteTrackerMidi, PitchWheelSetsTheBendOfChannelsWithNotes)
{
    NoteTracker t;
    t.applyMidi (midi ({juce::MidiMessage::noteOn (2, 64, (juce::uint8) 90)}), true);
    t.applyMidi (midi ({juce::MidiMessage::pitchWheel (2, 0), juce::MidiMessage::pitchWheel (5, 16383)}), true);
    EXPECT_EQ (t.channelBend[2], -12.0f);
    EXPECT_EQ (t.channelBend[5], 0.0f); // no note on channel 5

    t.applyMidi (midi ({juce::MidiMessage::pitchWheel (2, 16383)}), true);
    // The bend is in semitones, 12 each way around the wheel centre 8192. The top value gives
    // (16383 - 8192) / 8192 * 12 = 11.9985, so it never quite reaches 12.
    EXPECT_NEAR (t.channelBend[2], 11.9985f, 1e-4f);
    t.applyMidi (midi ({juce::MidiMessage::pitchWheel (2, 0)}), true);

    t.advanceFrame (5.8f);
    // The newest ring entry is the note's pitch plus its channel's bend: 64 - 12 = 52.
    EXPECT_EQ (t.notes[0].newestPitch(), 52.0f);
}

TEST (NoteTrackerMidi, BendsAreReadBeforeNotesOfTheSameBlock)
{
    NoteTracker t;
    // The wheel comes first in the block but the note is not tracked yet when bends are read.
    t.applyMidi (midi ({juce::MidiMessage::pitchWheel (1, 0), juce::MidiMessage::noteOn (1, 60, (juce::uint8) 90)}),
                 true);
    EXPECT_EQ (t.channelBend[1], 0.0f);
}

TEST (NoteTrackerMidi, NoteDataSetsLoudnessAndBrightness)
{
    NoteTracker t;
    t.applyMidi (midi ({juce::MidiMessage::noteOn (1, 60, (juce::uint8) 90)}), true);
    t.applyMidi (midi ({noteData (noteDataPayload (60, 127, 64))}), true);
    // Both values are divided by 127, so 127 gives 1 and 64 gives 0.5039.
    EXPECT_EQ (t.notes[0].loudness, 1.0f);
    EXPECT_NEAR (t.notes[0].brightness, 0.5039f, 1e-4f);

    for (int extra : {-1, 1}) // 9 and 11 payload bytes are not note data
    {
        // Velocity 0 makes a wrongly accepted message visible, because it would pull the loudness
        // down from 1.
        auto payload = noteDataPayload (60, 0, 0);
        if (extra < 0)
            payload.pop_back();
        else
            payload.push_back (0);
        t.applyMidi (midi ({noteData (payload)}), true);
        EXPECT_EQ (t.notes[0].loudness, 1.0f);
    }

    auto wrongTag = noteDataPayload (60, 0, 0);
    wrongTag[3] = 0x48;
    t.applyMidi (midi ({noteData (wrongTag)}), true);
    EXPECT_EQ (t.notes[0].loudness, 1.0f);
}

TEST (NoteTrackerMidi, BendDetectionAfterTheReferenceWindow)
{
    for (int pitch : {45, 64})
    {
        NoteTracker t;
        t.startNote (1, pitch, 100);
        // The counts noted in these tests fit 50 / period for R and 20 / period for B, rounded to
        // the nearest whole number. Here 50 / 5.8 = 8.6 gives 9, and 20 / 5.8 = 3.4 gives 3.
        const float period = 5.8f; // R = 9, B = 3
        for (int i = 0; i < 9; ++i)
            t.advanceFrame (period);
        EXPECT_FALSE (t.notes[0].bent);
        EXPECT_NEAR (t.notes[0].referencePitch, (float) pitch, 1e-5f);

        // The same half semitone held for B frames counts as a bend at pitch 64 but not at 45, so
        // the limit depends on the pitch.
        t.channelBend[1] = 0.5f;
        for (int i = 0; i < 3; ++i)
            t.advanceFrame (period);
        EXPECT_EQ (t.notes[0].bent, pitch == 64) << pitch;
        t.channelBend[1] = 0.0f;
        for (int i = 0; i < 5; ++i)
            t.advanceFrame (period);
        EXPECT_EQ (t.notes[0].bent, pitch == 64) << "bent is never cleared";
    }
}

TEST (NoteTrackerMidi, ShortPeriodsReadOnlyTheRing)
{
    NoteTracker t;
    t.startNote (1, 64, 100);
    for (int i = 0; i < 60; ++i)
        t.advanceFrame (0.5f); // R = 100, B = 40: more than the ring holds
    EXPECT_EQ (t.notes[0].referencePitch, 64.0f);
    EXPECT_FALSE (t.notes[0].bent);
}

TEST (NoteTrackerMidi, LongBlocksKeepTheReferencePitch)
{
    NoteTracker t;
    t.applyMidi (midi ({juce::MidiMessage::noteOn (1, 64, (juce::uint8) 90)}), true);
    // With both windows empty the reference must still be the note's own pitch, not zero or an
    // undefined value.
    t.advanceFrame (150.0f); // R = 0 and B = 0
    EXPECT_EQ (t.notes[0].referencePitch, 64.0f);
    EXPECT_FALSE (t.notes[0].bent);
}

TEST (NoteTrackerMidi, ApplyAndAdvanceDoNotAllocate)
{
    NoteTracker t;
    auto block = midi ({juce::MidiMessage::noteOn (1, 60, (juce::uint8) 90), juce::MidiMessage::pitchWheel (1, 9000),
                        noteData (noteDataPayload (60, 100, 30)), juce::MidiMessage::noteOff (1, 60)});
    // This first pass runs before the counter exists, so storage that grows on first use is not
    // counted. The block is built earlier for the same reason, as filling a MidiBuffer allocates.
    t.applyMidi (block, true);
    korvane::test::AllocationCounter counter;
    t.applyMidi (block, true);
    t.advanceFrame (5.8f);
    EXPECT_EQ (counter.getCount(), 0u);
}

} // namespace
