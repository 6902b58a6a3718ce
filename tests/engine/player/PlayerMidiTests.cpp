/*
 * Feeds hand-built messages to a MIDI shaper, a MIDI filter, a five-note sequence detector and a
 * gain ramp, four units that the tests run independently of one another. MIDI results are compared
 * as raw byte strings, so content and order count, while sample positions matter only where a test
 * reads them or where they decide the order. Shaper tests queue messages in a ShaperRun and then
 * take the result; the shaper lives as long as the run, so a pedal pressed in one take is still
 * down in the next. Sequence detectors report completion through an atomic flag that the test
 * owns.
 */
#include "engine/player/PlayerMidiFilter.h"
#include "engine/player/PlayerMidiShaper.h"
#include "engine/player/WebPageSequence.h"
#include "engine/processors/GainRamp.h"
#include "engine/processors/PassedOnWheel.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using juce::MidiMessage;

/** The messages of a buffer as byte strings, in buffer order. */
std::vector<std::vector<juce::uint8>> bytesOf (const juce::MidiBuffer& buffer)
{
    std::vector<std::vector<juce::uint8>> result;
    // Each event points into the buffer's own storage, so its bytes are copied; the result stays
    // usable after take has cleared the buffer.
    for (const auto event : buffer)
        result.emplace_back (event.data, event.data + event.numBytes);
    return result;
}

// MidiMessage has no equality operator, so the raw bytes stand in for it, which also leaves the
// timestamp out of the comparison.
std::vector<juce::uint8> bytesOf (const MidiMessage& m)
{
    return {m.getRawData(), m.getRawData() + m.getRawDataSize()};
}

/** Runs messages one by one through a shaper and collects what comes out. */
struct ShaperRun
{
    PlayerMidiShaper shaper;
    // Handed to the shaper at each take, so a test must set it before taking, not before sending.
    PlayerMidiShaper::Settings settings;
    juce::MidiBuffer in, out;

    /** Queues a message for the next take, which hands them all to the shaper as one block does. */
    ShaperRun& send (const MidiMessage& m)
    {
        // MidiBuffer keeps events of equal position in the order they were added, so the order of
        // the sends is the order the shaper sees.
        in.addEvent (m, 0);
        return *this;
    }

    std::vector<std::vector<juce::uint8>> take()
    {
        shaper.handleAll (in, out, settings);
        auto result = bytesOf (out);
        // Both buffers are emptied but the shaper is kept, so the next result holds only that
        // take's output while held notes and pedal state carry on.
        in.clear();
        out.clear();
        return result;
    }
};

// Controller 64 is the sustain pedal in the MIDI standard. 127 and 0 lie well to either side of
// 31, the highest value that counts as a release.
const auto pedalDown = MidiMessage::controllerEvent (1, 64, 127);
const auto pedalUp = MidiMessage::controllerEvent (1, 64, 0);
// The cast selects the juce::uint8 overload of noteOn; a plain int would be ambiguous between that
// and the float one.
const auto noteOn60 = MidiMessage::noteOn (1, 60, (juce::uint8) 100);
const auto noteOff60 = MidiMessage::noteOff (1, 60);

//==============================================================================
TEST (PlayerMidiShaper, ModeOneHoldsNoteOffsUntilThePedalIsReleasedOnce)
{
    ShaperRun run;
    run.settings.sustainMode = 1;
    // The note starts before the pedal goes down and ends while it is down, so its note-on passes
    // and its note-off is held. The pedal message itself does not come out.
    run.send (noteOn60).send (pedalDown).send (noteOff60);
    EXPECT_EQ (run.take(), (std::vector<std::vector<juce::uint8>>{bytesOf (noteOn60)}));
    EXPECT_EQ (run.shaper.getNumHeldNoteOffs(), 1);

    // A release is any value up to 31; the second release is swallowed and emits nothing.
    run.send (MidiMessage::controllerEvent (1, 64, 31));
    EXPECT_EQ (run.take(), (std::vector<std::vector<juce::uint8>>{bytesOf (noteOff60)}));
    run.send (pedalUp);
    EXPECT_TRUE (run.take().empty());
}

TEST (PlayerMidiShaper, ModeTwoDropsNewNotesWhileHeldAndReleasesWithAllNotesOff)
{
    ShaperRun run;
    run.settings.sustainMode = 2;
    // The pedal comes first here, so the note counts as new while held: neither its note-on nor
    // its note-off comes out.
    run.send (pedalDown).send (noteOn60).send (noteOff60);
    EXPECT_TRUE (run.take().empty());

    // The release is answered by one all-notes-off message, not by a replayed note-off.
    run.send (pedalUp);
    EXPECT_EQ (run.take(), (std::vector<std::vector<juce::uint8>>{bytesOf (MidiMessage::allNotesOff (1))}));
    EXPECT_EQ (run.shaper.getNumHeldNoteOffs(), 0);
}

TEST (PlayerMidiShaper, ModeThreePassesNotesAndSendsAllNotesOffOnRelease)
{
    ShaperRun run;
    run.settings.sustainMode = 3;
    // All four messages share one block. The note's pair passes at once although the pedal is
    // down, and only the release adds something, after the pair.
    run.send (pedalDown).send (noteOn60).send (noteOff60).send (pedalUp);
    EXPECT_EQ (run.take(), (std::vector<std::vector<juce::uint8>>{bytesOf (noteOn60), bytesOf (noteOff60),
                                                                  bytesOf (MidiMessage::allNotesOff (1))}));
}

TEST (PlayerMidiShaper, ModeZeroSwallowsThePedalAndPassesOtherControllers)
{
    // The settings stay at their defaults, so this also pins what those do: no note is shifted and
    // nothing is held back for the pedal.
    ShaperRun run;
    const auto modWheel = MidiMessage::controllerEvent (1, 1, 64);
    run.send (pedalDown).send (noteOff60).send (modWheel).send (pedalUp);
    EXPECT_EQ (run.take(), (std::vector<std::vector<juce::uint8>>{bytesOf (noteOff60), bytesOf (modWheel)}));
}

TEST (PlayerMidiShaper, PitchShiftWrapsWithAMathematicalModulo)
{
    struct Case
    {
        int note, shift, expected;
    };
    // 120 + 12 = 132 wraps to 4. 2 - 5 = -3 must become 125, where the % operator of C++ would
    // leave -3. 0 - 128 wraps to 0.
    for (const auto& c : {Case{120, 12, 4}, Case{2, -5, 125}, Case{60, 0, 60}, Case{0, -128, 0}})
    {
        ShaperRun run;
        run.settings.pitchShift = c.shift;
        run.send (MidiMessage::noteOn (1, c.note, (juce::uint8) 90))
            .send (MidiMessage::noteOn (1, c.note, (juce::uint8) 0));
        const auto out = run.take();
        ASSERT_EQ (out.size(), 2u);
        // Byte 0 of a note message holds the status and channel, byte 1 the note number.
        EXPECT_EQ (out[0][1], c.expected) << c.note << " " << c.shift;
        EXPECT_EQ (out[1][1], c.expected) << "a note-on with velocity 0 is shifted as a note-off";
    }
}

TEST (PlayerMidiShaper, RecognitionStoppedDropsNoteOnsOnly)
{
    ShaperRun run;
    run.settings.recognitionStopped = true;
    const auto wheel = MidiMessage::pitchWheel (1, 9000);
    const auto program = MidiMessage::programChange (1, 5);
    // Of the five messages only the note-on with velocity 100 is lost. The one with velocity 0 has
    // a note-on status but means note-off, and swallowing it would leave a note sounding.
    run.send (noteOn60)
        .send (noteOff60)
        .send (MidiMessage::noteOn (1, 61, (juce::uint8) 0))
        .send (wheel)
        .send (program);
    // The wheel comes last: it carries the mark of a wheel that no script made.
    EXPECT_EQ (run.take(), (std::vector<std::vector<juce::uint8>>{
                               bytesOf (noteOff60), bytesOf (MidiMessage::noteOn (1, 61, (juce::uint8) 0)),
                               bytesOf (program), bytesOf (wheel)}));
}

TEST (PlayerMidiShaper, HandleAllPassesLongMessagesUnchangedAtPositionZero)
{
    PlayerMidiShaper shaper;
    PlayerMidiShaper::Settings settings;
    settings.pitchShift = 1;
    // The payload contains 60, the same number as the note sent after it, so a pitch shift applied
    // to these bytes would show.
    const juce::uint8 sysex[] = {0xf0, 0x09, 0x50, 0x47, 0x47, 0x47, 0x46, 60, 1, 127, 3, 0xf7};
    juce::MidiBuffer in, out;
    // Positions 17 and 30 differ from 0 on purpose: the loop at the end expects both to be gone,
    // with the order kept.
    in.addEvent (sysex, (int) sizeof (sysex), 17);
    in.addEvent (noteOn60, 30);
    shaper.handleAll (in, out, settings);

    const auto result = bytesOf (out);
    ASSERT_EQ (result.size(), 2u);
    EXPECT_EQ (result[0], std::vector<juce::uint8> (std::begin (sysex), std::end (sysex)));
    EXPECT_EQ (result[1], bytesOf (MidiMessage::noteOn (1, 61, (juce::uint8) 100)));
    for (const auto event : out)
        EXPECT_EQ (event.samplePosition, 0);
}

//==============================================================================
TEST (PlayerMidiFilter, RemovesPassedOnWheelsProgramChangesAndNoteDataOnly)
{
    // Between 0xf0 and 0xf7 the first message has 10 bytes and the second 6. Their third to
    // seventh bytes are the same, so those alone cannot decide what is removed.
    const juce::uint8 noteData[] = {0xf0, 0x0a, 0x50, 0x47, 0x47, 0x47, 0x46, 1, 2, 3, 4, 0xf7};
    const juce::uint8 lookAlike[] = {0xf0, 0x05, 0x50, 0x47, 0x47, 0x47, 0x46, 0xf7};
    const auto wheel = MidiMessage::pitchWheel (1, 12000);
    // The sample position serves as a mark: the same wheel bytes are removed here and kept at
    // position 5.
    const int passedOn = PassedOnWheel::passedOnWheelPosition;

    struct Case
    {
        const char* what;
        std::vector<juce::uint8> bytes;
        int position;
        bool kept;
    };
    const std::vector<Case> cases = {
        {"the input's wheel, passed on", bytesOf (wheel), passedOn, false},
        {"a script's bend", bytesOf (wheel), 5, true},
        {"a controller at the wheel's mark", bytesOf (MidiMessage::controllerEvent (1, 7, 100)), passedOn, true},
        {"program change", bytesOf (MidiMessage::programChange (3, 7)), 5, false},
        {"note data with a payload of 10 bytes", {std::begin (noteData), std::end (noteData)}, 5, false},
        {"a 6-byte look-alike", {std::begin (lookAlike), std::end (lookAlike)}, 5, true},
        {"note-on", bytesOf (noteOn60), 5, true},
        {"controller", bytesOf (MidiMessage::controllerEvent (1, 7, 100)), 5, true},
        {"all notes off", bytesOf (MidiMessage::allNotesOff (1)), 5, true},
    };

    for (const auto& c : cases)
    {
        // Each case sits between two notes that must survive, so a filter that drops a neighbour
        // or stops early fails as well.
        juce::MidiBuffer in, out;
        in.addEvent (noteOff60, 0);
        in.addEvent (c.bytes.data(), (int) c.bytes.size(), c.position);
        in.addEvent (noteOn60, 9);
        filterPlayerMidi (in, out);

        auto expected = std::vector<std::vector<juce::uint8>>{bytesOf (noteOff60), bytesOf (noteOn60)};
        // A kept message at position 5 belongs between the notes at 0 and 9. One at the wheel's
        // mark is expected after both.
        if (c.kept)
            expected.insert (c.position == passedOn ? expected.end() : expected.begin() + 1, c.bytes);
        EXPECT_EQ (bytesOf (out), expected) << c.what;
    }
}

//==============================================================================
TEST (WebPageSequence, FiveNotesOverAnyCallsCompleteItOnceInARun)
{
    // The sequence sets this flag later, through what it was given here, so the flag must outlive
    // it.
    std::atomic<bool> opened{false};
    WebPageSequence sequence (opened);
    int completions = 0;
    // noteOn returns true only for the note that completes the sequence. Ten correct notes in two
    // rounds therefore add up to 1, not 2.
    for (int round = 0; round < 2; ++round)
        for (int note : WebPageSequence::notes)
            completions += sequence.noteOn (note) ? 1 : 0;
    EXPECT_EQ (completions, 1);
    EXPECT_TRUE (opened.load());

    // A second player of the same run shares the flag.
    WebPageSequence other (opened);
    for (int note : WebPageSequence::notes)
        EXPECT_FALSE (other.noteOn (note));
}

TEST (WebPageSequence, AWrongNoteResetsAndDoesNotCountAsTheFirst)
{
    std::atomic<bool> opened{false};
    WebPageSequence sequence (opened);
    for (int note : {61, 66, 70})
        EXPECT_FALSE (sequence.noteOn (note));
    EXPECT_EQ (sequence.getCount(), 3);

    // 61 breaks the sequence at its fourth place, and is not taken as its first note.
    EXPECT_FALSE (sequence.noteOn (61));
    EXPECT_EQ (sequence.getCount(), 0);
    // Had 61 counted as a first note, these four would finish the sequence and the last call would
    // return true.
    for (int note : {66, 70, 73, 78})
        EXPECT_FALSE (sequence.noteOn (note));

    bool completed = false;
    // The variable is overwritten by each call, so it ends with the answer to the last note.
    for (int note : WebPageSequence::notes)
        completed = sequence.noteOn (note);
    EXPECT_TRUE (completed);
}

//==============================================================================
TEST (GainRamp, ReachesItsTargetInFiftyEqualBlocksAndStartsFromSilence)
{
    // 0.5 over 50 blocks is 0.01 a call: the first call gives 0.01, the 25th 0.25 and the 50th
    // 0.5, each within rounding.
    GainRamp ramp (0.5f);
    std::vector<float> gains;
    for (int i = 0; i < 52; ++i)
        gains.push_back (ramp.next());
    EXPECT_NEAR (gains[0], 0.01f, 1e-6f);
    EXPECT_NEAR (gains[24], 0.25f, 1e-5f);
    EXPECT_NEAR (gains[49], 0.5f, 1e-5f);
    // Once the ramp is over the gain is the target itself, so the comparison can be exact.
    EXPECT_EQ (gains[50], 0.5f);
    EXPECT_EQ (gains[51], 0.5f);

    // From the gain in use, not from the old target; the same target again does not restart.
    ramp.setTarget (1.0f);
    for (int i = 0; i < 10; ++i)
        ramp.next();
    ramp.setTarget (1.0f);
    // Ten of the 50 blocks are used up; a restart would show 50 here.
    EXPECT_EQ (ramp.remaining, 40);
    ramp.setTarget (0.0f);
    // The gain is now about 0.5 + 10 * 0.01 = 0.6, so the new ramp to 0 falls by 0.6 / 50 = 0.012
    // in its first block.
    const float from = ramp.current;
    EXPECT_NEAR (ramp.next(), from - from / 50.0f, 1e-6f);

    // With a length of 0 blocks the very first call already gives the target.
    GainRamp jump (0.7f, 0);
    EXPECT_EQ (jump.next(), 0.7f);
}
} // namespace
