/*
 * Runs the built-in Lua scripts in LuaMidiProcessor and compares the MIDI they put out with
 * expected events. SetUp writes the scripts to a temporary folder; a test then calls make to load
 * one, set to turn its controls, and block to push input through and get the output as plain
 * integers. The machine carries held notes and elapsed time from block to block, so the number,
 * length and order of the blocks decide what comes out. A table of expected controls checks what
 * each script declares, and the last test makes real controllers to see which files they write,
 * list and leave alone.
 */
#include "app/controller/BuiltInScripts.h"
#include "app/controller/OrderedPlugins.h"
#include "engine/plugins/scripting/LuaMidiProcessor.h"
#include "engine/processors/Processor2.h"
#include "support/TemporaryFolder.h"
#include "support/app/ControllerFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <map>
#include <set>
#include <string>
#include <vector>

// The built-in MIDI Machine scripts, run by the engine's own machine from files written as the
// controller writes them (the text and one zero byte), with their helpers beside them.
namespace
{
using korvane::test::ControllerTest;
using korvane::test::TemporaryFolder;

/** One MIDI event as {sample position, status, data bytes...}. */
using Event = std::vector<int>;
using Events = std::vector<Event>;

// The scripts the controller must list: the rows of scriptCases without the two under Helpers,
// which are written to disk but not offered as machines.
const juce::StringArray topLevelScripts{"Arpeggiator",        "Auto Mod Wheel", "Auto Vibrato",      "Add Bass Note",
                                        "Harmonizer",         "Machine Gun",    "MIDI Delay Effect", "MIDI Monitor",
                                        "Palm Mute Dynamics", "Dynamics",       "Scale Filter",      "Microtonal",
                                        "Channel Select",     "Channel Split"};

// Holds one machine at a time: make replaces the one before, and tests that try several cases on a
// fresh machine rely on that to drop its held notes and control values.
class BuiltInScriptsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (int i = 0; i < BuiltInScripts::getNumScripts(); ++i)
        {
            const auto& script = BuiltInScripts::getScript (i);
            // A script's name may hold a slash: "Helpers/Chords" becomes Chords.lua in a Helpers
            // folder, which is why the parent folder is created before the write.
            const auto file = machineFolder.getChildFile (juce::String (script.name) + ".lua");
            ASSERT_TRUE (file.getParentDirectory().createDirectory());
            juce::MemoryBlock bytes (script.text, script.size);
            // The one byte taken from the empty literal is its terminating zero, so the file is
            // one byte longer than script.size, as it is when the controller writes it.
            bytes.append ("", 1);
            ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
        }
    }

    void TearDown() override
    {
        // A test that loads no script leaves this null. Where a test makes several machines, the
        // check sees the last one, which must not have been stopped by anything the test sent it.
        if (machine != nullptr)
        {
            EXPECT_FALSE (machine->getScript().isStopped());
        }
        machine = nullptr;
    }

    /** Makes the machine of one script; the load must succeed. */
    void make (const juce::String& name)
    {
        juce::String error;
        // The machine folder is passed besides the script file, and SetUp has already written the
        // helper scripts below it.
        machine = LuaMidiProcessor::create (machineFolder.getChildFile (name + ".lua"), machineFolder, error);
        ASSERT_NE (machine, nullptr);
        ASSERT_EQ (error, "") << name;
    }

    /** Sets a control by its name. */
    void set (const juce::String& name, double value)
    {
        juce::StringArray names;
        machine->getParameterNames (names);
        // The machine addresses controls by index. An unknown name gives -1, which must fail here
        // and not reach setParameterValue.
        ASSERT_GE (names.indexOf (name), 0) << name;
        machine->setParameterValue (names.indexOf (name), value);
    }

    static juce::MidiBuffer midi (std::initializer_list<juce::MidiMessage> messages)
    {
        juce::MidiBuffer buffer;
        // All messages sit at sample position 0. A MidiBuffer keeps events of equal time in the
        // order they were added, so a note-on listed before its note data also arrives before it.
        for (const auto& m : messages)
            buffer.addEvent (m, 0);
        return buffer;
    }

    static juce::MidiMessage on (int channel, int pitch, int velocity)
    {
        // The cast picks the JUCE overload that takes a velocity of 0 to 127; the float overload
        // expects 0 to 1.
        return juce::MidiMessage::noteOn (channel, pitch, (juce::uint8) velocity);
    }

    // This form of noteOff has velocity 0, the last byte of the note-offs expected below.
    static juce::MidiMessage off (int channel, int pitch) { return juce::MidiMessage::noteOff (channel, pitch); }

    /** The player's note-data message, which gives a tracked note its loudness and brightness (0..127). */
    static juce::MidiMessage noteData (int pitch, int loudness, int brightness)
    {
        // These are the bytes between the SysEx markers: createSysExMessage puts 0xf0 in front and
        // 0xf7 behind. The leading 0xf0 is what block looks for to leave the message out of its
        // result.
        const juce::uint8 payload[] = {
            0, 0x50, 0x47, 0x47, 0x47, 0x46, (juce::uint8) pitch, 1, (juce::uint8) loudness, (juce::uint8) brightness};
        return juce::MidiMessage::createSysExMessage (payload, (int) sizeof (payload));
    }

    /** One block through the machine; the output without the note-data message. */
    Events block (const juce::MidiBuffer& in = {}, float blockMs = 10.0f)
    {
        juce::MidiBuffer out;
        // The machine outlives the call, so time moves on by blockMs each time, and a call with no
        // input is how a test lets time pass.
        machine->processMidi (in, out, blockMs);
        Events result;
        // An event becomes its raw bytes, status first, without its sample position. The channel
        // is the low half of the status and counts from 0, so 0x91 is a note-on on channel 2.
        for (const auto event : out)
            if (event.data[0] != 0xf0)
                result.push_back (Event (event.data, event.data + event.numBytes));
        return result;
    }

    /** Events of one kind (0x90 note-on, 0x80 note-off, 0xb0 controller, 0xe0 bend) in events. */
    static Events only (int kind, const Events& events)
    {
        Events result;
        // Masking off the low four bits drops the channel, so 0x90 matches a note-on on any of the
        // sixteen. The order of the events is kept.
        std::copy_if (events.begin(), events.end(), std::back_inserter (result),
                      [kind] (const Event& e) { return (e[0] & 0xf0) == kind; });
        return result;
    }

    static Event bend (int channel, double semitones)
    {
        // A wheel value has 14 bits and is sent as two 7-bit bytes, the low one first. The centre,
        // 8192, becomes 0 and 64; 12288, halfway up, becomes 0 and 96.
        const int value = Processor2::pitchWheelValueForSemitones (semitones);
        return {0xe0 + channel - 1, value & 127, value >> 7};
    }

    std::vector<juce::String> printed()
    {
        std::vector<juce::String> lines;
        juce::String line;
        // Reading takes the lines out of the machine, so a later call returns just what was
        // printed since this one.
        while (machine->popPrintLine (line))
            lines.push_back (line);
        return lines;
    }

    TemporaryFolder home{"korvane-builtin-scripts"};
    // The scripts get a folder below the temporary one, which leaves room beside it for other
    // files, such as the Scala files of the microtonal tests.
    juce::File machineFolder = home.getFile().getChildFile ("MidiMachine");
    // Members are destroyed in reverse order, so this reference goes before the folder the script
    // was loaded from, even if TearDown has not cleared it.
    LuaMidiProcessor::Ptr machine;
};

//==============================================================================
struct ControlCase
{
    int type;         // Parameterized's numeric, text or file parameter
    const char* name; // for a text control, a word its help must hold
    // The number of the group in which getParameterGroup must return this control.
    int group;
    // Compared for numeric controls alone; the zeros in text and file rows are not looked at.
    double min, max, step, value;
    // A null pointer skips the check, while an empty string demands an empty text, as for
    // scala_file, which starts without a path.
    const char* text; // the text shown for the default: a list's first item, a file's path
};

// What one script must declare, with its controls in the order in which the machine numbers them.
struct ScriptCase
{
    const char* name;
    // Empty for the helpers, which are then also excused from having a link.
    const char* description;
    std::vector<ControlCase> controls;
};

constexpr int numeric = Parameterized::numericParameter;
constexpr int text = Parameterized::textParameter;
constexpr int file = Parameterized::fileParameter;

// The rows follow the order of BuiltInScripts::getScript, because the first test compares them by
// index. A new script needs a row here and, unless it is a helper, its name in topLevelScripts.
// List controls are numeric and count their items from 1: major_key has value 1 for "C", and
// inverse has value 1 for "No".
const std::vector<ScriptCase> scriptCases{
    {"Arpeggiator",
     "This example machine will create arpeggiated chords from single notes in a given major key",
     {{numeric, "major_key", 0, 1, 12, 1, 1, "C"}, {numeric, "delay", 1, 0, 2000, 50, 250, nullptr}}},
    {"Auto Mod Wheel",
     "This example machine will act as it was constantly moving the mod wheel on a MIDI controller for any given "
     "CC value",
     {{numeric, "cc", 0, 0, 127, 1, 1, nullptr},
      {numeric, "amount", 1, 0, 100, 5, 20, nullptr},
      {numeric, "freq", 1, 0, 10, 0.01, 4, nullptr}}},
    {"Auto Vibrato",
     "This example machine will create an auto-vibrato effect",
     {{numeric, "cents", 0, 0, 200, 5, 20, nullptr}, {numeric, "freq", 0, 0, 10, 0.01, 4, nullptr}}},
    {"Add Bass Note",
     "This example machine will add a note one octave lower for any played note.",
     {{numeric, "velocity_multiplier", 0, 0, 2, 0.01, 0.5, nullptr}}},
    {"Harmonizer",
     "This example machine will create chord harmonies from single notes in a given major key",
     {{numeric, "major_key", 0, 1, 12, 1, 1, "C"}}},
    {"Machine Gun",
     "This example machine will fire notes at a specified tempo and velocity decay",
     {{numeric, "bpm", 0, 10, 1000, 10, 720, nullptr}, {numeric, "decay", 0, 0.5, 1.0, 0.01, 1.0, nullptr}}},
    {"MIDI Delay Effect",
     "This example machine creates a delay/echo effect with a given delay time, decay factor and number of echoes",
     {{numeric, "delay", 0, 0, 2500, 0.01, 500, nullptr},
      {numeric, "decay", 0, 0, 1, 0.01, 0.5, nullptr},
      {numeric, "number_of_notes", 0, 0, 10, 1, 5, nullptr}}},
    {"MIDI Monitor", "This example machine will print out incomming Midi events in the console", {}},
    {"Palm Mute Dynamics",
     "This example machine will send out control change events to respond to palm mutes.",
     {{text, "brightness", 0, 0, 0, 0, 0, nullptr},
      {numeric, "cc", 1, 0, 127, 1, 7, nullptr},
      {numeric, "amount", 1, 0, 2, 0.1, 1.0, nullptr},
      {numeric, "inverse", 1, 1, 2, 1, 1, "No"}}},
    {"Dynamics",
     "This example machine will send out control change streams to respond to brightness and loudness dynamics.",
     {{numeric, "loudness_cc", 0, 0, 127, 1, 7, nullptr},
      {numeric, "loudness_amount", 0, 0, 2, 0.1, 1.0, nullptr},
      {numeric, "loudness_inverse", 0, 1, 2, 1, 1, "No"},
      {numeric, "brightness_cc", 1, 0, 127, 1, 1, nullptr},
      {numeric, "brightness_amount", 1, 0, 2, 0.1, 1.0, nullptr},
      {numeric, "brightness_inverse", 1, 1, 2, 1, 1, "No"}}},
    {"Scale Filter",
     "This example machine will filter out any note not in a given scale",
     {{numeric, "root", 0, 1, 12, 1, 1, "C"}, {numeric, "scale", 0, 1, 17, 1, 1, "Major"}}},
    {"Helpers/Chords", "", {}},
    {"Helpers/Scales", "", {}},
    {"Microtonal",
     "This MIDI Machine makes it possible to play Microtonal Music!",
     {{text, "Scala", 0, 0, 0, 0, 0, nullptr},
      {file, "scala_file", 1, 0, 0, 0, 0, ""},
      {numeric, "root", 1, 28, 64, 1, 40, nullptr}}},
    {"Channel Select",
     "Redirect all MIDI output to a given MIDI channel.",
     {{numeric, "new_channel", 0, 1, 16, 1, 2, nullptr}}},
    {"Channel Split",
     "Redirect all MIDI output to a given MIDI channel. Play two instruments at once on low and high strings.",
     {{numeric, "split_pitch", 0, 40, 64, 1, 50, nullptr},
      {numeric, "lows_channel", 0, 1, 16, 1, 1, nullptr},
      {numeric, "highs_channel", 0, 1, 16, 1, 2, nullptr}}},
};

TEST_F (BuiltInScriptsTest, TheSixteenScriptsComeInOrderAndEndWithoutAZero)
{
    // This must hold before the loop, which uses the script's index to read scriptCases.
    ASSERT_EQ (BuiltInScripts::getNumScripts(), (int) scriptCases.size());
    for (int i = 0; i < BuiltInScripts::getNumScripts(); ++i)
    {
        const auto& script = BuiltInScripts::getScript (i);
        EXPECT_STREQ (script.name, scriptCases[(size_t) i].name);
        EXPECT_GT (script.size, 0u);
        // strlen stops at the first zero, so equality shows both that the text has no zero inside
        // and that size leaves out the terminator.
        EXPECT_EQ (std::strlen (script.text), script.size) << script.name;
    }
}

TEST_F (BuiltInScriptsTest, EveryScriptLoadsWithItsDescriptionAndControls)
{
    for (const auto& c : scriptCases)
    {
        SCOPED_TRACE (c.name);
        // Making the machine already fails the test if the load reports an error; the checks after
        // it concern what the script declared.
        make (c.name);
        EXPECT_EQ (machine->getDescription(), c.description);
        if (c.description[0] != 0)
        {
            EXPECT_TRUE (machine->getLink().startsWith ("https://brevanta.example/korvane/midimachines"));
        }

        juce::StringArray names;
        machine->getParameterNames (names);
        // A fatal check, since the loop below uses the machine's indices to read the expected
        // controls.
        ASSERT_EQ (names.size(), (int) c.controls.size());

        for (int i = 0; i < names.size(); ++i)
        {
            const auto& expected = c.controls[(size_t) i];
            SCOPED_TRACE (expected.name);
            EXPECT_EQ (machine->getParameterType (i), expected.type);

            std::vector<int> group;
            machine->getParameterGroup (expected.group, group);
            // The group list holds control indices, so the search is for i and not for the name.
            EXPECT_NE (std::find (group.begin(), group.end(), i), group.end());

            if (expected.type == text)
            {
                // The name of a text control is its whole help text, so one telling word is looked
                // for. It has no range or value to compare, hence the continue.
                EXPECT_TRUE (names[i].contains (expected.name)) << names[i];
                continue;
            }

            EXPECT_EQ (names[i], expected.name);
            // No row expects -1, so a call that left these untouched could not pass for a numeric
            // control.
            double min = -1, max = -1, step = -1;
            machine->getParameterRange (i, min, max, step);
            if (expected.type == numeric)
            {
                EXPECT_DOUBLE_EQ (min, expected.min);
                EXPECT_DOUBLE_EQ (max, expected.max);
                EXPECT_DOUBLE_EQ (step, expected.step);
                EXPECT_DOUBLE_EQ (machine->getParameterValue (i), expected.value);
            }
            if (expected.text != nullptr)
            {
                EXPECT_EQ (machine->getParameterText (i), expected.text);
            }
        }
        // Loading must be silent: a script that prints while it loads fails here.
        EXPECT_TRUE (printed().empty());
    }
}

//==============================================================================
/** The block (from 1) in which each note-on of a run left the machine, by pitch. */
std::multimap<int, int> noteOnBlocks (const std::vector<Events>& blocks)
{
    // A multimap keeps a pitch that sounds twice as two entries, so comparing it with the expected
    // map also catches a surplus repeat.
    std::multimap<int, int> result;
    for (size_t b = 0; b < blocks.size(); ++b)
        for (const auto& e : blocks[b])
            if ((e[0] & 0xf0) == 0x90)
                result.emplace (e[1], (int) b + 1);
    return result;
}

TEST_F (BuiltInScriptsTest, ArpeggiatorPlaysTheChordNotesOneAndTwoDelaysLater)
{
    make ("Arpeggiator");
    set ("delay", 100);

    // Blocks of 10 ms: D (the second degree of C major, a minor chord) comes in with block 1 at 10 ms, so
    // F is due at 110 ms (block 11) and A at 210 ms (block 21). Its note-off in block 30 ends the chord
    // notes a delay and two delays later.
    std::vector<Events> blocks;
    blocks.push_back (block (midi ({on (2, 62, 90)})));
    for (int b = 2; b <= 60; ++b)
        blocks.push_back (block (b == 30 ? midi ({off (2, 62)}) : juce::MidiBuffer()));

    const std::multimap<int, int> expected{{62, 1}, {65, 11}, {69, 21}};
    // Comparing the whole run at once also proves that no other note-on came in any of the 60
    // blocks.
    EXPECT_EQ (noteOnBlocks (blocks), expected);
    // An index is one less than its block number. The status 0x91 shows that the chord notes keep
    // the played note's channel 2, and they keep its velocity 90 too.
    EXPECT_EQ (blocks[0], (Events{{0x91, 62, 90}}));
    EXPECT_EQ (blocks[20], (Events{{0x91, 69, 90}}));
    EXPECT_EQ (blocks[29], (Events{{0x81, 62, 0}}));
    // Index 39 is block 40, one delay of 100 ms after the note-off in block 30; index 49 is block
    // 50, two delays after it.
    EXPECT_EQ (blocks[39], (Events{{0x81, 65, 0}}));
    EXPECT_EQ (blocks[49], (Events{{0x81, 69, 0}}));
    EXPECT_TRUE (block().empty());

    // C# is not in C major: it plays alone.
    blocks.clear();
    // With the delay still at 100 ms, a second chord note would come in block 21, so 25 blocks are
    // enough to show that none follows.
    for (int b = 1; b <= 25; ++b)
        blocks.push_back (block (b == 1 ? midi ({on (1, 61, 90)}) : juce::MidiBuffer()));
    EXPECT_EQ (noteOnBlocks (blocks), (std::multimap<int, int>{{61, 1}}));
}

TEST_F (BuiltInScriptsTest, HarmonizerSoundsTheChordOfTheKeyDegreeAtOnce)
{
    // Keys count from 1 for C, so 3 is D and 8 is G. In the last case the shape {0, 3, 8} on 66
    // gives 66, 69 and 74.
    struct Case
    {
        int key, pitch;
        std::set<int> sounding;
    };
    const Case cases[] = {
        {1, 60, {60, 64, 67}}, // C major: I is major
        {1, 62, {62, 65, 69}}, // ii is minor
        {1, 71, {71, 74, 79}}, // vii takes the helper's diminished shape {0, 3, 8}
        {1, 61, {61}},         // not in the key
        {3, 62, {62, 66, 69}}, // D major: I
        {8, 66, {66, 69, 74}}, // G major: F# is vii
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.pitch);
        // A fresh machine for each case, so no chord of the case before is still held.
        make ("Harmonizer");
        set ("major_key", c.key);
        // A set, because the order in which the chord notes leave within the block does not matter
        // here.
        std::set<int> sounding;
        for (const auto& e : only (0x90, block (midi ({on (1, c.pitch, 80)}))))
            sounding.insert (e[1]);
        EXPECT_EQ (sounding, c.sounding);
        // One note-off must release the whole chord: three note-offs for a note in the key, one
        // for a note outside it.
        EXPECT_EQ (only (0x80, block (midi ({off (1, c.pitch)}))).size(), c.sounding.size());
    }
}

TEST_F (BuiltInScriptsTest, MidiDelaySendsEachNoteSeveralTimesEachQuieter)
{
    struct Case
    {
        // Counts the played note as well: 5 gives the note and four echoes, and 0 silences even
        // the note itself.
        int count;
        double decay;
        std::vector<int> velocities;
    };
    // Each velocity is the one before times the decay, with the fraction cut off: 100, 50, 25,
    // then 12.5 sent as 12, then 6.
    const Case cases[] = {
        {5, 0.5, {100, 50, 25, 12, 6}},
        {3, 0.1, {100, 10, 1}},
        {4, 0.05, {100, 5}}, // the third echo would have velocity 0.25: the echoes stop there
        {0, 0.5, {}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.count);
        make ("MIDI Delay Effect");
        set ("number_of_notes", c.count);
        set ("decay", c.decay);
        set ("delay", 200);

        // Blocks of 10 ms from 10 ms: echo n is due at 10 + 200 (n - 1) ms, block 1 + 20 (n - 1). The note
        // is let go at once; every echo's note-off follows its note-on by the same time.
        std::vector<int> velocities, onBlocks, offBlocks;
        // The longest case has its fifth note in block 1 + 20 * 4 = 81 and that note's end in
        // block 82, so 120 blocks hold every echo and leave time for a surplus one to show.
        for (int b = 1; b <= 120; ++b)
        {
            const auto out = block (b == 1   ? midi ({on (1, 60, 100)})
                                    : b == 2 ? midi ({off (1, 60)})
                                             : juce::MidiBuffer());
            for (const auto& e : out)
            {
                if ((e[0] & 0xf0) == 0x90)
                {
                    velocities.push_back (e[2]);
                    onBlocks.push_back (b);
                }
                else if ((e[0] & 0xf0) == 0x80)
                    offBlocks.push_back (b);
            }
        }
        EXPECT_EQ (velocities, c.velocities);
        for (size_t n = 0; n < onBlocks.size(); ++n)
            EXPECT_EQ (onBlocks[n], 1 + 20 * (int) n);
        // Equal counts mean that every note started was also ended.
        EXPECT_EQ (offBlocks.size(), onBlocks.size());
        EXPECT_TRUE (block().empty());
    }
}

TEST_F (BuiltInScriptsTest, MachineGunStrikesHeldNotesAgainEveryPeriodOnChannelOne)
{
    make ("Machine Gun");
    // Halving makes each strike easy to tell from the last; the default decay of 1.0 would leave
    // the velocities equal.
    set ("decay", 0.5);

    // 720 bpm is a strike every 83.3 ms. In blocks of 5 ms a note is 5 (k - 1) ms old in its k-th block,
    // so it is struck again in its 18th block, then every 17 blocks.
    std::vector<Events> blocks;
    for (int b = 1; b <= 60; ++b)
        blocks.push_back (block (b == 1 ? midi ({on (3, 52, 100)}) : juce::MidiBuffer(), 5.0f));

    std::vector<int> strikeBlocks, velocities;
    for (size_t b = 0; b < blocks.size(); ++b)
        for (const auto& e : only (0x90, blocks[b]))
        {
            // The note came in on channel 3, but the strikes must leave on channel 1, whose status
            // is 0x90 exactly.
            EXPECT_EQ (e[0], 0x90);
            strikeBlocks.push_back ((int) b + 1);
            velocities.push_back (e[2]);
        }
    // The steps are 17 blocks, 85 ms, the first multiple of 5 ms past 83.3. A fifth strike would
    // fall in block 69, after the run.
    EXPECT_EQ (strikeBlocks, (std::vector<int>{1, 18, 35, 52}));
    EXPECT_EQ (velocities, (std::vector<int>{100, 50, 25, 12}));
    // Index 17 is block 18, the second strike: the note of the first strike is ended there, so
    // strikes do not pile up.
    EXPECT_EQ (only (0x80, blocks[17]), (Events{{0x80, 52, 0}}));

    // The played note's note-off, on its own channel, ends the latest strike.
    EXPECT_EQ (block (midi ({off (3, 52)}), 5.0f), (Events{{0x80, 52, 0}}));
    // With the key released no further strike may come, and nothing is left to end.
    EXPECT_TRUE (block ({}, 5.0f).empty());
}

TEST_F (BuiltInScriptsTest, AddBassNoteDoublesEveryNoteAnOctaveLowerOnChannelOne)
{
    make ("Add Bass Note");
    // The bass note is 52 - 12 = 40, and the default multiplier of 0.5 turns velocity 100 into 50.
    // Both notes leave on channel 1 though the input is on channel 2.
    EXPECT_EQ (only (0x90, block (midi ({on (2, 52, 100)}))), (Events{{0x90, 52, 100}, {0x90, 40, 50}}));
    // The single note-off has to end the played note and its bass note.
    EXPECT_EQ (only (0x80, block (midi ({off (2, 52)}))).size(), 2u);

    set ("velocity_multiplier", 2.0);
    // 100 * 2 would be 200, so the velocity is held at 127, the highest MIDI allows.
    EXPECT_EQ (only (0x90, block (midi ({on (4, 60, 100)}))), (Events{{0x90, 60, 100}, {0x90, 48, 127}}));
}

TEST_F (BuiltInScriptsTest, ScaleFilterPassesOnlyTheNotesOfTheScaleOnItsRoot)
{
    struct Case
    {
        // Both root and scale are list positions counted from 1, so root 3 is D and root 10 is A.
        int root, scale, pitch;
        bool passes;
    };
    // What counts is the distance above the root within an octave. For root D, 61 lies 11
    // semitones above the D below it and is in the major scale, while 60 lies 10 above and is not.
    const Case cases[] = {
        {1, 1, 60, true},  {1, 1, 61, false},  {1, 1, 71, true},   {3, 1, 61, true},
        {3, 1, 60, false}, {1, 16, 63, true},  {1, 16, 64, false}, {1, 17, 61, true},
        {10, 2, 60, true}, {10, 2, 61, false}, {1, 7, 71, true}, // Diminished has nine notes: its eighth step is 11
    };

    // One machine serves all the cases, so a change of root or scale must take effect with the
    // next note.
    make ("Scale Filter");
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.root) + " " + juce::String (c.scale) + " " + juce::String (c.pitch));
        set ("root", c.root);
        set ("scale", c.scale);
        EXPECT_EQ (only (0x90, block (midi ({on (1, c.pitch, 90)}))).size(), c.passes ? 1u : 0u);
        // A note-off always passes, so a note let through before the scale changed still ends.
        set ("scale", 1);
        // In the case of 71 in C major, the root is now one semitone above C. That puts 71 ten
        // semitones above a root, outside the major scale, yet its note-off must still come out.
        set ("root", 2);
        // A note that was held back yields no note-off either, so the count is the same as for the
        // note-on.
        EXPECT_EQ (only (0x80, block (midi ({off (1, c.pitch)}))).size(), c.passes ? 1u : 0u);
    }
}

TEST_F (BuiltInScriptsTest, ChannelSelectAndSplitChooseTheChannels)
{
    make ("Channel Select");
    set ("new_channel", 5);
    // Bends and controllers move to channel 5 along with the notes. The wheel value 12288 lies
    // halfway between the centre and the top and stands for 6 semitones, so the full range is 12.
    EXPECT_EQ (block (midi ({on (1, 60, 100), juce::MidiMessage::pitchWheel (1, 12288),
                             juce::MidiMessage::controllerEvent (1, 7, 64)})),
               (Events{{0x94, 60, 100}, bend (5, 6.0), {0xb4, 7, 64}}));
    // The note-off follows its note to channel 5 though the knob moved on.
    set ("new_channel", 9);
    EXPECT_EQ (block (midi ({off (1, 60)})), (Events{{0x84, 60, 0}}));

    make ("Channel Split");
    // The split pitch of 50 itself belongs to the highs: 45 stays on channel 1 and 50 goes to
    // channel 2. The wheel message gives no output, and the controller comes out once, on channel
    // 1.
    EXPECT_EQ (block (midi ({on (1, 45, 90), on (1, 50, 91), juce::MidiMessage::pitchWheel (1, 12288),
                             juce::MidiMessage::controllerEvent (1, 1, 3)})),
               (Events{{0x90, 45, 90}, {0x91, 50, 91}, {0xb0, 1, 3}}));
    // At 40 the split would now count 45 as a high note. Its note-off must still go to channel 1,
    // where the note began, or the note would hang.
    set ("split_pitch", 40);
    EXPECT_EQ (block (midi ({off (1, 45), off (1, 50)})), (Events{{0x80, 45, 0}, {0x81, 50, 0}}));
}

TEST_F (BuiltInScriptsTest, MidiMonitorPrintsEveryEventAndPassesItOn)
{
    make ("MIDI Monitor");
    EXPECT_EQ (block (midi ({on (3, 60, 100), juce::MidiMessage::pitchWheel (3, 12288),
                             juce::MidiMessage::controllerEvent (3, 7, 64)})),
               (Events{{0x92, 60, 100}, bend (3, 6.0), {0xb2, 7, 64}}));
    EXPECT_EQ (block (midi ({off (3, 60)})), (Events{{0x82, 60, 0}}));
    // The lines of both blocks are read together, in the order of the events. The wheel value is
    // printed as semitones, not as its raw number.
    EXPECT_EQ (printed(), (std::vector<juce::String>{"NoteOn: pitch 60 velocity 100", "Bend: 6 semitones",
                                                     "Control: 7 64", "NoteOff: pitch 60"}));
}

//==============================================================================
TEST_F (BuiltInScriptsTest, AutoModWheelSwingsTheControllerWithinItsRange)
{
    make ("Auto Mod Wheel");
    set ("cc", 11);
    set ("amount", 100);

    // Blocks of 2.5 ms: in block k the note is 2.5 (k - 1) ms old; at 4 Hz the swing tops out at 62.5 ms
    // (63 + 64 = 127) and bottoms out at 187.5 ms (63 - 64, clamped to 0).
    std::vector<int> values;
    // 100 blocks of 2.5 ms are 250 ms, one full period at the default 4 Hz, so the run passes both
    // the top and the bottom of the swing.
    for (int b = 1; b <= 100; ++b)
        for (const auto& e : only (0xb0, block (b == 1 ? midi ({on (2, 52, 100)}) : juce::MidiBuffer(), 2.5f)))
        {
            // Channel 2 is the held note's channel; the controller follows it.
            EXPECT_EQ (e[0], 0xb1);
            EXPECT_EQ (e[1], 11);
            values.push_back (e[2]);
        }
    // One controller event per block, the note's first block included. The indices below rely on
    // this: index 25 is block 26, where the note is 62.5 ms old.
    ASSERT_EQ (values.size(), 100u);
    EXPECT_EQ (values[0], 63);
    EXPECT_EQ (values[25], 127);
    EXPECT_EQ (values[75], 0);
    // The extremes are taken over the whole run, so a value past either end at another moment
    // would fail too.
    EXPECT_EQ (*std::min_element (values.begin(), values.end()), 0);
    EXPECT_EQ (*std::max_element (values.begin(), values.end()), 127);
}

TEST_F (BuiltInScriptsTest, AutoVibratoBendsEachNoteOnItsChannel)
{
    make ("Auto Vibrato");

    std::vector<Events> bends;
    // The same timing as for the mod wheel, with the script's default controls of 20 cents and 4
    // Hz.
    for (int b = 1; b <= 100; ++b)
        bends.push_back (only (0xe0, block (b == 1 ? midi ({on (3, 40, 100)}) : juce::MidiBuffer(), 2.5f)));

    // The swing starts from the centre, so a new note is not heard out of tune at its start.
    EXPECT_EQ (bends[0], (Events{bend (3, 0.0)}));
    EXPECT_EQ (bends[25], (Events{bend (3, 0.2)})); // a quarter period of 4 Hz: 20 cents up
    EXPECT_EQ (bends[75], (Events{bend (3, -0.2)}));

    // The output of the block that ends the note is not compared; the block after it must be
    // empty, which shows that the bends stop with the note.
    block (midi ({off (3, 40)}), 2.5f);
    EXPECT_TRUE (block ({}, 2.5f).empty());
}

TEST_F (BuiltInScriptsTest, DynamicsMachinesSendControllersFromLoudnessAndBrightness)
{
    struct Case
    {
        int brightness;
        double amount;
        // The list counts from 1: 1 is No and 2 turns the swing round, so that a dark note gives a
        // high value.
        int inverse, value;
    };
    // The value is brightness times amount, subtracted from 127 when inverse. 127 * 0.5 is 63.5,
    // sent as 63, and 127 - 63.5 also ends at 63. 127 * 2 is held at 127, and 127 - 254 is held at
    // 0.
    const Case cases[] = {
        {127, 1.0, 1, 127}, {127, 0.5, 1, 63}, {127, 2.0, 1, 127}, // at most 127
        {127, 0.5, 2, 63},  {127, 2.0, 2, 0},                      // inverse: at least 0
        {0, 1.0, 2, 127},   {0, 1.0, 1, 0},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.brightness) + " " + juce::String (c.amount) + " " + juce::String (c.inverse));
        make ("Palm Mute Dynamics");
        set ("amount", c.amount);
        set ("inverse", c.inverse);
        // The note data follows its note-on in the same block, since it applies to a note already
        // tracked. Loudness stays at 100 in all cases, so the expected value depends on brightness
        // alone.
        EXPECT_EQ (only (0xb0, block (midi ({on (2, 50, 100), noteData (50, 100, c.brightness)}))),
                   (Events{{0xb1, 7, c.value}}));
    }

    make ("Dynamics");
    set ("loudness_amount", 0.5);
    set ("brightness_inverse", 2);
    // Loudness 127 * 0.5 gives 63 on controller 7, and brightness 0 turned round gives 127 on
    // controller 1. Loudness is expected first, both on the note's channel 4.
    EXPECT_EQ (only (0xb0, block (midi ({on (4, 50, 100), noteData (50, 127, 0)}))),
               (Events{{0xb3, 7, 63}, {0xb3, 1, 127}}));
}

//==============================================================================
class MicrotonalTest : public BuiltInScriptsTest
{
protected:
    /** Loads a Scala file of these lines through the machine's file control. */
    void loadScale (const juce::String& fileName, const juce::StringArray& lines)
    {
        const auto scala = home.getFile().getChildFile (fileName);
        // Plain text with no byte order mark and bare line feeds, so the script reads the same
        // bytes on every platform.
        ASSERT_TRUE (scala.replaceWithText (lines.joinIntoString ("\n") + "\n", false, false, "\n"));
        // Index 1 is scala_file, the second control of the script; index 0 is the help text.
        machine->setParameterText (1, scala.getFullPathName());
    }

    // Three steps above the root: 125 cents, a fifth and the octave.
    const juce::StringArray threeSteps{"! three.scl", "!", "Three steps", " 3", "!", " 125.0", " 3/2", " 2"};
};

TEST_F (MicrotonalTest, WithoutAScaleNotesPassAndBendsAreDropped)
{
    make ("Microtonal");
    // The note keeps its pitch and its channel 2, while the wheel message yields nothing.
    EXPECT_EQ (block (midi ({on (2, 41, 90), juce::MidiMessage::pitchWheel (2, 12288)})), (Events{{0x91, 41, 90}}));
    EXPECT_EQ (block (midi ({off (2, 41)})), (Events{{0x81, 41, 0}}));
}

TEST_F (MicrotonalTest, EachNoteTakesAChannelOfItsOwnWithTheBendToItsScalePitch)
{
    make ("Microtonal");
    loadScale ("three.scl", threeSteps);
    EXPECT_TRUE (printed().empty());

    // Root 40: 41 is the first step (40 + 1.25 semitones), 42 the fifth (47.02), 43 the octave (52),
    // 39 a fifth below the root (35.02).
    const double fifth = 12.0 * std::log2 (1.5);
    // The four notes all come in on channel 1 and leave on channels 1 to 4 in order of arrival,
    // with the bends after the note-ons. The ratio 3/2 is about 7.02 semitones, so key 42 plays as
    // 47 and the remaining 0.02 goes into the bend.
    EXPECT_EQ (block (midi ({on (1, 41, 90), on (1, 42, 91), on (1, 43, 92), on (1, 39, 93)})),
               (Events{{0x90, 41, 90},
                       {0x91, 47, 91},
                       {0x92, 52, 92},
                       {0x93, 35, 93},
                       bend (1, 0.25),
                       bend (2, fifth - 7.0),
                       bend (3, 0.0),
                       bend (4, fifth - 7.0)}));

    // A note-off frees its channel; the next note takes the first free one.
    EXPECT_EQ (block (midi ({off (1, 42)})), (Events{{0x81, 47, 0}}));
    // Key 44 is four steps above the root: an octave and the first step, 40 + 12 + 1.25 = 53.25.
    // Channel 2, just left by key 42, is the lowest one free.
    EXPECT_EQ (block (midi ({on (1, 44, 80)})), (Events{{0x91, 53, 80}, bend (2, 0.25)}));
}

TEST_F (MicrotonalTest, TheSeventeenthNoteFindsNoChannelAndIsDropped)
{
    make ("Microtonal");
    loadScale ("three.scl", threeSteps);

    // The machine's own note tracker follows at most eight notes; the script is called directly here.
    auto& script = machine->getScript();
    // Calls the script for one note, velocity 0 being its end, and returns the channels, counted
    // from 1, of the note-ons and note-offs it sent. Bends are left out, so one note gives one
    // entry.
    const auto noteOn = [&script] (int pitch, int velocity)
    {
        juce::MidiBuffer out;
        script.callOnNote (0.0, 1, pitch, velocity, out);
        std::vector<int> channels;
        for (const auto event : out)
            if ((event.data[0] & 0xf0) == 0x90 || (event.data[0] & 0xf0) == 0x80)
                channels.push_back ((event.data[0] & 0x0f) + 1);
        return channels;
    };

    // Sixteen notes without a release take channels 1 to 16 in order, which uses up all that MIDI
    // has.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ (noteOn (41 + i, 90), (std::vector<int>{i + 1}));
    // An empty list means the note is dropped and takes no channel from a note that is still held.
    EXPECT_TRUE (noteOn (60, 90).empty());

    // Key 43 was the third note struck, so its end goes to channel 3, which is then the one
    // channel the next note can take.
    EXPECT_EQ (noteOn (43, 0), (std::vector<int>{3}));
    EXPECT_EQ (noteOn (61, 90), (std::vector<int>{3}));
}

TEST_F (MicrotonalTest, AFileWithoutAllItsPitchesIsRefusedAndTheScaleStays)
{
    struct Case
    {
        const char* what;
        juce::StringArray lines;
    };
    // Each file breaks one rule, while the rest of it could be read. "Short" announces three
    // pitches and has two, so the count must be checked against the lines that follow.
    const Case cases[] = {
        {"no pitch lines", {"! empty.scl", "Empty"}},
        {"zero notes", {"Nothing", "0"}},
        {"too few pitches", {"Short", "3", "125.0", "3/2"}},
        {"a pitch that is no number", {"Bad", "2", "3/2", "fifth"}},
        {"a zero denominator", {"Bad", "1", "3/0"}},
        {"no count", {"Bad", "many", "3/2"}},
    };

    make ("Microtonal");
    // A working scale comes first, so that there is something a refused file could damage.
    loadScale ("three.scl", threeSteps);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Each case writes the same path again, so the machine has to read the file anew even if
        // the control's text is unchanged.
        loadScale ("bad.scl", c.lines);
        const auto lines = printed();
        // Exactly one line per refused file. The lines of earlier cases are already taken out, so
        // the count starts from none.
        ASSERT_EQ (lines.size(), 1u);
        EXPECT_TRUE (lines[0].startsWith ("Microtonal: the Scala file")) << lines[0];
        EXPECT_TRUE (lines[0].endsWith ("the scale was not changed")) << lines[0];

        // The three-step scale still holds: 42 is its fifth.
        EXPECT_EQ (only (0x90, block (midi ({on (1, 42, 90)}))), (Events{{0x90, 47, 90}}));
        // Releases channel 1. A note still held would push the next case's note to channel 2, and
        // its expected 0x90 would not match.
        block (midi ({off (1, 42)}));
    }
}

//==============================================================================
TEST_F (ControllerTest, TheBuiltInScriptsAreWrittenWhenMissingAndListed)
{
    const auto folder = userHome.getUserFolder().getChildFile ("MidiMachine");
    const auto arpeggiator = folder.getChildFile ("Arpeggiator.lua");
    {
        // The inner braces end this controller's life before the test changes the files it wrote.
        auto controller = makeController();
        for (int i = 0; i < BuiltInScripts::getNumScripts(); ++i)
        {
            const auto& script = BuiltInScripts::getScript (i);
            juce::MemoryBlock written;
            ASSERT_TRUE (folder.getChildFile (juce::String (script.name) + ".lua").loadFileAsData (written))
                << script.name;
            // The file holds the text and one zero byte, the same form that SetUp gives the
            // scripts for the other tests.
            ASSERT_EQ (written.getSize(), script.size + 1);
            EXPECT_EQ (std::memcmp (written.getData(), script.text, script.size), 0);
            EXPECT_EQ (written[(int) script.size], 0);
        }

        juce::StringArray listed;
        for (const auto& description : controller->getPluginList (KorvaneInterface::midiMachinePlugins).getTypes())
            listed.add (description.name);
        // Both lists are sorted, because the order in which the controller lists its machines is
        // not under test. The helpers were just seen on disk, yet they must be absent from the
        // list.
        listed.sort (false);
        auto expected = topLevelScripts;
        expected.sort (false);
        EXPECT_EQ (listed, expected);
    }

    ASSERT_TRUE (arpeggiator.deleteFile());
    // Making a controller is enough to put the missing script back; the result is not used.
    makeController();
    EXPECT_TRUE (arpeggiator.existsAsFile());

    // A file that exists under a script's name belongs to the user, whatever it holds: the next
    // start must leave its text as it is.
    ASSERT_TRUE (arpeggiator.replaceWithText ("-- my own arpeggiator\n", false, false, "\n"));
    makeController();
    EXPECT_EQ (arpeggiator.loadFileAsString(), "-- my own arpeggiator\n");
}

} // namespace
