/*
 * Runs scripted MIDI machines block by block and compares the exact MIDI bytes that leave with the
 * bytes expected. A test saves a script in the fixture's folder through make(), feeds it input
 * through block() or processMidi(), then checks the events, the printed lines, the controls or the
 * saved state. The fixture holds one machine at a time, and its sounding notes, frame counts and
 * clock carry over from one block to the next, so the order of the calls in a test is part of what
 * it expects. The state tests add helpers that build the saved byte layout by hand, independently
 * of the code that writes it. Time limits are measured on the running thread's own clock, and
 * allocation counts leave out what Lua itself allocates.
 */
#include "support/MeasuredTimes.h"
#include "support/engine/BuiltInScripts.h"
#include "support/engine/ScriptFixture.h"

#include "engine/plugins/scripting/LuaMidiProcessor.h"
#include "engine/plugins/scripting/MidiMachinePluginInstance.h"
#include "engine/plugins/scripting/ScriptExceptionPool.h"
#include "support/AllocationCounter.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <initializer_list>
#include <thread>

namespace
{
using korvane::test::ScriptFixture;
using Events = std::vector<std::vector<int>>;
using Event = std::vector<int>;

/** A MIDI Machine made from a script text in the fixture's folder, run block by block. */
class MidiMachineTest : public ScriptFixture
{
protected:
    // Drops this reference before the base class cleans up. Left alone, the member would be
    // destroyed only with the test object, after the fixture's own TearDown has run.
    void TearDown() override
    {
        machine = nullptr;
        ScriptFixture::TearDown();
    }

    /** Makes the machine from the script text, saved as relativePath; returns the load error. */
    juce::String make (const juce::String& text, const juce::String& relativePath = "Test.lua")
    {
        juce::String error;
        // The folder goes in beside the file because the machine derives its relative name from
        // it: Helpers/Chords.lua in this folder becomes Helpers/Chords.
        machine = LuaMidiProcessor::create (write (relativePath, text), folder, error);
        // A script that fails to load still gives a machine, one that passes MIDI on, so null is a
        // failure even when there is an error text. EXPECT does not end the test; the caller still
        // gets the error to compare.
        EXPECT_NE (machine, nullptr);
        return error;
    }

    // Gives the messages positions 0, 7, 14 and so on in list order. Since the expected events are
    // all at position 0, the spread also shows that a machine moves what it sends to the start of
    // the block.
    static juce::MidiBuffer midi (std::initializer_list<juce::MidiMessage> messages)
    {
        juce::MidiBuffer buffer;
        int position = 0;
        for (const auto& m : messages)
            buffer.addEvent (m, position++ * 7); // positions do not matter to a machine
        return buffer;
    }

    // Runs one block and returns each event that left as {position, byte, byte, ...}. The output
    // buffer is new on each call, but the machine is not: an empty block still moves its clock on
    // by blockMs and ages the sounding notes by one frame. Needs a machine from make().
    Events block (const juce::MidiBuffer& in = {}, float blockMs = 5.0f)
    {
        juce::MidiBuffer out;
        machine->processMidi (in, out, blockMs);
        return events (out);
    }

    // Reading takes the lines away: a second call straight after returns none. Tests use this to
    // show that a message is printed once and not repeated by later blocks.
    std::vector<juce::String> printedLines() { return printedBy (*machine); }

    /** Runs blocks of the two inputs by turns, warmUpBlocks first; returns how many allocations the
        countedBlocks after them made beyond the script's own values (Lua's allocator). */
    long long allocationsBeyondLuasOwn (const juce::MidiBuffer& first, const juce::MidiBuffer& second, int warmUpBlocks,
                                        int countedBlocks)
    {
        juce::MidiBuffer out;
        // Room is reserved before counting, so that growth of the test's own buffer is not charged
        // to the machine.
        out.ensureSize (LuaMidiProcessor::outputBufferBytes);
        const auto run = [&] (int blocks)
        {
            // The turn starts again with the first input in each run. An even number of warm-up
            // blocks therefore ends the last note-on with its note-off before the counted blocks
            // begin with a new note-on.
            for (int i = 0; i < blocks; ++i)
            {
                // Clearing empties the buffer but keeps its storage, so the reserve made above
                // lasts through all blocks.
                out.clear();
                machine->processMidi (i % 2 == 0 ? first : second, out, 5.0f);
            }
        };

        // The first blocks may allocate things that are then kept and used again; only what
        // repeats block after block is of interest, so these run before the counter exists.
        run (warmUpBlocks);
        const auto luaBefore = machine->getScript().getLuaAllocationCount();
        std::size_t allocations = 0;
        {
            // The counter lives only in this scope and is read inside it, so that nothing but the
            // counted blocks comes between its start and its reading.
            korvane::test::AllocationCounter counter;
            run (countedBlocks);
            allocations = counter.getCount();
        }
        // Lua's count is a running total, hence the difference. It is subtracted only where the
        // counter sees malloc: elsewhere Lua's allocations are not in the counter's number, and
        // taking them off would make the result too low, even negative.
        const auto luaAllocations = machine->getScript().getLuaAllocationCount() - luaBefore;
        return (long long) allocations -
               (long long) (korvane::test::allocationCounterSeesMalloc() ? luaAllocations : 0);
    }

    /** The note-data message of notes given as {pitch, frames, velocity, brightness byte}, at position 0. */
    static Event noteData (std::initializer_list<std::array<int, 4>> notes)
    {
        // The third value is the length of what lies between it and the closing 0xf7: five fixed
        // bytes and four for each note. One note gives 4 x 1 + 5 = 9, two notes give 13. The notes
        // must be listed in the order in which the machine reports them.
        Event e{0, 0xf0, 4 * (int) notes.size() + 5, 0x50, 0x47, 0x47, 0x47, 0x46};
        for (const auto& n : notes)
            e.insert (e.end(), n.begin(), n.end());
        e.push_back (0xf7);
        return e;
    }

    // The same layout as an input message for one note, with 0 in the place of the length and a
    // frame count of 1. System-exclusive data is 7-bit, so the arguments have to lie between 0 and
    // 127.
    static juce::MidiMessage noteDataMessage (int pitch, int velocity, int brightness)
    {
        const juce::uint8 payload[] = {
            0, 0x50, 0x47, 0x47, 0x47, 0x46, (juce::uint8) pitch, 1, (juce::uint8) velocity, (juce::uint8) brightness};
        // JUCE adds the enclosing 0xf0 and 0xf7 itself, which is why the payload has neither.
        return juce::MidiMessage::createSysExMessage (payload, (int) sizeof (payload));
    }

    // A bend as it leaves: the status holds the channel counted from 0, then come the low and the
    // high 7 bits of the value. wheel (2, 8875) is {0, 0xe1, 43, 69}, since 69 x 128 + 43 = 8875;
    // the centre, 8192, has the data bytes 0 and 64.
    static Event wheel (int channel, int value) { return {0, 0xe0 + channel - 1, value & 127, value >> 7}; }

    // Null until make() has run. A further make() in the same test puts a new machine here, with
    // no notes sounding and its clock at the start.
    LuaMidiProcessor::Ptr machine;
};

//==============================================================================
TEST_F (MidiMachineTest, ANoteSentInOnNoteLeavesAtPositionZero)
{
    // The callback ignores what it is given, so 60 at velocity 100 can only be the script's own
    // note; the default handling would have sent 64 at 90. The note data that follows reports the
    // note in its first frame.
    ASSERT_EQ (make ("function OnNote (c, p, v) Note (1, 60, 100) end"), "");
    EXPECT_EQ (block (midi ({juce::MidiMessage::noteOn (1, 64, (juce::uint8) 90)})),
               (Events{{0, 0x90, 60, 100}, noteData ({{60, 1, 100, 0}})}));
}

TEST_F (MidiMachineTest, APassedNoteKeepsPitchVelocityAndChannelAndStartsOnce)
{
    // The incoming note data also carries velocity 127, but the note keeps the 90 of its note-on:
    // brightness 64 is the one value taken over. Channel 3 shows as the low digit 2 of the status
    // bytes 0x92 and 0x82.
    ASSERT_EQ (make ("-- no callbacks: the default handling passes everything on"), "");

    // The player's note-data message gives the tracked note its brightness.
    EXPECT_EQ (block (midi ({juce::MidiMessage::noteOn (3, 60, (juce::uint8) 90), noteDataMessage (60, 127, 64)})),
               (Events{{0, 0x92, 60, 90}, noteData ({{60, 1, 90, 64}})}));
    // Nothing arrives in this block, so there is no second note-on; the sounding note is reported
    // again with its frame count gone from 1 to 2.
    EXPECT_EQ (block(), (Events{noteData ({{60, 2, 90, 64}})}));
    // The block in which the last note ends has no note data, because no note is left to report.
    // The block after it is empty altogether.
    EXPECT_EQ (block (midi ({juce::MidiMessage::noteOff (3, 60)})), (Events{{0, 0x82, 60, 0}}));
    EXPECT_TRUE (block().empty());
}

TEST_F (MidiMachineTest, ANoteOnAndItsNoteOffInOneBlockLeaveOnlyTheNoteOff)
{
    // A note that begins and ends inside one block has no block left to sound in, so neither its
    // note-on nor note data leaves. The note-off still does, on channel 5 (0x84), which ends the
    // pitch for a receiver that may hold it.
    ASSERT_EQ (make (""), "");
    EXPECT_EQ (
        block (midi ({juce::MidiMessage::noteOn (5, 60, (juce::uint8) 100), juce::MidiMessage::noteOff (5, 60)})),
        (Events{{0, 0x84, 60, 0}}));
}

TEST_F (MidiMachineTest, ControllersAndBendsFollowTheNotes)
{
    // The input has the controller and the bend before the note, the output has them after the
    // note and its note data. The program change is not passed on, and the lowest bend, 0, is
    // expected to leave as 1.
    ASSERT_EQ (make (""), "");
    EXPECT_EQ (
        block (midi ({juce::MidiMessage::controllerEvent (2, 7, 64), juce::MidiMessage::pitchWheel (2, 0),
                      juce::MidiMessage::noteOn (2, 60, (juce::uint8) 100), juce::MidiMessage::programChange (2, 5)})),
        (Events{{0, 0x91, 60, 100}, noteData ({{60, 1, 100, 0}}), {0, 0xb1, 7, 64}, wheel (2, 1)}));
}

TEST_F (MidiMachineTest, DelayedNotesLeaveWithTheFirstBlockAtOrAfterTheirTimeOnTheMachinesClock)
{
    // The fourth argument of Note is a delay in milliseconds. The clock stands at 10 ms after the
    // first block, so the copy an octave higher is due at 10 + 20 = 30 ms.
    ASSERT_EQ (make ("function OnNote (c, p, v) Note (c, p, v) Note (c, p + 12, v, 20) end"), "");

    // Blocks of 10 ms: the note at 10 ms is due again at 30 ms, the machine's third block.
    EXPECT_EQ (block (midi ({juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100)}), 10.0f),
               (Events{{0, 0x90, 60, 100}, noteData ({{60, 1, 100, 0}})}));
    EXPECT_EQ (block ({}, 10.0f), (Events{noteData ({{60, 2, 100, 0}})}));
    // The delayed note starts at its own first frame beside the other's third: frames count from
    // the block in which a note leaves, not from the call that asked for it.
    EXPECT_EQ (block ({}, 10.0f), (Events{{0, 0x90, 72, 100}, noteData ({{60, 3, 100, 0}, {72, 1, 100, 0}})}));
}

TEST_F (MidiMachineTest, EveryDelayedNoteLeavesAlsoWhenItRepeatsASoundingNote)
{
    // Three notes, each sent at once and delayed, in blocks of 5.8 ms.
    const struct
    {
        // The delay as Lua source text, pasted into the script as the fourth argument of the
        // second Note call.
        const char* delay;
        // Totals over the three pitches played: 3 is one start for each of 60, 64 and 67, and 6 is
        // two.
        int noteOns, noteOffs;
    } cases[] = {
        {"-1", 3, 3}, // due in the block of the note-on: the two starts are one
        {"0", 6, 6},  // the time rounds up to a due time in the next block: the sounding note starts again
        {"12", 6, 6},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.delay);
        // OnNote also runs for a note-off, with velocity 0, so this script sends each ending twice
        // as well: at once and after the delay.
        ASSERT_EQ (make (juce::String ("function OnNote (c, p, v) Note (c, p, v) Note (c, p, v, ") + c.delay + ") end"),
                   "");

        std::vector<std::pair<int, int>> noteOns, noteOffs; // pitch and the block it left in
        const auto run = [&] (int blockIndex, const juce::MidiBuffer& in)
        {
            // Size 4 means a position and three bytes, which leaves out the longer note-data
            // messages. The mask removes the channel from the status, so 0x90 to 0x9f all count as
            // note-ons.
            for (const auto& e : block (in, 5.8f))
                if (e.size() == 4 && (e[1] & 0xf0) == 0x90)
                    noteOns.emplace_back (e[2], blockIndex);
                else if (e.size() == 4 && (e[1] & 0xf0) == 0x80)
                    noteOffs.emplace_back (e[2], blockIndex);
        };

        // Counts on over all three pitches, ten blocks for each, so that the block numbers in the
        // two lists share one time line.
        int blockIndex = 0;
        for (const int pitch : {60, 64, 67})
        {
            run (blockIndex++, midi ({juce::MidiMessage::noteOn (1, pitch, (juce::uint8) 100)}));
            // Four empty blocks last 23.2 ms, more than the longest delay of 12 ms. The delayed
            // start has left before the note-off arrives, and the delayed ending before the next
            // pitch begins.
            for (int i = 0; i < 4; ++i)
                run (blockIndex++, {});
            run (blockIndex++, midi ({juce::MidiMessage::noteOff (1, pitch)}));
            for (int i = 0; i < 4; ++i)
                run (blockIndex++, {});
        }

        EXPECT_EQ ((int) noteOns.size(), c.noteOns);
        EXPECT_EQ ((int) noteOffs.size(), c.noteOffs);
        // Each note sounds from its first note-on to its last note-off, and no note-off comes before
        // the note-on it ends.
        for (const int pitch : {60, 64, 67})
        {
            // Replays one pitch as steps of +1 and -1 in time order. The running sum has to stay
            // at 0 or 1: 2 would be a second start without an ending between, and -1 an ending
            // before its start.
            int sounding = 0;
            // The key is twice the block number, plus 1 for a note-on, so that in one block the
            // note-off sorts first. A sounding note started again in block 1 gives the keys 2
            // (off) and 3 (on), and the sum goes 1, 0, 1.
            std::vector<std::pair<int, int>> all;
            for (const auto& on : noteOns)
                if (on.first == pitch)
                    all.emplace_back (on.second * 2 + 1, +1);
            for (const auto& off : noteOffs)
                if (off.first == pitch)
                    all.emplace_back (off.second * 2, -1);
            std::sort (all.begin(), all.end());
            for (const auto& step : all)
            {
                sounding += step.second;
                EXPECT_TRUE (sounding == 0 || sounding == 1) << pitch;
            }
            // A sum left at 1 would be a note that hangs after the last block.
            EXPECT_EQ (sounding, 0) << pitch;
        }
    }
}

//==============================================================================
const char* const controlsScript = R"lua(
Knob ("early")
level = 2
mode = 2.4
scala = ""

function OnStart (info)
    info.description = "Moves every note up by the level"
    info.link = "https://brevanta.example/test"
    Knob ("level", 0, 0, 10, 0.5)
    List ("mode", 1, "Major", "Minor")
    Text (0, "Hello")
    File ("scala", 3)
end

function OnNote (c, p, v)
    Knob ("late")
    Note (c, p + level, v)
end
)lua";

TEST_F (MidiMachineTest, TheControlsDeclaredInOnStartAreTheParameters)
{
    // The globals set at the top of the script are the starting values: level shows as 2, and
    // mode, 2.4, rounds to the second item, Minor. The Knob call at the top level, outside
    // OnStart, makes no control, and neither does the one in OnNote.
    ASSERT_EQ (make (controlsScript), "");
    EXPECT_EQ (machine->getDescription(), "Moves every note up by the level");
    EXPECT_EQ (machine->getLink(), "https://brevanta.example/test");

    // The order is that of the declarations in OnStart, and an index into it is how the other
    // parameter calls name a control. A text control has no global, so it is listed by the text it
    // shows.
    juce::StringArray names;
    machine->getParameterNames (names);
    EXPECT_EQ (names, juce::StringArray ("level", "mode", "Hello", "scala"));

    // Knobs and lists are type 0, texts 1 and files 2. A list of two items runs from 1 to 2 in
    // steps of 1. An index past the end answers with zeros and an empty text instead of failing.
    const struct
    {
        int type;
        double min, max, step;
        juce::String text;
    } expected[] = {
        {0, 0.0, 10.0, 0.5, "2"}, {0, 1.0, 2.0, 1.0, "Minor"}, {1, 0.0, 0.0, 0.0, "Hello"},
        {2, 0.0, 0.0, 0.0, ""},   {0, 0.0, 0.0, 0.0, ""}, // past the last control
    };
    for (int i = 0; i < (int) std::size (expected); ++i)
    {
        const auto& e = expected[i];
        // Starting at -1 shows that the call writes all three values, also where the right answer
        // is 0.
        double min = -1, max = -1, step = -1;
        machine->getParameterRange (i, min, max, step);
        EXPECT_EQ (machine->getParameterType (i), e.type) << i;
        EXPECT_EQ (min, e.min) << i;
        EXPECT_EQ (max, e.max) << i;
        EXPECT_EQ (step, e.step) << i;
        EXPECT_EQ (machine->getParameterText (i), e.text) << i;
        EXPECT_EQ (machine->getParameterLabel (i), "");
    }
    // Four controls take the indices 0 to 3, so 4 is the first index past the end.
    EXPECT_EQ (machine->getParameterName (4), "");
    EXPECT_EQ (machine->getParameterValue (4), 0.0);

    // Groups 0, 1 and 3: the editor, which stops at the first missing group, shows two sections.
    const std::pair<int, std::vector<int>> groups[] = {{0, {0, 2}}, {1, {1}}, {2, {}}, {3, {3}}};
    // The group is the number after a control's name, or the first argument of Text. Knob and Text
    // give 0, List gives 1 and File gives 3, so group 0 holds the indices 0 and 2. A group without
    // controls returns false and leaves the list empty.
    for (const auto& [group, indices] : groups)
    {
        std::vector<int> out;
        EXPECT_EQ (machine->getParameterGroup (group, out), ! indices.empty()) << group;
        EXPECT_EQ (out, indices) << group;
    }

    // A list shows the item its global selects, counted from 1 and rounded; other numbers as numbers.
    machine->setParameterValue (1, 1.4);
    EXPECT_EQ (machine->getParameterText (1), "Major");
    // There is no third item, and the value is not pulled back to the range's upper end of 2, so
    // the text falls back to the number itself.
    machine->setParameterValue (1, 3.0);
    EXPECT_EQ (machine->getParameterText (1), juce::String (3.0));
}

TEST_F (MidiMachineTest, AControlChangedOnTheMessageThreadReachesTheScript)
{
    // The level starts at 2 and is set to 5 before the block, so the note must leave at 60 + 5 =
    // 65; 62 would mean that the script still saw the old value.
    ASSERT_EQ (make (controlsScript), "");
    machine->setParameterValue (0, 5.0);
    EXPECT_EQ (machine->getParameterValue (0), 5.0);
    EXPECT_EQ (machine->getParameterText (0), "5");
    EXPECT_EQ (block (midi ({juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100)})),
               (Events{{0, 0x90, 65, 100}, noteData ({{65, 1, 100, 0}})}));

    // Controls are declared only while the machine is made.
    EXPECT_EQ (machine->getNumWidgets(), 4);
    // The Knob call that OnNote has just made is passed over silently: it adds no fifth control
    // and is not reported as an error.
    EXPECT_TRUE (printedLines().empty());
}

TEST_F (MidiMachineTest, DescribesItsScript)
{
    ASSERT_EQ (make ("function OnStart () Knob ('x') end", "Helpers/Chords.lua"), "");
    EXPECT_EQ (machine->getName(), "Chords");
    EXPECT_EQ (machine->getDisplayName(), "Chords");
    EXPECT_EQ (machine->getRelativeName(), "Helpers/Chords");
    // Asks through a base class pointer, so the answer is the one that code knowing nothing of
    // machines would get.
    const VSTHostProcessor::Ptr inASlot = machine;
    EXPECT_EQ (inASlot->getInstanceKind(), VSTHostProcessor::builtInInstrumentKind);
    EXPECT_EQ (machine->getNumPrograms(), 1);
    juce::StringArray programs;
    machine->getProgramNames (programs);
    EXPECT_EQ (programs, juce::StringArray ("defaultprogram"));

    juce::PluginDescription d;
    // Apart from the names and the file path these values are constants. The modification time is
    // one of them: the script was written moments ago, so its own time could not match.
    machine->getInstance().fillInPluginDescription (d);
    EXPECT_EQ (d.name, "Chords");
    EXPECT_EQ (d.descriptiveName, "Chords");
    EXPECT_EQ (d.pluginFormatName, "MidiMachine");
    EXPECT_EQ (d.category, "MidiMachine");
    EXPECT_EQ (d.manufacturerName, "Brevanta");
    EXPECT_EQ (d.version, "1.0");
    EXPECT_EQ (d.fileOrIdentifier, folder.getChildFile ("Helpers/Chords.lua").getFullPathName());
    EXPECT_EQ (d.lastFileModTime, juce::Time (2015, 1, 1, 1, 1, 0, 0, true));
    EXPECT_EQ (d.lastFileModTime.getMonth(), 1); // February
    EXPECT_EQ (d.uniqueId, 0);
    EXPECT_FALSE (d.isInstrument);
    EXPECT_EQ (d.numInputChannels, 0);
    EXPECT_EQ (d.numOutputChannels, 0);
    EXPECT_FALSE (d.hasSharedContainer);
}

TEST_F (MidiMachineTest, ThePluginInstanceIsAnInertMidiProcessor)
{
    // No file is written in this test: the instance takes its name from the path alone and does
    // not need the script to exist.
    MidiMachinePluginInstance instance (folder.getChildFile ("Arpeggiator.lua"));
    EXPECT_EQ (instance.getName(), "Arpeggiator");
    EXPECT_EQ (instance.getTotalNumInputChannels(), 0);
    EXPECT_EQ (instance.getTotalNumOutputChannels(), 0);
    EXPECT_TRUE (instance.acceptsMidi());
    EXPECT_TRUE (instance.producesMidi());
    EXPECT_TRUE (instance.silenceInProducesSilenceOut());
    EXPECT_FALSE (instance.hasEditor());
    EXPECT_EQ (instance.createEditor(), nullptr);
    EXPECT_EQ (instance.getNumPrograms(), 1);
    EXPECT_EQ (instance.getProgramName (0), "defaultprogram");
    // JUCE marks these index-based parameter calls as deprecated. The warning is silenced just
    // around them, so other uses in the test would still be reported.
    JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdeprecated-declarations")
    EXPECT_EQ (instance.getNumParameters(), 0);
    // The instance has no parameters, so any index is out of range. The name is then the index as
    // text and the parameter's text is "0"; neither call may fail.
    EXPECT_EQ (instance.getParameterName (3), "3");
    EXPECT_EQ (instance.getParameterText (3), "0");
    EXPECT_EQ (instance.getInputChannelName (2), "2");
    JUCE_END_IGNORE_WARNINGS_GCC_LIKE

    juce::MemoryBlock state;
    instance.getStateInformation (state);
    EXPECT_EQ (state.getSize(), 0u);

    juce::AudioBuffer<float> audio (2, 16);
    audio.clear();
    // One marked sample is enough to tell: it would change if processBlock cleared, scaled or
    // filled the audio.
    audio.setSample (0, 3, 0.5f);
    auto midiIn = midi ({juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100)});
    // Both the audio and the MIDI must come through untouched, since the script's work is done by
    // processMidi on the machine and not here.
    instance.processBlock (audio, midiIn);
    EXPECT_EQ (audio.getSample (0, 3), 0.5f);
    EXPECT_EQ (midiIn.getNumEvents(), 1);
}

TEST_F (MidiMachineTest, OnlyLuaFilesAreMachines)
{
    juce::String error;
    EXPECT_EQ (LuaMidiProcessor::create (write ("Notes.txt", "function OnNote () end"), folder, error), nullptr);
    // A file that is no machine gives null without an error text, unlike a missing script, which
    // gives a machine and an error. A caller therefore has to check the pointer as well as the
    // text.
    EXPECT_TRUE (error.isEmpty()) << error;

    // Filled beforehand, because an empty string could not show whether create leaves the caller's
    // text alone or clears it.
    error = "kept";
    // The last extension decides: Notes.lua.txt is a text file although .lua is part of its name.
    EXPECT_EQ (LuaMidiProcessor::create (write ("Notes.lua.txt", "function OnNote () end"), folder, error), nullptr);
    EXPECT_EQ (error, "kept");
}

TEST_F (MidiMachineTest, AMissingScriptFileIsAnError)
{
    const auto missing = folder.getChildFile ("Gone.lua");
    juce::String error;
    // Calls create directly, because make() would write the file first and so could not leave it
    // missing.
    machine = LuaMidiProcessor::create (missing, folder, error);
    ASSERT_NE (machine, nullptr);
    EXPECT_EQ (error, "The MIDI Machine script " + missing.getFullPathName() + " does not exist");
}

TEST_F (MidiMachineTest, AScriptThatFailsToLoadStillPassesNotesOn)
{
    // The closing end of the function is left out on purpose. The message comes from Lua's parser
    // with a location around it, so only its fixed part is compared. OnNote was never defined,
    // hence the note leaves at 60 and not at 61.
    const auto error = make ("function OnNote (c, p, v) Note (c, p + 1, v)");
    EXPECT_TRUE (error.contains ("'end' expected")) << error;
    EXPECT_EQ (block (midi ({juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100)})),
               (Events{{0, 0x90, 60, 100}, noteData ({{60, 1, 100, 0}})}));
}

TEST_F (MidiMachineTest, AScriptLoopingForeverInOnNoteIsStoppedAndTheMidiPassesOn)
{
    // The Note call is made before the loop begins, yet 67 must not leave: what a stopped call has
    // sent so far is thrown away, and the note that came in passes on in its place.
    ASSERT_EQ (make ("function OnNote (c, p, v) Note (c, p + 7, v) while true do end end"), "");

    const auto begin = std::chrono::steady_clock::now();
    EXPECT_EQ (block (midi ({juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100)})),
               (Events{{0, 0x90, 60, 100}, noteData ({{60, 1, 100, 0}})}));
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - begin;
    // A loose bound on wall-clock time, with room for a busy computer. The exact limit is checked
    // through the message below.
    EXPECT_LT (elapsed.count(), 2.0);

    // A machine's calls share a sixth of the block, far less than the instruction budget takes.
    const auto lines = printedLines();
    // The figures in the line come from the 5 ms that block() uses: 5 / 6 = 0.833 ms.
    ASSERT_EQ (lines.size(), 1u);
    EXPECT_EQ (lines[0], "Script stopped: OnNote went past its share of the audio block (0.833 ms of 5 ms). MIDI "
                         "now passes through unchanged.");
    // The note-on passed through unchanged, so its note-off must take the same way, or the note
    // would hang. The stop is not reported a second time.
    EXPECT_EQ (block (midi ({juce::MidiMessage::noteOff (1, 60)})), (Events{{0, 0x80, 60, 0}}));
    EXPECT_TRUE (printedLines().empty());
}

TEST_F (MidiMachineTest, WorkHiddenFromTheCountIsStoppedWithinAFewTimesTheTimeLimit)
{
    // A __len that answers 1 every other time; two distinct, equal strings of 6 MB.
    const juce::String millionNumbers = "t = {} for i = 1, 1000000 do t[i] = (i * 7919) % 1000003 end\n"
                                        "flip = false\n"
                                        "setmetatable (t, {__len = function (t) flip = not flip\n"
                                        "  if flip then return 1 end return rawlen (t) end})\n";
    // Lua does not intern strings of this length, so a == b cannot be settled by comparing
    // pointers: it has to go through all 6 MB. Looking up keys[b] meets the same comparison with
    // the stored key a.
    const juce::String twoLongStrings = "a = string.rep ('x', 6 * 1024 * 1024) b = string.rep ('x', 6 * 1024 * 1024)\n"
                                        "keys = {[a] = 1}\n";
    // Each of these does a great deal of work for a handful of Lua instructions, so a limit that
    // only counts instructions would act far too late. The last one works inside a coroutine,
    // which Lua runs as a thread of its own and which has to keep to the same limit.
    const juce::String scripts[] = {
        // The sort does the work of the length it is told, so the second sort is the one to stop.
        millionNumbers + "function OnNote () table.sort (t) table.sort (t) end",
        millionNumbers + "function OnNote () while true do table.insert (t, 1, 0) table.remove (t, 1) end end",
        twoLongStrings + "function OnNote () while true do local same = a == b end end",
        twoLongStrings + "function OnNote () while true do local less = a < b end end",
        twoLongStrings + "function OnNote () while true do local same = rawequal (a, b) end end",
        twoLongStrings + "function OnNote () while true do local found = keys[b] end end",
        twoLongStrings +
            "function OnNote () coroutine.wrap (function () while true do local s = a == b end end) () end",
    };

    for (const auto& script : scripts)
    {
        SCOPED_TRACE (script.toStdString());
        juce::String error;
        // Building a million numbers or 12 MB of text takes time of its own. It happens while the
        // script loads, under a separate deadline, and does not count towards the time of the
        // call.
        withDeadline (20.0, [&] { error = make (script); });
        ASSERT_EQ (error, "");

        // Far above the limit of 5 ms, far below the tenths of seconds such a call once took; on the thread's
        // own clock, so that a busy machine's other work is not counted.
        double seconds = 0.0;
        Events out;
        withDeadline (20.0,
                      [&]
                      {
                          // Both readings are taken inside the lambda, on the thread that runs the
                          // block. A thread's running time means nothing when compared with
                          // another thread's.
                          const auto before = korvane::test::threadRunningNs();
                          out = block (midi ({juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100)}));
                          seconds = (double) (korvane::test::threadRunningNs() - before) * 1.0e-9;
                      });
        EXPECT_LT (seconds, 0.05);
        EXPECT_EQ (out, (Events{{0, 0x90, 60, 100}, noteData ({{60, 1, 100, 0}})}));

        const auto lines = printedLines();
        ASSERT_EQ (lines.size(), 1u);
        // Two limits apply, one to a single call and one to the calls of a block together. Which
        // of them is noticed first depends on where the work is interrupted, so either message
        // will do.
        EXPECT_TRUE (lines[0].startsWith ("Script stopped: OnNote ran for more than ") ||
                     lines[0].startsWith ("Script stopped: OnNote went past its share of the audio block "))
            << lines[0];
        // A first block that ends in time is not enough: the machine has to be usable afterwards
        // and end the note it passed on.
        EXPECT_EQ (block (midi ({juce::MidiMessage::noteOff (1, 60)})), (Events{{0, 0x80, 60, 0}}));
    }
}

TEST_F (MidiMachineTest, TheCallsOfABlockShareASixthOfItAndOfASmallBlockUpToAThird)
{
    // Half a millisecond holds one cold step of the collector and a busy block's calls; a sixth of a
    // 64-sample block does not.
    const struct
    {
        // The share is a sixth of the block, raised to at least 0.5 ms, but not above a third of
        // the block. For 2.9 ms a sixth is 0.483, raised to 0.5; for 1.45 ms the third, 0.483, is
        // the lower bound of the two and wins; 0 ms leaves nothing.
        double blockMs, shareMs;
    } shares[] = {{23.2, 23.2 / 6.0}, {5.8, 5.8 / 6.0}, {2.9, 0.5}, {1.45, 1.45 / 3.0}, {0.333, 0.111}, {0.0, 0.0}};
    for (const auto& c : shares)
        EXPECT_NEAR (LuaAPI::shareOfBlock (c.blockMs), c.shareMs, 0.001) << c.blockMs;

    // A call that spins for 3 ms: within the 5 ms a call may take, and within the share of a 1024-sample
    // block at 44.1 kHz (23.2 ms), but a 64-sample block lasts 1.45 ms. There the script is stopped at
    // its share and the note goes on unchanged.
    const char* const spinning = "function OnNote (c, p, v) local t = os.clock () while os.clock () - t < 0.003 do "
                                 "end Note (c, p + 7, v) end";
    // A block of 23.2 ms allows 23.2 / 6 = 3.87 ms, more than the 3 ms spin, so the call finishes
    // and its 67 leaves.
    ASSERT_EQ (make (spinning), "");
    EXPECT_EQ (block (midi ({juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100)}), 23.2f),
               (Events{{0, 0x90, 67, 100}, noteData ({{67, 1, 100, 0}})}));
    EXPECT_TRUE (printedLines().empty());

    // A new machine from the same text, so that nothing from the long block, such as its sounding
    // note, reaches into the short one.
    ASSERT_EQ (make (spinning), "");
    const auto before = korvane::test::threadRunningNs();
    EXPECT_EQ (block (midi ({juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100)}), 1.45f),
               (Events{{0, 0x90, 60, 100}, noteData ({{60, 1, 100, 0}})}));
    // Stopped within a few shares, well before the 3 ms the spin takes when nothing stops it: on a busy
    // machine the block's own work around the call has measured up to twice the share.
    if (korvane::test::timesAreMeasured)
    {
        // Three shares of a 1.45 ms block are 1.45 ms, the whole block, which is still less than
        // half of the spin.
        EXPECT_LT ((double) (korvane::test::threadRunningNs() - before) * 1.0e-6, 3.0 * LuaAPI::shareOfBlock (1.45));
    }

    const auto lines = printedLines();
    ASSERT_EQ (lines.size(), 1u);
    EXPECT_EQ (lines[0], "Script stopped: OnNote went past its share of the audio block (0.483 ms of 1.45 ms). MIDI "
                         "now passes through unchanged.");
    // The following block has the same short length. The script is no longer called, so there is
    // no share to exceed and nothing more to print.
    EXPECT_EQ (block (midi ({juce::MidiMessage::noteOff (1, 60)}), 1.45f), (Events{{0, 0x80, 60, 0}}));
    EXPECT_TRUE (printedLines().empty());
}

TEST_F (MidiMachineTest, AScriptMakesNoBlockLateAtSmallBlocks)
{
    // Sorting and joining 6,000 words on every note took 5 ms or less a call, never stopped, and made a
    // third of the blocks late: it is stopped at its share. Ten words take a sliver of it.
    const auto sortAndJoin = [] (int words)
    {
        // i stays below 6007, which has no factor in common with 7919, so the remainders are all
        // different and out of order. The first sort therefore has real work to do and no equal
        // words to shorten it.
        return "t = {} for i = 1, " + juce::String (words) +
               " do t[i] = 'word' .. (i * 7919) % 6007 end\n"
               "function OnNote (c, p, v) table.sort (t) local s = table.concat (t, ' ') Note (c, p + 7, v) end";
    };
    for (const int blockSamples : {64, 256})
    {
        // Milliseconds at 44.1 kHz: 64 samples last 1.45 ms and 256 samples 5.80 ms.
        const auto blockMs = (float) blockSamples / 44.1f;
        for (const int words : {6000, 10})
        {
            SCOPED_TRACE (juce::String (blockSamples) + " samples, " + juce::String (words) + " words");
            ASSERT_EQ (make (sortAndJoin (words)), "");

            const bool stops = words > 10;
            double worstMs = 0.0;
            // Twenty notes go to one machine. With 6,000 words only the first call is cut off, and
            // later notes pass without a call, which is why a single line is expected below. With
            // ten words the script answers every time.
            for (int i = 0; i < 20; ++i)
            {
                const auto before = korvane::test::threadRunningNs();
                const auto out = block (midi ({juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100)}), blockMs);
                worstMs = std::max (worstMs, (double) (korvane::test::threadRunningNs() - before) * 1.0e-6);
                // The pitch tells which way the note went: 67 is the script's own, 60 the
                // unchanged input.
                EXPECT_EQ (out[0], (Event{0, 0x90, stops ? 60 : 67, 100}));
                // Ends the note before the next round, so each round starts a new one. It runs
                // after the time is taken and is not part of worstMs.
                block (midi ({juce::MidiMessage::noteOff (1, 60)}), blockMs);
            }
            if (korvane::test::timesAreMeasured)
            {
                // The bound is the whole block and not the share, because the time includes the
                // machine's own work around the call. It is the worst of the twenty notes, not
                // their mean, since one late block can be heard.
                EXPECT_LT (worstMs, blockMs);
            }

            const auto lines = printedLines();
            ASSERT_EQ (lines.size(), stops ? 1u : 0u);
            if (stops)
            {
                EXPECT_TRUE (lines[0].startsWith ("Script stopped: OnNote went past its share of the audio block "))
                    << lines[0];
            }
        }
    }
}

TEST_F (MidiMachineTest, OneLargeLibraryCallIsStoppedWithinTwiceTheLimitAndSmallOnesRunOn)
{
    // Each large call ran 5 to 40 ms inside Lua's C library, where no instruction counts, and was stopped
    // only once it had returned; at 256 samples the machine's calls may run 0.967 ms together. The same
    // functions on the inputs a script ordinarily hands them run on.
    const struct
    {
        // Runs once while the script loads, when the limits of a block do not apply, and leaves
        // its data in globals for the call.
        const char* setup;
        const char* call;
        // Whether the call has to be cut off. It decides the expected pitch, the machine's stopped
        // flag and whether the time is checked.
        bool stops;
    } cases[] = {
        {"t = {} for i = 1, 1000000 do t[i] = 'ab' end", "table.concat (t)", true},
        {"t = {} for i = 1, 1000000 do t[i] = 'ab' end", "table.concat (t, ', ', 1, 400000)", true},
        {"t = {} for i = 1, 20 do t[i] = 'ab' end", "table.concat (t, ', ')", false},
        {"t = {} for i = 1, 900000 do t[i] = i end", "select ('#', table.unpack (t))", true},
        {"t = {} for i = 1, 900000 do t[i] = i end", "select ('#', table.unpack (t, 1, 16))", false},
        {"t = {} for i = 1, 1000000 do t[i] = i end", "table.insert (t, 1, 0)", true},
        {"t = {} for i = 1, 16 do t[i] = i end", "table.insert (t, 1, 0) table.remove (t, 1)", false},
        {"piece = 'ab'", "string.rep (piece, 8000000)", true},
        {"piece = 'ab'", "string.rep (piece, 64)", false},
        {"s = string.rep ('a', 8 * 1024 * 1024)", "s:upper ()", true},
        {"s = string.rep ('a', 8 * 1024 * 1024)", "s:gsub ('a', 'b')", true},
        {"s = string.rep ('a', 64)", "s:upper () s:gsub ('a', 'b')", false},
        {"s = string.rep ('a', 900000)", "s:byte (1, -1)", true},
        {"t = {} for i = 1, 300000 do t[i] = (i * 7919) % 300007 end", "table.sort (t)", true},
        {"t = {} for i = 1, 64 do t[i] = (i * 37) % 64 end", "table.sort (t)", false},
    };

    // 256 / 44.1 = 5.80 ms, a sixth of which is the 0.967 ms named above.
    const float blockMs = 256.0f / 44.1f;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.setup) + " / " + c.call);
        juce::String error;
        withDeadline (20.0,
                      [&] {
                          // The call stands before Note, so 67 can leave only when the call was
                          // allowed to finish.
                          error = make (juce::String (c.setup) + "\nfunction OnNote (ch, p, v) " + c.call +
                                        " Note (ch, p + 7, v) end");
                      });
        ASSERT_EQ (error, "");

        double ms = 0.0;
        Events out;
        withDeadline (20.0,
                      [&]
                      {
                          const auto before = korvane::test::threadRunningNs();
                          out = block (midi ({juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100)}), blockMs);
                          ms = (double) (korvane::test::threadRunningNs() - before) * 1.0e-6;
                      });
        // Ends the test here when nothing left, because the next line reads the first event.
        ASSERT_FALSE (out.empty());
        EXPECT_EQ (out[0], (Event{0, 0x90, c.stops ? 60 : 67, 100}));
        EXPECT_EQ (machine->getScript().isStopped(), c.stops);
        if (c.stops && korvane::test::timesAreMeasured)
        {
            // Twice the share is 1.93 ms. Stopping right at the share cannot be asked for: the
            // call is interrupted at intervals, and the block's own work is in the measured time
            // too.
            EXPECT_LT (ms, 2.0 * LuaAPI::shareOfBlock (blockMs));
        }
    }
}

TEST_F (MidiMachineTest, AStoppedScriptsNotesAreEndedAndItsDelayedOnesNeverLeave)
{
    // The second note sends the script into a loop: the notes it made for the first (the note itself, a
    // fifth above and a delayed octave) must not sound on for ever.
    ASSERT_EQ (make ("n = 0\n"
                     "function OnNote (c, p, v)\n"
                     "  if v == 0 then return end\n"
                     "  n = n + 1 if n == 2 then while true do end end\n"
                     "  Note (c, p, v) Note (c, p + 7, v) Note (c, p + 12, v, 20)\n"
                     "end"),
               "");
    EXPECT_EQ (block (midi ({juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100)})),
               (Events{{0, 0x90, 60, 100}, {0, 0x90, 67, 100}, noteData ({{60, 1, 100, 0}, {67, 1, 100, 0}})}));

    // Stopped: its notes end, the note that stopped it passes on unchanged.
    EXPECT_EQ (block (midi ({juce::MidiMessage::noteOn (2, 64, (juce::uint8) 90)})),
               (Events{{0, 0x80, 67, 0}, {0, 0x80, 60, 0}, {0, 0x91, 64, 90}, noteData ({{64, 1, 90, 0}})}));
    // The block before this one shows the order in which a stop is carried out: the script's own
    // notes are ended first, then the new note starts. It leaves on channel 2 (0x91), the channel
    // it came in on.
    EXPECT_TRUE (machine->getScript().isStopped());

    // The octave that was due 20 ms after the first note never comes; the player's own note-offs pass.
    for (int frames = 2; frames < 8; ++frames)
        EXPECT_EQ (block(), (Events{noteData ({{64, frames, 90, 0}})}));
    // The six empty blocks above last 30 ms, well past the delay of 20 ms. The note-off for 60
    // brings nothing now, because that note was already ended when the script was stopped; only 64
    // is still sounding.
    EXPECT_EQ (block (midi ({juce::MidiMessage::noteOff (1, 60), juce::MidiMessage::noteOff (2, 64)})),
               (Events{{0, 0x81, 64, 0}}));
}

TEST_F (MidiMachineTest, AScriptWhoseOnNoteFailsPassesEveryNoteOnAndSaysSoOnce)
{
    // The error comes after the Note call, so 67 has been asked for and must be withdrawn: a call
    // that fails counts as not made, and the incoming note goes on in its place.
    ASSERT_EQ (make ("function OnNote (c, p, v) Note (c, p + 7, v) error ('broken') end"), "");

    EXPECT_EQ (block (midi ({juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100)})),
               (Events{{0, 0x90, 60, 100}, noteData ({{60, 1, 100, 0}})}));
    EXPECT_EQ (block (midi ({juce::MidiMessage::noteOn (1, 64, (juce::uint8) 90)})),
               (Events{{0, 0x90, 64, 90}, noteData ({{60, 2, 100, 0}, {64, 1, 90, 0}})}));
    // The script is called for the note-offs too and fails again. If these were lost with the
    // failing calls, both notes would hang.
    EXPECT_EQ (block (midi ({juce::MidiMessage::noteOff (1, 60), juce::MidiMessage::noteOff (1, 64)})),
               (Events{{0, 0x80, 60, 0}, {0, 0x80, 64, 0}}));

    const auto lines = printedLines();
    ASSERT_EQ (lines.size(), 1u);
    // Lua puts the place of the error in front of the text, so only the end of the line is
    // compared.
    EXPECT_TRUE (lines[0].endsWith (": broken")) << lines[0];
    // Failing and being stopped are different states. After an error the script goes on being
    // called, four times in this test, while its message is printed once; a stopped script is not
    // called again.
    EXPECT_FALSE (machine->getScript().isStopped());
}

TEST_F (MidiMachineTest, ABlockBeyondTheWorkspaceIsCutWithAMessageInsteadOfGrowingIt)
{
    ASSERT_EQ (make (""), "");
    // 1000 bytes of data make an event of 1002 bytes, with 0xf0 and 0xf7 around them.
    const std::vector<juce::uint8> payload (1000, 0x11);
    juce::MidiBuffer in;
    in.addEvent (juce::MidiMessage::controllerEvent (1, 7, 1), 0);
    for (int i = 0; i < 300; ++i) // 300 KB of system-exclusive data, more than a block holds
        in.addEvent (juce::MidiMessage::createSysExMessage (payload.data(), (int) payload.size()), 1);
    // A small event after the large ones shows that a message without room is left out by itself,
    // and does not end the reading of the block.
    in.addEvent (juce::MidiMessage::controllerEvent (1, 7, 2), 2);

    juce::MidiBuffer out;
    MidiBlock::prepare (out);
    // The count of dropped events is a running total that other blocks may have raised, so the
    // test looks at the difference.
    const auto droppedBefore = MidiBlock::getNumDropped (MidiBlock::DropPlace::block);
    machine->processMidi (in, out, 5.0f);
    // The first controller and whole dumps up to the block's room are kept, the dumps beyond it dropped
    // and counted; the last controller still fits in what is left.
    EXPECT_EQ (events (out), (Events{{0, 0xb0, 7, 1}, {0, 0xb0, 7, 2}}));
    // The room left after the first controller, which takes its header and 3 bytes, divided by the
    // size of one dump with its header. The integer division rounds down, since a dump is kept
    // whole or not at all; the rest of the 300 must appear in the count.
    const int fitting = (MidiBlock::roomBytes - (MidiBlock::headerBytes + 3)) / (MidiBlock::headerBytes + 1002);
    EXPECT_EQ (MidiBlock::getNumDropped (MidiBlock::DropPlace::block) - droppedBefore, (juce::uint64) (300 - fitting));
    EXPECT_EQ (printedLines(), (std::vector<juce::String>{"The MIDI Machine got more MIDI in one block than it can "
                                                          "hold; the rest of the block was dropped."}));
}

TEST_F (MidiMachineTest, ControlEditsFromAnotherThreadReachTheScriptBetweenBlocks)
{
    // The level may change between a note-on and its note-off: the script ends the note it started.
    ASSERT_EQ (make ("level = 0\n"
                     "function OnStart () Knob ('level', 0, 0, 10, 1) end\n"
                     "function OnNote (c, p, v)\n"
                     "    if v > 0 then started = p + level end\n"
                     "    Note (c, started, v)\n"
                     "end"),
               "");
    // Both inputs are built before the thread starts and are only read in it, so they need no
    // protection.
    const auto noteOn = midi ({juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100)});
    const auto noteOff = midi ({juce::MidiMessage::noteOff (1, 60)});

    // Set by the audio thread after its last block. It keeps the edits going for as long as blocks
    // run, however fast either thread is.
    std::atomic<bool> done{false};
    std::vector<int> pitches;
    // The pitches are written by this thread alone and read only after the join, so the list needs
    // no lock. What the two threads do share is the machine.
    std::thread audio (
        [&]
        {
            juce::MidiBuffer out;
            out.ensureSize (LuaMidiProcessor::outputBufferBytes);
            for (int i = 0; i < 2000; ++i)
            {
                out.clear();
                machine->processMidi (i % 2 == 0 ? noteOn : noteOff, out, 5.0f);
                for (const auto event : out)
                    if (event.getMessage().isNoteOn())
                        pitches.push_back (event.getMessage().getNoteNumber());
            }
            done = true;
        });

    // The message thread edits and reads the controls and saves the state while the blocks run.
    for (int i = 0; ! done; ++i)
    {
        // The level steps through 0, 2 and 4, which is where the allowed pitches 60, 62 and 64
        // come from. Any other pitch would be a value read half-written.
        machine->setParameterValue (0, (i % 3) * 2.0);
        machine->getParameterText (0);
        juce::MemoryBlock state;
        machine->getState (state);
    }
    // Must come before the pitches are read: joining makes the other thread's writes visible here
    // and ends its use of the machine.
    audio.join();

    // Half of the 2000 blocks bring a note-on. One start for each shows that no note was lost or
    // started twice while the controls were changing.
    ASSERT_EQ (pitches.size(), 1000u);
    for (const int pitch : pitches)
        EXPECT_TRUE (pitch == 60 || pitch == 62 || pitch == 64) << pitch;
}

//==============================================================================
const char* const stateScript = R"lua(
level = 0.5
scala = ""
loaded = ""
count = 0

function OnStart ()
    Knob ("level")
    File ("scala")
end

function OnFileLoaded (name, lines)
    loaded = name .. ":" .. scala
    count = #lines
end
)lua";

// A text as the state stores it, with a closing zero byte: text ("level") is six bytes long. The
// zero is appended explicitly because std::string takes the characters of s without it.
std::string text (const char* s)
{
    return std::string (s) + '\0';
}

// The same for JUCE strings, whose characters are written as UTF-8, so a path may take more bytes
// than it has characters.
std::string text (const juce::String& s)
{
    return s.toStdString() + '\0';
}

// Shifting the bits out from the lowest byte gives the same order on any machine, whatever its own
// byte order. 0.25 is 0x3fd0000000000000, so it becomes six zero bytes, then 0xd0 and 0x3f.
std::string number (double value)
{
    // Little-endian IEEE double, as the state stores it.
    juce::uint8 bytes[8];
    std::uint64_t bits;
    std::memcpy (&bits, &value, 8);
    for (int i = 0; i < 8; ++i)
        bytes[i] = (juce::uint8) (bits >> (8 * i));
    return std::string (reinterpret_cast<const char*> (bytes), 8);
}

// Adds ways to save a state, restore it and look at the script's globals. The globals show what
// OnFileLoaded was given, which the controls alone do not tell.
class MidiMachineStateTest : public MidiMachineTest
{
protected:
    std::string stateOf (LuaMidiProcessor& m)
    {
        juce::MemoryBlock block;
        // Something to overwrite: if getState appended to the block, each comparison of a saved
        // state would fail on these twelve bytes.
        block.append ("old contents", 12);
        m.getState (block); // replaces what the block held
        return std::string (static_cast<const char*> (block.getData()), block.getSize());
    }

    // The length is passed along because the state is full of zero bytes and could not be measured
    // as a C string.
    static void restore (LuaMidiProcessor& m, const std::string& bytes)
    {
        m.setState (bytes.data(), (int) bytes.size());
    }

    juce::String global (const char* name) { return machine->getScript().getGlobalText (name); }
    double globalNumber (const char* name) { return machine->getScript().getGlobalNumber (name); }
};

TEST_F (MidiMachineStateTest, RoundTripsTheControlsInItsByteLayoutAndLoadsTheFile)
{
    const auto scale = write ("Scales/just.scl", "! just\nJust\n2\n3/2\n2/1\n");
    ASSERT_EQ (make (stateScript), "");
    const auto scriptPath = folder.getChildFile ("Test.lua").getFullPathName();

    machine->setParameterValue (0, 0.25);
    // Setting the path of a file control reads the file at once and calls OnFileLoaded. The global
    // scala is assigned only after that, so the script sees it still empty and the text recorded
    // is "scala:".
    machine->setParameterText (1, scale.getFullPathName());
    EXPECT_EQ (global ("loaded"), "scala:");

    const auto state = stateOf (*machine);
    // Two texts name the script, then "parameters" opens the controls. A number is its name and
    // eight bytes; a file is its name with # in front and its path.
    EXPECT_EQ (state, text ("filename") + text (scriptPath) + text ("parameters") + text ("level") + number (0.25) +
                          text ("#scala") + text (scale.getFullPathName()));

    // A new machine from the same script has level 0.5 and no file again, so what is found after
    // restoring can only come from the state.
    ASSERT_EQ (make (stateScript), "");
    restore (*machine, state);
    EXPECT_EQ (machine->getStateError(), "");
    EXPECT_EQ (machine->getParameterValue (0), 0.25);
    EXPECT_EQ (machine->getParameterText (1), scale.getFullPathName());
    // OnFileLoaded ran while the global still held its previous value.
    EXPECT_EQ (global ("loaded"), "scala:");
    // The file has five lines, each closed by a line break. The empty text after the last break
    // counts as a sixth.
    EXPECT_EQ (globalNumber ("count"), 6.0);
}

TEST_F (MidiMachineStateTest, AMachineWithoutControlsSavesOnlyItsScript)
{
    ASSERT_EQ (make (""), "");
    // With no controls the state ends after the path: the word "parameters" is not written for an
    // empty list.
    EXPECT_EQ (stateOf (*machine), text ("filename") + text (folder.getChildFile ("Test.lua").getFullPathName()));
}

TEST_F (MidiMachineStateTest, AControlWithoutANameDoesNotCutTheSavedControlsShort)
{
    // Text (0) makes a control without a name. It is left out of the state but still takes index
    // 1, so b is control 2 in the calls below.
    ASSERT_EQ (make ("a = 1 b = 2\nfunction OnStart () Knob ('a') Text (0) Knob ('b') end"), "");
    const auto state = stateOf (*machine);
    EXPECT_EQ (state, text ("filename") + text (folder.getChildFile ("Test.lua").getFullPathName()) +
                          text ("parameters") + text ("a") + number (1.0) + text ("b") + number (2.0));

    // Both values are moved away from what was saved. If reading or writing ended at the nameless
    // control, b would stay at 8.
    machine->setParameterValue (0, 7.0);
    machine->setParameterValue (2, 8.0);
    restore (*machine, state);
    EXPECT_EQ (machine->getParameterValue (0), 1.0);
    EXPECT_EQ (machine->getParameterValue (2), 2.0);
}

TEST_F (MidiMachineStateTest, AFileOutsideTheFileFoldersIsNotRead)
{
    const auto outside = write ("outside.scl", "! outside\nOut\n1\n2/1\n");
    ASSERT_EQ (make (stateScript), "");
    // Only Scales is allowed from here on. The file lies one level above it, in the fixture's
    // folder itself.
    machine->setFileFolders ({folder.getChildFile ("Scales")});

    machine->setParameterText (1, outside.getFullPathName());
    EXPECT_EQ (global ("loaded"), "");
    // The control keeps the path it was given although the file was refused; what is missing is
    // the call of OnFileLoaded.
    EXPECT_EQ (machine->getParameterText (1), outside.getFullPathName());
    EXPECT_EQ (printedLines(), (std::vector<juce::String>{"The file was not read: " + outside.getFullPathName() +
                                                          " is not inside the user's folders"}));
}

TEST_F (MidiMachineStateTest, AFileTheUserPicksIsReadAndRememberedAndOnlyThatOneLoadsFromAState)
{
    const auto picked = write ("Documents/picked.scl", "! picked\nPicked\n1\n2/1\n");
    const auto other = write ("Documents/other.scl", "! other\nOther\n2\n3/2\n2/1\n");
    // Shared between the machines that this test makes one after another, so that a choice made
    // with the first is known to the second.
    const auto chosen = std::make_shared<ChosenControlFiles>();
    // Counts the calls of onChange, which should come when the list changes and not on each pick.
    int told = 0;
    chosen->onChange = [&told] { ++told; };
    // The folders and the choices belong to the machine and not to the script, so they have to be
    // given to each new one before it is asked to load a file.
    const auto makeMachine = [&]
    {
        ASSERT_EQ (make (stateScript), "");
        machine->setFileFolders ({folder.getChildFile ("Scales")});
        machine->setChosenFiles (chosen);
    };

    // Picked by the user in the editor: read although it lies outside the folders, and remembered once.
    makeMachine();
    machine->setParameterTextByUser (1, picked.getFullPathName());
    EXPECT_EQ (global ("loaded"), "scala:");
    EXPECT_EQ (globalNumber ("count"), 5.0);
    // Picking the same file again changes nothing: the list still has one path and onChange has
    // still been called once.
    machine->setParameterTextByUser (1, picked.getFullPathName());
    EXPECT_EQ (chosen->getPaths(), juce::StringArray (picked.getFullPathName()));
    EXPECT_EQ (told, 1);
    const auto state = stateOf (*machine);

    // The user's own patch loads it again.
    makeMachine();
    // The path comes from the state this time and not from the user. It is read because it is
    // among the remembered choices, although it still lies outside Scales.
    restore (*machine, state);
    EXPECT_EQ (global ("loaded"), "scala:");
    EXPECT_EQ (globalNumber ("count"), 5.0);
    EXPECT_TRUE (printedLines().empty());

    // A saved state naming any other file there stays confined, and nothing is added to the choices.
    machine->setParameterText (1, other.getFullPathName());
    // The other file would have given 6, having five lines and the empty text after them. 5 is the
    // count of the picked file, so OnFileLoaded was not called again.
    EXPECT_EQ (globalNumber ("count"), 5.0);
    EXPECT_EQ (printedLines(), (std::vector<juce::String>{"The file was not read: " + other.getFullPathName() +
                                                          " is not inside the user's folders"}));
    EXPECT_EQ (chosen->getPaths(), juce::StringArray (picked.getFullPathName()));

    // Still only regular files, and no larger than a script.
    const auto big =
        write ("Documents/big.scl", juce::String::repeatedString ("1", (int) LuaAPI::maxScriptFileBytes + 1));
    // One byte over the limit, and picked by the user: a pick lifts the limit on where a file
    // lies, not the one on its size.
    machine->setParameterTextByUser (1, big.getFullPathName());
    EXPECT_EQ (printedLines(), (std::vector<juce::String>{"The file was not read: big.scl is larger than 1024 KB"}));
    // A file that was refused is not remembered, or a later state could name it as a choice of the
    // user.
    EXPECT_FALSE (chosen->contains (big));
}

TEST (ChosenControlFiles, KeepTheNewestChoicesAndReadBackOnlyAbsolutePaths)
{
    ChosenControlFiles chosen;
    // Five more than fit, numbered from 0. The oldest drop out at the front, so 0 to 4 are gone
    // and 5 is the first one left.
    for (int i = 0; i < ChosenControlFiles::maxFiles + 5; ++i)
        chosen.add (juce::File ("/scales/" + juce::String (i) + ".scl"));
    ASSERT_EQ (chosen.getPaths().size(), ChosenControlFiles::maxFiles);
    EXPECT_EQ (chosen.getPaths()[0], "/scales/5.scl");
    EXPECT_FALSE (chosen.contains (juce::File ("/scales/4.scl")));
    chosen.add (juce::File ("/scales/7.scl")); // chosen again: the newest now, and not twice
    ASSERT_EQ (chosen.getPaths().size(), ChosenControlFiles::maxFiles);
    EXPECT_EQ (chosen.getPaths()[chosen.getPaths().size() - 1], "/scales/7.scl");
    EXPECT_EQ (chosen.getPaths().indexOf ("/scales/7.scl"), ChosenControlFiles::maxFiles - 1);

    ChosenControlFiles read;
    read.restoreFromXml (chosen.toXml().get());
    // The order has to survive saving as well, since it decides which choice drops out next.
    EXPECT_EQ (read.getPaths(), chosen.getPaths());

    // One path is relative, one starts at the home folder and one sits in an element with another
    // name. Only the absolute path in a FILE element is taken, and it replaces the list that was
    // there before.
    const auto stored = juce::parseXML ("<FILES><FILE path=\"relative.scl\"/><FILE path=\"~/home.scl\"/>"
                                        "<FILE path=\"/kept.scl\"/><OTHER path=\"/other.scl\"/></FILES>");
    read.restoreFromXml (stored.get());
    EXPECT_EQ (read.getPaths(), juce::StringArray ("/kept.scl"));
    // No stored element means no choices: the list is emptied and not left as it was.
    read.restoreFromXml (nullptr);
    EXPECT_TRUE (read.getPaths().isEmpty());
}

TEST_F (MidiMachineStateTest, MalformedStatesRestoreWhatComesBeforeTheFaultAndSayWhy)
{
    ASSERT_EQ (make (stateScript), "");
    // The path names another script than the one loaded, yet the states below are accepted: the
    // path in a state is not compared with the machine's own.
    const auto head = text ("filename") + text ("/somewhere/Else.lua");
    const juce::String notAState = "The saved state of Test is not a MIDI Machine state";
    const juce::String cutShort =
        "The saved state of Test is cut short or damaged; the controls after that point keep their values";

    // The level tells how far the reading got. 0.75 means that the control before the fault was
    // restored, 0.5 that nothing was. Bytes written without text() lack the closing zero, which is
    // how the cut names and paths are made.
    const struct
    {
        const char* what;
        std::string bytes;
        juce::String error;
        double level;
    } cases[] = {
        {"nothing", "", "", 0.5},
        {"no zero byte", "filename", notAState, 0.5},
        {"another first text", text ("fileName") + text ("x"), notAState, 0.5},
        {"no path", text ("filename"), notAState, 0.5},
        {"the script only", head, "", 0.5},
        {"another section", head + text ("parameter"), notAState, 0.5},
        {"a short number", head + text ("parameters") + text ("level") + number (0.75).substr (0, 4), cutShort, 0.5},
        {"a cut name", head + text ("parameters") + text ("level") + number (0.75) + "#sca", cutShort, 0.75},
        {"a cut file path", head + text ("parameters") + text ("level") + number (0.75) + text ("#scala") + "/a/b",
         cutShort, 0.75},
        {"a name that is not UTF-8", head + text ("parameters") + text ("\xff\xfe") + number (0.75), cutShort, 0.5},
        {"unknown names are read over",
         head + text ("parameters") + text ("gone") + number (9.0) + text ("#lost") + text ("/x") + text ("level") +
             number (0.75),
         "", 0.75},
        {"an empty name ends it", head + text ("parameters") + text ("") + text ("level") + number (0.75), "", 0.5},
    };

    for (const auto& c : cases)
    {
        // Puts the level back before each case, as a 0.75 left by the case before would look like
        // a restored value.
        machine->setParameterValue (0, 0.5);
        restore (*machine, c.bytes);
        EXPECT_EQ (machine->getStateError(), c.error) << c.what;
        EXPECT_EQ (machine->getParameterValue (0), c.level) << c.what;
    }
    EXPECT_EQ (global ("loaded"), ""); // no file path was complete
    // A null pointer counts as an empty state, whatever size comes with it, and is not an error.
    machine->setState (nullptr, 12);
    EXPECT_EQ (machine->getStateError(), "");
}

TEST_F (MidiMachineStateTest, AnyPrefixOrNoiseIsReadSafely)
{
    const auto scale = write ("Scales/just.scl", "! just\nJust\n2\n3/2\n2/1\n");
    ASSERT_EQ (make (stateScript), "");
    machine->setParameterText (1, scale.getFullPathName());
    const auto state = stateOf (*machine);

    // Goes from no bytes up to and including the whole state, so each possible cut is tried once:
    // inside a name, a number and a path as well as between them.
    for (std::size_t n = 0; n <= state.size(); ++n)
    {
        // Copied into storage of exactly n bytes, so a read past the end would leave it.
        std::vector<char> bytes (state.begin(), state.begin() + (std::ptrdiff_t) n);
        machine->setState (bytes.data(), (int) n);
    }

    // A fixed seed gives the same 200 inputs on each run, so a failure can be repeated.
    juce::Random random (42);
    for (int round = 0; round < 200; ++round)
    {
        std::vector<char> bytes ((std::size_t) random.nextInt (64));
        for (auto& b : bytes)
            b = (char) random.nextInt (256);
        const auto keep = std::min (bytes.size(), state.size());
        // About half of the rounds begin with bytes of a real state, as many as fit. Pure noise
        // would nearly always be refused at the first text and not reach the code that reads
        // controls.
        if (random.nextBool())
            std::copy (state.begin(), state.begin() + (std::ptrdiff_t) keep, bytes.begin());
        machine->setState (bytes.data(), (int) bytes.size());
    }
    // No value is checked, because the restored values depend on the input. Getting here without a
    // crash or an endless loop is the result.
    SUCCEED();
}

//==============================================================================
TEST_F (MidiMachineTest, ABlockAllocatesNothingButLuasOwnValues)
{
    // The script has a callback for each kind of input used here and sends notes, bends and
    // controllers, one of the notes with a delay, so each of these ways to the output is covered
    // by the count.
    ASSERT_EQ (make ("function OnNote (c, p, v) Note (c, p, v) Note (c, p + 12, v, 5) end\n"
                     "function OnBend (c, s) Bend (c, s) end\n"
                     "function OnControl (c, n, v) Control (c, n, v) end\n"
                     "function OnFrame (notes) for i, n in ipairs (notes) do Control (n.channel, 1, n.frames % 128) "
                     "end end"),
               "");

    const auto noteOn = midi ({juce::MidiMessage::noteOn (2, 60, (juce::uint8) 100), noteDataMessage (60, 90, 40),
                               juce::MidiMessage::pitchWheel (2, 9000), juce::MidiMessage::controllerEvent (2, 7, 3)});
    const auto noteOff = midi ({juce::MidiMessage::noteOff (2, 60), juce::MidiMessage::programChange (2, 1)});
    // Twenty blocks to warm up, then twenty that are counted. Both numbers are even, so each run
    // starts with the note-on.
    EXPECT_EQ (allocationsBeyondLuasOwn (noteOn, noteOff, 20, 20), 0);
    EXPECT_TRUE (printedLines().empty());
}

TEST_F (MidiMachineTest, ScriptErrorsAllocateNothingButLuasOwnValues)
{
    // Each call raises errors that the script catches, then one that ends the call: Lua raises them as
    // C++ exceptions, which must not come from the heap.
    ASSERT_EQ (make ("function OnNote (c, p, v)\n"
                     "  pcall (error, 'caught')\n"
                     "  pcall (function () return nil + v end)\n"
                     "  Note (c, p + 7, v)\n"
                     "  if v == 0 then error ({}) end\n"
                     "  error ('broken')\n"
                     "end"),
               "");

    const auto noteOn = midi ({juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100)});
    const auto noteOff = midi ({juce::MidiMessage::noteOff (1, 60)});
    EXPECT_EQ (allocationsBeyondLuasOwn (noteOn, noteOff, 10, 30), 0);
    // Each exception must have given its slot back. One kept for each error would use up the pool,
    // however large, in a long session.
    EXPECT_EQ (ScriptExceptionPool::getNumSlotsInUse(), 0);

    // The failing calls count as missing: the notes pass unchanged.
    EXPECT_EQ (block (noteOn), (Events{{0, 0x90, 60, 100}, noteData ({{60, 1, 100, 0}})}));
    EXPECT_EQ (block (noteOff), (Events{{0, 0x80, 60, 0}}));
    const auto lines = printedLines();
    ASSERT_FALSE (lines.empty());
    EXPECT_TRUE (lines[0].endsWith (": broken")) << lines[0];
}

TEST_F (MidiMachineTest, AMachineWithoutCallbacksAllocatesNothing)
{
    ASSERT_EQ (make (""), "");
    // Besides a note it brings the note-off of a pitch that never sounded, so the handling of a
    // note that is not found is part of the count too.
    const auto in = midi ({juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), noteDataMessage (60, 90, 40),
                           juce::MidiMessage::noteOff (1, 62), juce::MidiMessage::controllerEvent (1, 1, 2)});
    juce::MidiBuffer out;
    out.ensureSize (LuaMidiProcessor::outputBufferBytes);
    // One block outside the count, for whatever the machine sets up on first use.
    machine->processMidi (in, out, 5.0f);

    korvane::test::AllocationCounter counter;
    for (int i = 0; i < 20; ++i)
    {
        out.clear();
        machine->processMidi (in, out, 5.0f);
    }
    // No script function runs here, so there are no Lua values to subtract and the plain count has
    // to be zero.
    EXPECT_EQ (counter.getCount(), 0u);
}

//==============================================================================
// The built-in machines that depend on channels, controllers and bends, run through the machine.
using namespace korvane::test::builtInScripts;

TEST_F (MidiMachineTest, ChannelSelectSendsNotesBendsAndControllersOnTheChosenChannel)
{
    // The channel control starts at 2, so what comes in on channel 1 leaves with the status bytes
    // 0x91, 0xe1 and 0xb1. The bend keeps its exact value, 8875.
    ASSERT_EQ (make (channelSelect(), "Channel Select.lua"), "");
    EXPECT_EQ (machine->getDescription(), "Redirect all MIDI output to a given MIDI channel.");
    EXPECT_EQ (machine->getParameterValue (0), 2.0);

    EXPECT_EQ (
        block (midi ({juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), juce::MidiMessage::pitchWheel (1, 8875),
                      juce::MidiMessage::controllerEvent (1, 64, 127)})),
        (Events{{0, 0x91, 60, 100}, noteData ({{60, 1, 100, 0}}), wheel (2, 8875), {0, 0xb1, 64, 127}}));
    EXPECT_EQ (block (midi ({juce::MidiMessage::noteOff (1, 60)})), (Events{{0, 0x81, 60, 0}}));

    // Changed while no note is sounding; the next note leaves on channel 5, which is 0x94.
    machine->setParameterValue (0, 5.0);
    EXPECT_EQ (block (midi ({juce::MidiMessage::noteOn (1, 62, (juce::uint8) 90)})),
               (Events{{0, 0x94, 62, 90}, noteData ({{62, 1, 90, 0}})}));
}

TEST_F (MidiMachineTest, ChannelSplitPlaysLowAndHighNotesOnTheirChannelsAndDropsBends)
{
    // With the starting split pitch, 45 counts as low and goes to channel 1, while 50 counts as
    // high and goes to channel 2. The bend is missing from the expected events; the controller
    // stays on channel 1.
    ASSERT_EQ (make (channelSplit(), "Channel Split.lua"), "");
    juce::StringArray names;
    machine->getParameterNames (names);
    EXPECT_EQ (names, juce::StringArray ("split_pitch", "lows_channel", "highs_channel"));

    EXPECT_EQ (
        block (midi ({juce::MidiMessage::noteOn (1, 45, (juce::uint8) 90),
                      juce::MidiMessage::noteOn (1, 50, (juce::uint8) 80), juce::MidiMessage::pitchWheel (1, 0),
                      juce::MidiMessage::controllerEvent (1, 1, 2)})),
        (Events{{0, 0x90, 45, 90}, {0, 0x91, 50, 80}, noteData ({{45, 1, 90, 0}, {50, 1, 80, 0}}), {0, 0xb0, 1, 2}}));
    // Each note-off has to follow its note to the channel on which that was started, or the note
    // would hang there.
    EXPECT_EQ (block (midi ({juce::MidiMessage::noteOff (1, 45), juce::MidiMessage::noteOff (1, 50)})),
               (Events{{0, 0x80, 45, 0}, {0, 0x81, 50, 0}}));

    // With the split at 40 the same pitch, 45, is now a high note and leaves on channel 2.
    machine->setParameterValue (0, 40.0);
    EXPECT_EQ (block (midi ({juce::MidiMessage::noteOn (1, 45, (juce::uint8) 90)})),
               (Events{{0, 0x91, 45, 90}, noteData ({{45, 1, 90, 0}})}));
}

TEST_F (MidiMachineTest, AutoVibratoBendsEachSoundingNoteOnItsChannel)
{
    ASSERT_EQ (make (autoVibrato(), "Auto Vibrato.lua"), "");

    // Blocks of 2.5 ms: a note's 26th block sees it 25 blocks old, a quarter period of 4 Hz, where the
    // bend is at its top of 20 cents.
    EXPECT_EQ (block (midi ({juce::MidiMessage::noteOn (3, 64, (juce::uint8) 100)}), 2.5f),
               (Events{{0, 0x92, 64, 100}, noteData ({{64, 1, 100, 0}}), wheel (3, 8192)}));
    // Runs blocks 2 to 25, so the block after the loop is the 26th. The note is then 25 x 2.5 =
    // 62.5 ms old, a quarter of the 250 ms period. The outputs in between are not compared.
    for (int i = 2; i < 26; ++i)
        block ({}, 2.5f);
    EXPECT_EQ (block ({}, 2.5f),
               (Events{noteData ({{64, 26, 100, 0}}), wheel (3, Processor2::pitchWheelValueForSemitones (0.2))}));

    // The bend follows sounding notes only: once the note has ended there is no further wheel
    // message, not even one back to the centre.
    EXPECT_EQ (block (midi ({juce::MidiMessage::noteOff (3, 64)}), 2.5f), (Events{{0, 0x82, 64, 0}}));
}

TEST_F (MidiMachineTest, AutoModWheelMovesTheControllerOfEachSoundingNote)
{
    ASSERT_EQ (make (autoModWheel(), "Auto Mod Wheel.lua"), "");
    // A new note is 0 ms old, where the sine is 0, so the controller starts at its middle value of
    // 63. Controller 1 is the starting choice.
    EXPECT_EQ (block (midi ({juce::MidiMessage::noteOn (2, 52, (juce::uint8) 100)})),
               (Events{{0, 0x91, 52, 100}, noteData ({{52, 1, 100, 0}}), {0, 0xb1, 1, 63}}));

    // cc 11 at full amount; 12 blocks of 5 ms later the sine is near its top: 63 + 64 x sin (0.48 pi).
    machine->setParameterValue (0, 11.0);
    machine->setParameterValue (1, 100.0);
    // Runs blocks 2 to 12, so the comparison below is made in the 13th, with the note 60 ms old.
    // There 63 + 64 x 0.998 = 126.87, which leaves as 126 because the fraction is cut off.
    for (int i = 2; i < 13; ++i)
        block();
    EXPECT_EQ (block(), (Events{noteData ({{52, 13, 100, 0}}), {0, 0xb1, 11, 126}}));
}

} // namespace
