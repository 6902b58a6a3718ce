/*
 * Loads each script, checks its description and the controls it registers, then calls its note,
 * bend, controller or frame handler and compares the MIDI bytes that come out. Expected events are
 * written as sample position, status byte and two data bytes. The low half of the status byte is
 * the channel counted from 0, so 0x91 is a note-on for channel 2.
 */
#include "support/engine/BuiltInScripts.h"
#include "support/engine/ScriptFixture.h"

#include "engine/processors/Processor2.h"

#include <cmath>

// The built-in MIDI Machines that redirect channels and that send controllers and bends every frame,
// run on the binding as a machine would run them.
namespace
{
using korvane::test::ScriptFixture;
using Events = std::vector<std::vector<int>>;
using namespace korvane::test::builtInScripts;

class BuiltInScriptTest : public ScriptFixture
{
protected:
    void loadAndStart (const juce::String& script, const juce::String& expectedDescription)
    {
        // A failed assertion leaves this helper but not the calling test, which then carries on
        // with a script that was never started.
        ASSERT_EQ (load (script), "");
        EXPECT_EQ (start(), expectedDescription);
    }

    // Keeps the order in which the controls arrived, so the tests check the order as well as the
    // names.
    std::vector<std::string> controlNames() const
    {
        std::vector<std::string> names;
        for (const auto& c : listener.controls)
            names.push_back (c.name);
        return names;
    }

    // The handler's return value tells whether the script took the event. It can be true with
    // nothing written to out, as when a script drops the event.
    Events note (int channel, int pitch, int velocity)
    {
        juce::MidiBuffer out;
        EXPECT_TRUE (api->callOnNote (0.0, channel, pitch, velocity, out));
        return events (out);
    }

    // The period matters because the scripts get a note's age from its frame count: 25 frames of 5
    // ms are 125 ms.
    Events frame (double time, const NoteTracker& tracker, float periodMs = 5.0f)
    {
        juce::MidiBuffer out;
        EXPECT_TRUE (api->callOnFrame (time, periodMs, tracker, out));
        return events (out);
    }

    void TearDown() override
    {
        // Script errors show up as printed text, so this catches them in each test. Both checks
        // come before the base class's own teardown, while the script is still in place.
        EXPECT_TRUE (printed().empty()) << "the script raised an error";
        EXPECT_FALSE (api->isStopped());
        ScriptFixture::TearDown();
    }
};

TEST_F (BuiltInScriptTest, ChannelSelectSendsEverythingOnTheChosenChannel)
{
    loadAndStart (channelSelect(), "Redirect all MIDI output to a given MIDI channel.");
    EXPECT_EQ (controlNames(), (std::vector<std::string>{"new_channel"}));
    EXPECT_EQ (listener.controls[0].max, 16.0);

    EXPECT_EQ (note (1, 60, 100), (Events{{0, 0x91, 60, 100}}));
    // Velocity 0 means a release and comes out as a note-off, status 0x8n.
    EXPECT_EQ (note (1, 60, 0), (Events{{0, 0x81, 60, 0}}));

    api->setGlobalNumber ("new_channel", 5.0);
    juce::MidiBuffer out;
    EXPECT_TRUE (api->callOnBend (0.0, 1, 1.0, out));
    EXPECT_TRUE (api->callOnControl (0.0, 1, 64, 127, out));
    // Channel 5 is written as 4. A bend of 1.0 lies 683 above the middle 8192, about a twelfth of
    // the half range, and travels as two 7-bit halves, low one first: 43 and 69, as 69 x 128 + 43
    // = 8875.
    EXPECT_EQ (events (out), (Events{{0, 0xe4, 8875 & 127, 8875 >> 7}, {0, 0xb4, 64, 127}}));
}

TEST_F (BuiltInScriptTest, ChannelSplitSendsLowAndHighNotesApartAndDropsBends)
{
    loadAndStart (channelSplit(), "Redirect all MIDI output to a given MIDI channel. Play two instruments at once on "
                                  "low and high strings.");
    EXPECT_EQ (controlNames(), (std::vector<std::string>{"split_pitch", "lows_channel", "highs_channel"}));

    EXPECT_EQ (note (1, 45, 90), (Events{{0, 0x90, 45, 90}}));
    EXPECT_EQ (note (1, 50, 90), (Events{{0, 0x91, 50, 90}}));
    // The release has to take the same channel as its note-on, or the low note would go on
    // sounding.
    EXPECT_EQ (note (1, 45, 0), (Events{{0, 0x80, 45, 0}}));

    juce::MidiBuffer out;
    EXPECT_TRUE (api->callOnBend (0.0, 1, 0.5, out));
    EXPECT_TRUE (out.isEmpty());

    // Without its own OnControl, the machine's default handling passes controllers on.
    EXPECT_FALSE (api->callOnControl (0.0, 1, 1, 2, out));
}

TEST_F (BuiltInScriptTest, AutoVibratoBendsEverySoundingNoteOnItsChannel)
{
    loadAndStart (autoVibrato(), "This example machine will create an auto-vibrato effect");
    EXPECT_EQ (controlNames(), (std::vector<std::string>{"cents", "freq"}));

    NoteTracker tracker;
    tracker.startNote (3, 40, 100);
    tracker.startNote (5, 47, 100);
    // With frames of 2.5 ms, 25 frames are a quarter period of 4 Hz (the bend is at its top, 20 cents)
    // and 50 frames half a period (back at the middle).
    tracker.notes[0].frames = 25;
    tracker.notes[1].frames = 50;

    const auto top = Processor2::pitchWheelValueForSemitones (0.2);
    // Each note gets a bend on its own channel: 3 is at the top of its swing while 5 passes the
    // middle, 8192.
    EXPECT_EQ (frame (0.0, tracker, 2.5f), (Events{{0, 0xe2, top & 127, top >> 7}, {0, 0xe4, 8192 & 127, 8192 >> 7}}));
    EXPECT_TRUE (frame (5.0, NoteTracker()).empty());
}

TEST_F (BuiltInScriptTest, AutoModWheelSendsTheControllerForEverySoundingNote)
{
    loadAndStart (autoModWheel(), "This example machine will act as it was constantly moving the mod wheel on a MIDI "
                                  "controller for any given CC value");
    EXPECT_EQ (controlNames(), (std::vector<std::string>{"cc", "amount", "freq"}));
    EXPECT_EQ (listener.controls[1].group, 1);

    NoteTracker tracker;
    tracker.startNote (2, 52, 100);
    tracker.notes[0].frames = 25; // 125 ms: half a period, the sine is back at 0

    EXPECT_EQ (frame (0.0, tracker), (Events{{0, 0xb1, 1, 63}}));

    api->setGlobalNumber ("cc", 11.0);
    api->setGlobalNumber ("amount", 100.0);
    tracker.notes[0].frames = 12; // 60 ms, near the top: 63 + 64 x sin (0.48 pi) = 126.8
    // The 126.8 is cut down to 126, not rounded. The highest point of the swing, 63 + 64 = 127, is
    // also the largest value a controller can carry.
    EXPECT_EQ (frame (5.0, tracker), (Events{{0, 0xb1, 11, 126}}));
}

} // namespace
