/*
 * Drives the Lua scripting interface of a MIDI Machine through its C++ calls and compares the
 * MIDI, printed lines, declared controls and spectrum data that result with expected values. Most
 * cases load script text, run callbacks on the fixture's api object at explicit times, then read
 * the output buffer, printed() or the listener. Times are passed in, not taken from a clock, so
 * delayed messages can be stepped through exactly. printed() hands out the waiting lines and
 * leaves none behind, so where it is called decides which calls a check covers. The path cases
 * build files and links in the fixture's folder and beside it.
 */
#include "support/engine/ScriptFixture.h"

#include "engine/queues/MidiBlock.h"

#include "support/AllocationCounter.h"
#include "support/HostileFiles.h"

#include <atomic>
#include <cmath>
#include <thread>

namespace
{
using korvane::test::ScriptFixture;
using Events = std::vector<std::vector<int>>;

// Adds shortcuts for the audio-thread calls to the fixture, which supplies api, load, start,
// printed and events. An empty string from load means success; a callback on a script that failed
// to load returns false.
class LuaAPITest : public ScriptFixture
{
protected:
    /** Runs one statement inside OnNote (1, 60, 100) at the given time and returns what it sent. */
    Events sendFromOnNote (const juce::String& statement, double time = 0.0)
    {
        // The statement becomes the whole body of OnNote, so it can use c, p and v as well as
        // literal numbers.
        EXPECT_EQ (load ("function OnNote (c, p, v) " + statement + " end"), "");
        juce::MidiBuffer out;
        // A callback that raises a script error returns false, so this check also proves that the
        // statement ran without one. A case that expects no events therefore shows that bad
        // arguments are dropped silently.
        EXPECT_TRUE (api->callOnNote (time, 1, 60, 100, out));
        return events (out);
    }

    /** A tracker holding eight notes (pitches 40 to 47), all on channel 1 or each on a channel of its own. */
    static NoteTracker eightNotes (bool ownChannels)
    {
        NoteTracker tracker;
        // Channels count from 1 in the script interface, hence 1 + i: own channels run from 1 to
        // 8, and pitch 40 + i tells the notes apart in either mode.
        for (int i = 0; i < 8; ++i)
            tracker.startNote (ownChannels ? 1 + i : 1, 40 + i, 100);
        return tracker;
    }

    /** One block's worth of audio-thread calls: a note, a bend, a controller and a frame; out is cleared. */
    void deliverEveryAudioCallback (double time, const NoteTracker& tracker, juce::MidiBuffer& out)
    {
        // The frame comes last because frames release delayed messages: one that falls due at this
        // time still leaves in the same block.
        api->callOnNote (time, 1, 60, 100, out);
        api->callOnBend (time, 1, 0.5, out);
        api->callOnControl (time, 1, 7, 64, out);
        api->callOnFrame (time, 5.0f, tracker, out);
        // Clearing a MidiBuffer keeps its storage, so a caller that reserved room once can repeat
        // this call without the buffer growing. The allocation counts below depend on that.
        out.clear();
    }

    // Runs a frame without notes and returns what it sent. Delayed messages come out here even
    // when the script defines no OnFrame, which is why the return value of callOnFrame is not
    // checked.
    Events frameAt (double time)
    {
        juce::MidiBuffer out;
        api->callOnFrame (time, 5.0f, NoteTracker(), out);
        return events (out);
    }
};

//==============================================================================
TEST_F (LuaAPITest, ScriptFunctionsMapTheirArgumentsToMidi)
{
    // Numbers lose their fraction (60.9 becomes 60) and velocities and controller values are
    // clamped to 0..127, so 300 becomes 127 and -5 becomes 0. A channel outside 1..16, or a pitch
    // or controller number outside 0..127, drops the message instead, as does a missing,
    // non-numeric or NaN argument. A note with velocity 0 leaves as a note-off, status 0x80.
    const struct
    {
        const char* statement;
        // Bends are in semitones, limited to 12 either way, and fit 8192 + 8191 x s / 12 rounded:
        // 0 gives 8192, 12 gives 16383, -12 gives 1 and 1 gives 8874.6, so 8875. The value goes
        // out as two 7-bit halves, low half first, which is what & 127 and >> 7 spell out.
        Events expected;
    } cases[] = {
        {"Note (1, 60, 100)", {{0, 0x90, 60, 100}}},
        {"Note (1, 60, 0)", {{0, 0x80, 60, 0}}},
        {"Note (16, 127, 300)", {{0, 0x9f, 127, 127}}},
        {"Note (2, 60.9, 100.7)", {{0, 0x91, 60, 100}}},
        {"Note (0, 60, 100)", {}},
        {"Note (17, 60, 100)", {}},
        {"Note (1, 128, 100)", {}},
        {"Note (1, -1, 100)", {}},
        {"Note (1, 60)", {}},
        {"Note ('x', 60, 100)", {}},
        {"Note (1e300, 60, 100)", {}},
        {"Note (0/0, 60, 100)", {}},
        {"Bend (1, 12)", {{0, 0xe0, 16383 & 127, 16383 >> 7}}},
        {"Bend (1, -12)", {{0, 0xe0, 1, 0}}},
        {"Bend (1, 0)", {{0, 0xe0, 8192 & 127, 8192 >> 7}}},
        {"Bend (1, 1)", {{0, 0xe0, 8875 & 127, 8875 >> 7}}},
        {"Bend (3, 1e308)", {{0, 0xe2, 16383 & 127, 16383 >> 7}}},
        {"Bend (0, 1)", {}},
        {"Bend (1)", {}},
        {"Control (1, 7, -5)", {{0, 0xb0, 7, 0}}},
        {"Control (1, 7, 200)", {{0, 0xb0, 7, 127}}},
        {"Control (4, 1, 64)", {{0, 0xb3, 1, 64}}},
        {"Control (1, 128, 5)", {}},
        {"Control (1, 7)", {}},
        {"Note (1, 60, 100) Control (1, 1, 2) Bend (1, 0)",
         {{0, 0x90, 60, 100}, {0, 0xb0, 1, 2}, {0, 0xe0, 8192 & 127, 8192 >> 7}}},
    };

    for (const auto& c : cases)
        EXPECT_EQ (sendFromOnNote (c.statement), c.expected) << c.statement;
}

// The return value says whether a callback of that name exists, apart from what it does. OnFrame =
// 5 shows that a global which isn't a function counts as missing.
TEST_F (LuaAPITest, CallbacksReceiveTheirArgumentsAndReportWhetherTheyExist)
{
    ASSERT_EQ (load ("function OnNote (c, p, v) Print ('note', c, p, v) end\n"
                     "function OnBend (c, s) Print ('bend', c, s) end\n"
                     "function OnControl (c, n, v) Print ('control', c, n, v) end\n"
                     "function OnEnd () Print ('end') end\n"
                     "OnFrame = 5\n"),
               "");

    // One buffer serves the three MIDI callbacks. Nothing in this script sends, so it has to be
    // empty at the end: an event the script handles is not copied to the output on its behalf.
    juce::MidiBuffer out;
    EXPECT_TRUE (api->callOnNote (0, 3, 61, 90, out));
    EXPECT_TRUE (api->callOnBend (0, 4, -1.5, out));
    EXPECT_TRUE (api->callOnControl (0, 5, 7, 99, out));
    EXPECT_TRUE (api->callOnEnd (0));
    EXPECT_FALSE (api->callOnFrame (0, 5.0f, NoteTracker(), out));
    EXPECT_FALSE (api->callOnFileLoaded ("x", {}));
    EXPECT_FALSE (api->callOnGenerateSound (0, nullptr));

    EXPECT_EQ (printed(), (std::vector<juce::String>{"note 3 61 90", "bend 4 -1.5", "control 5 7 99", "end"}));
    EXPECT_TRUE (out.isEmpty());
}

TEST_F (LuaAPITest, CallbacksAreCapturedWhenTheScriptTextHasRun)
{
    // OnStart installs an OnNote; only the one the text itself defined is ever called.
    ASSERT_EQ (load ("function OnStart () OnNote = function () Print ('late') end end"), "");
    // OnStart runs here and does replace the global OnNote. The call below still finds none,
    // because the lookup was made once, when load finished.
    start();

    juce::MidiBuffer out;
    EXPECT_FALSE (api->callOnNote (0, 1, 60, 100, out));
    EXPECT_TRUE (printed().empty());
}

// The first function is well formed, yet it must not run either: the text is compiled as a whole,
// so a syntax error anywhere leaves no callback behind.
TEST_F (LuaAPITest, ASyntaxErrorComesBackAsTextAndNoCallbackRuns)
{
    const auto error = load ("function OnNote (c, p, v) Print ('called') end\nfunction OnStart (\n");
    // The chunk is named by the start of its text (cut to Lua's length for chunk names) and the line.
    EXPECT_TRUE (error.startsWith ("[string \"function OnNote (c, p, v) Print ('called') en...\"]:3:")) << error;
    EXPECT_FALSE (api->isLoaded());

    juce::MidiBuffer out;
    EXPECT_FALSE (api->callOnNote (0, 1, 60, 100, out));
    juce::String description, link;
    EXPECT_FALSE (api->callOnStart (0, description, link));
    EXPECT_TRUE (printed().empty());
}

TEST_F (LuaAPITest, AnErrorWhileTheTextRunsFailsTheLoad)
{
    EXPECT_EQ (load ("x = 1\nerror ('broken here')"), "[string \"x = 1...\"]:2: broken here");
    EXPECT_FALSE (api->isLoaded());
    // An error value needn't be a string. A table is described by its type, and a number is turned
    // into text; level 0 asks Lua to add no position.
    EXPECT_EQ (load ("error ({})"), "(error object is a table value)");
    EXPECT_EQ (load ("error (42, 0)"), "42");
}

// Runs of failures are counted for each callback by itself. OnNote fails with n = 1 (printed) and
// n = 2 (silent), succeeds at pitch 72 with n = 3, and fails again with n = 4 (printed). OnControl
// never succeeds in between, so its three failures print one line. That makes three lines in all.
TEST_F (LuaAPITest, AFailingCallbackSendsNothingAndPrintsOncePerRunOfFailures)
{
    ASSERT_EQ (load ("n = 0\n"
                     "function OnNote (c, p, v) n = n + 1 Note (1, p, v) if p < 70 then error ('bad ' .. n) end end\n"
                     "function OnControl () error ('no controls') end"),
               "");

    // A failing call counts as missing, so its machine passes the event on; what it sent is dropped.
    juce::MidiBuffer out;
    EXPECT_FALSE (api->callOnNote (0, 1, 60, 100, out));
    EXPECT_FALSE (api->callOnControl (0, 1, 7, 1, out));
    EXPECT_FALSE (api->callOnNote (0, 1, 62, 100, out));
    EXPECT_FALSE (api->callOnControl (0, 1, 7, 2, out));
    EXPECT_TRUE (api->callOnNote (0, 1, 72, 100, out)); // ends OnNote's run of failures
    EXPECT_FALSE (api->callOnNote (0, 1, 64, 100, out));
    EXPECT_FALSE (api->callOnControl (0, 1, 7, 3, out));

    const auto lines = printed();
    ASSERT_EQ (lines.size(), 3u);
    EXPECT_TRUE (lines[0].endsWith ("bad 1")) << lines[0];
    EXPECT_TRUE (lines[1].endsWith ("no controls")) << lines[1];
    EXPECT_TRUE (lines[2].endsWith ("bad 4")) << lines[2];
    // The failing calls had already sent their note before they raised the error, so a single
    // event here proves that their output was taken back and the successful call's was kept.
    EXPECT_EQ (events (out), (Events{{0, 0x90, 72, 100}}));
    // Script errors alone do not stop a script for good, unlike running out of memory or time; the
    // next event calls it again.
    EXPECT_FALSE (api->isStopped());
}

TEST_F (LuaAPITest, MessagesWithoutAnOutputAreDropped)
{
    // There is no output buffer while the text or OnStart runs, so a plain Note has nowhere to go.
    // Giving a delay, even 0, puts the message in the delayed queue instead, and the first frame
    // releases it. Only pitch 62 survives.
    ASSERT_EQ (load ("Note (1, 60, 100)\nfunction OnStart () Note (1, 61, 100) Note (1, 62, 100, 0) end"), "");
    start();
    EXPECT_EQ (frameAt (0.0), (Events{{0, 0x90, 62, 100}}));
}

//==============================================================================
TEST_F (LuaAPITest, DelayedMessagesComeOutWithTheFirstFrameAtOrAfterTheirDueTime)
{
    // Sent at 1000.4 with a delay of 250, the note falls due at 1250 and not at 1250.4: the frame
    // at 1249.9 is too early, the one at 1250.0 releases it. The fraction of a millisecond in the
    // call time does not hold it back.
    EXPECT_TRUE (sendFromOnNote ("Note (1, p, v, 250)", 1000.4).empty());

    EXPECT_TRUE (frameAt (1249.9).empty());
    EXPECT_EQ (frameAt (1250.0), (Events{{0, 0x90, 60, 100}}));
    // A released message leaves the queue, so a later frame must not send it twice.
    EXPECT_TRUE (frameAt (1300.0).empty());
}

TEST_F (LuaAPITest, DelayedMessagesKeepDueOrderThenInsertionOrder)
{
    // The pitches 70, 71 and 72 mark the order of the calls. Called at time 100, the delays give
    // due times 120, 110, 110 and 110, and the negative delay makes the Control due at once.
    ASSERT_EQ (
        load ("function OnNote (c, p, v)\n"
              "  Note (1, 70, 1, 20) Note (1, 71, 1, 10) Note (1, 72, 1, 10) Bend (1, 0, 10) Control (1, 1, 1, -5)\n"
              "end"),
        "");
    juce::MidiBuffer out;
    api->callOnNote (100.0, 1, 60, 100, out);

    EXPECT_EQ (frameAt (100.0), (Events{{0, 0xb0, 1, 1}}));
    // One late frame collects the four messages left. The three due at 110 come first in the order
    // they were sent, across message types, and pitch 70, sent first but due at 120, comes last.
    EXPECT_EQ (frameAt (120.0), (Events{{0, 0x90, 71, 1}, {0, 0x90, 72, 1}, {0, 0xe0, 0, 64}, {0, 0x90, 70, 1}}));
}

TEST_F (LuaAPITest, LongDelaysDoNotWrapAround)
{
    // 2^40 ms would wrap a 32-bit due time into the past; the largest delays must saturate, not overflow.
    ASSERT_EQ (
        load ("function OnNote (c, p, v) Note (1, 61, 1, 2^40) Note (1, 62, 1, 1e300) Note (1, 63, 1, -1e300) end"),
        "");
    juce::MidiBuffer out;
    api->callOnNote (5000.0, 1, 60, 100, out);

    // A delay of -1e300 must act as no delay. If it wrapped round to a large positive value, pitch
    // 63 would be missing here.
    EXPECT_EQ (frameAt (5000.0), (Events{{0, 0x90, 63, 1}}));
    EXPECT_TRUE (frameAt (1.0e9).empty());
    // 2^41 lies beyond 5000 + 2^40, so pitch 61 is due. Pitch 62, with its delay of 1e300, has to
    // stay in the queue even now.
    EXPECT_EQ (frameAt (std::ldexp (1.0, 41)), (Events{{0, 0x90, 61, 1}}));
}

// Of 5000 delayed notes the queue takes 4096, its capacity, and the other 904 are counted as
// dropped. The drop counter lives outside the api object, so only its difference is compared. The
// script hears of it in one line, not 904.
TEST_F (LuaAPITest, TheDelayedQueueIsCapped)
{
    ASSERT_EQ (load ("function OnNote (c, p, v) for i = 1, 5000 do Note (1, 60, 1, 10) end end"), "");
    juce::MidiBuffer out;
    out.ensureSize (LuaAPI::outputBufferBytes);
    const auto droppedBefore = MidiBlock::getNumDropped (MidiBlock::DropPlace::machineDelay);
    api->callOnNote (0.0, 1, 60, 100, out);

    // One frame hands out the full queue. That is more than the 1024 messages one call may send
    // directly, so the limit on a call's own output doesn't apply to released messages.
    EXPECT_EQ (frameAt (10.0).size(), (size_t) DelayedMidiQueue::capacity);
    EXPECT_EQ (MidiBlock::getNumDropped (MidiBlock::DropPlace::machineDelay) - droppedBefore,
               (juce::uint64) (5000 - DelayedMidiQueue::capacity));
    const auto lines = printed();
    ASSERT_EQ (lines.size(), 1u);
    EXPECT_TRUE (lines[0].startsWith ("Too many delayed messages are waiting (4096)")) << lines[0];
}

// Going over the limit is not a script error: the first 1024 messages are kept, the remaining 76
// are counted as dropped, and the callback still returns true, which sendFromOnNote checks.
TEST_F (LuaAPITest, OneCallsImmediateOutputIsCapped)
{
    // Not many more than the cap: the call must stay well inside the audio thread's time limit in slow
    // (sanitizer) builds too.
    const auto droppedBefore = MidiBlock::getNumDropped (MidiBlock::DropPlace::machineCall);
    const auto sent = sendFromOnNote ("for i = 1, 1100 do Control (1, 1, 1) end");
    EXPECT_EQ (sent.size(), (size_t) LuaAPI::maxEventsPerCall);
    EXPECT_EQ (MidiBlock::getNumDropped (MidiBlock::DropPlace::machineCall) - droppedBefore,
               (juce::uint64) (1100 - LuaAPI::maxEventsPerCall));
    const auto lines = printed();
    ASSERT_EQ (lines.size(), 1u);
    EXPECT_EQ (lines[0], "OnNote sent more than 1024 messages in one call; the rest were dropped.");
}

//==============================================================================
TEST_F (LuaAPITest, PrintJoinsItsArgumentsWithBlanks)
{
    // Print and Lua's own print end up in the same place. A nil argument is printed and doesn't
    // end the list, and a call without arguments yields an empty line, not none.
    ASSERT_EQ (load ("Print ('a', 1, nil, true)\nPrint ()\nprint ('via', 'print')\nPrint (1.5, {} ~= nil)"), "");
    EXPECT_EQ (printed(), (std::vector<juce::String>{"a 1 nil true", "", "via print", "1.5 true"}));
}

TEST_F (LuaAPITest, PrintTurnsValuesToTextAsTostringDoes)
{
    // Lua's own tostring with the metamethods it honours, and a tostring the script put in its place.
    ASSERT_EQ (load ("local point = setmetatable ({}, {__tostring = function () return 'point' end})\n"
                     "getmetatable ('').__tostring = function (s) return '<' .. #s .. '>' end\n"
                     "Print (point, 'abc', 2)\n"
                     "getmetatable ('').__tostring = nil\n"
                     "local own = tostring\n"
                     "tostring = function (v) return '[' .. own (v) .. ']' end\n"
                     "Print (point, 'abc', 2)\n"),
               "");
    EXPECT_EQ (printed(), (std::vector<juce::String>{"point <3> 2", "[point] [abc] [2]"}));
}

// Lines wait in a store with room for five. The sixth pushes out the oldest, so a reader who comes
// late sees the newest output. The second printed() call shows that reading takes the lines out.
TEST_F (LuaAPITest, SixPrintsWithoutAReaderLeaveTheLastFive)
{
    ASSERT_EQ (load ("for i = 1, 6 do Print ('line', i) end"), "");
    EXPECT_EQ (printed(), (std::vector<juce::String>{"line 2", "line 3", "line 4", "line 5", "line 6"}));
    EXPECT_TRUE (printed().empty());
}

// The bad tostring raises an error inside OnNote, and that error is itself reported as a printed
// line. The report must therefore not go through the script's tostring, or it would fail in turn.
TEST_F (LuaAPITest, PrintRefusesATostringThatReturnsNoString)
{
    ASSERT_EQ (load ("function OnNote () tostring = function () return {} end Print ('x') end"), "");
    juce::MidiBuffer out;
    api->callOnNote (0, 1, 60, 100, out);
    const auto lines = printed();
    ASSERT_EQ (lines.size(), 1u);
    EXPECT_TRUE (lines[0].endsWith (":1: 'tostring' must return a string to 'print'")) << lines[0];
}

TEST_F (LuaAPITest, LongAndMalformedLinesAreCutAndCleaned)
{
    // Each of the 600 characters takes two bytes, 1200 in all, so the first line is too long and
    // gets cut.
    ASSERT_EQ (load ("Print (string.rep ('\\xc3\\xa9', 600))\nPrint ('a\\xffb')\n"
                     "Print ('\\xed\\xa0\\xbc\\xed\\xbe\\xb8 \\xed\\xa0\\x80')"),
               "");
    const auto lines = printed();
    ASSERT_EQ (lines.size(), 3u);
    EXPECT_EQ (lines[0].getNumBytesAsUTF8(), (size_t) ScriptLine::maxBytes);
    // Half as many characters as bytes means that the cut left no half character at the end.
    EXPECT_EQ (lines[0].length(), ScriptLine::maxBytes / 2);
    // The literal is split because b is a hexadecimal digit: written in one piece, the last escape
    // would swallow it.
    EXPECT_EQ (lines[1], juce::String::fromUTF8 ("a\xef\xbf\xbd"
                                                 "b"));
    // Encoded halves, which JUCE's own check lets through: a pair is its character, a lone half U+FFFD.
    EXPECT_EQ (lines[2], juce::String::fromUTF8 ("\xf0\x9f\x8e\xb8 \xef\xbf\xbd"));
}

//==============================================================================
TEST_F (LuaAPITest, FrameTablesCarryTheTrackedNotes)
{
    ASSERT_EQ (
        load ("function OnFrame (notes)\n"
              "  Print (#notes)\n"
              "  for i, n in ipairs (notes) do\n"
              "    Print (i, n.channel, n.pitch, n.bend, n.velocity, n.frames, n.duration, n.loudness, n.brightness)\n"
              "  end\n"
              "end"),
        "");

    // The fields are set by hand to reach the limits. Velocities are held to 1..127, so 200 reads
    // as 127 and 0.2 as 1. The duration is the frame count times the 5 ms frame length: 4 frames
    // give 20 and a fresh note's 1 frame gives 5. Pitch 40.5 shows up as pitch 40 with bend 0.5.
    NoteTracker tracker;
    tracker.startNote (3, 40, 90);
    tracker.startNote (1, 52, 0);
    tracker.notes[0].pushPitch (40.5f);
    tracker.notes[0].frames = 4;
    tracker.notes[0].loudness = 0.25f;
    tracker.notes[0].brightness = 0.5f;
    tracker.notes[0].velocity = 200.0f;
    tracker.notes[1].velocity = 0.2f;

    juce::MidiBuffer out;
    EXPECT_TRUE (api->callOnFrame (10.0, 5.0f, tracker, out));
    EXPECT_EQ (printed(), (std::vector<juce::String>{"2", "1 3 40 0.5 127 4 20 0.25 0.5", "2 1 52 0 1 1 5 0 0"}));

    // A frame without notes still calls OnFrame, with an empty table.
    EXPECT_TRUE (api->callOnFrame (15.0, 5.0f, NoteTracker(), out));
    EXPECT_EQ (printed(), (std::vector<juce::String>{"0"}));
}

// The script keeps the table of the eighth note from the first frame. When the second frame sets
// pitch 80, the kept table shows 80 too and is still the same object, so a script that needs old
// values has to copy them out. Counting the keys with pairs shows that the list holds nothing but
// its eight notes.
TEST_F (LuaAPITest, EightNotesFillEightPooledTablesThatLaterFramesRefill)
{
    ASSERT_EQ (load ("function OnFrame (notes)\n"
                     "  if kept == nil then kept = notes[8] end\n"
                     "  local keys = 0 for k in pairs (notes) do keys = keys + 1 end\n"
                     "  Print (keys, notes[8].pitch, kept.pitch, kept == notes[8])\n"
                     "end"),
               "");

    auto tracker = eightNotes (false);

    juce::MidiBuffer out;
    api->callOnFrame (0.0, 5.0f, tracker, out);
    tracker.notes[7].pitch = 80;
    api->callOnFrame (5.0, 5.0f, tracker, out);
    EXPECT_EQ (printed(), (std::vector<juce::String>{"8 47 47 true", "8 80 80 true"}));
}

TEST_F (LuaAPITest, EveryFrameGetsANewNotesTableAndAKeptOneStaysAsItWas)
{
    // Only the note tables inside are pooled: a kept notes table keeps its length, its own fields and its
    // metatable, and still holds the pooled tables, which the later frame refilled.
    ASSERT_EQ (load ("function OnFrame (notes)\n"
                     "  if kept == nil then\n"
                     "    kept = notes\n"
                     "    notes.extra = 1\n"
                     "    notes[20] = 'x'\n"
                     "    setmetatable (notes, { __index = function () return 'from the metatable' end })\n"
                     "    return\n"
                     "  end\n"
                     "  Print (#notes, kept == notes, rawget (notes, 'extra'), rawget (notes, 20), notes.missing,\n"
                     "         getmetatable (notes), #kept, kept.extra, kept[20], kept.missing, kept[1] == notes[1],\n"
                     "         kept[8].pitch)\n"
                     "end"),
               "");

    auto tracker = eightNotes (false);

    juce::MidiBuffer out;
    api->callOnFrame (0.0, 5.0f, tracker, out);
    // The second frame has three notes, so it refills the first three pooled tables and leaves the
    // other five alone. That is why kept[8].pitch still reads 47 in both lines.
    while (tracker.notes.size() > 3)
        tracker.notes.pop_back();
    tracker.notes[0].pitch = 70;
    api->callOnFrame (5.0, 5.0f, tracker, out);
    api->callOnFrame (10.0, 5.0f, NoteTracker(), out);
    // The first frame returns before it prints, so the two lines belong to the second and third
    // frames. With no notes in the third, notes[1] is nil and the comparison with kept[1] turns
    // false, while the kept table looks the same in both.
    EXPECT_EQ (printed(), (std::vector<juce::String>{"3 false nil nil nil nil 8 1 x from the metatable true 47",
                                                     "0 false nil nil nil nil 8 1 x from the metatable false 47"}));
}

// The callback adds to what the buffer already holds and neither clears nor reorders it, so a
// caller can collect the output of several calls.
TEST_F (LuaAPITest, FrameOutputJoinsTheCallersBuffer)
{
    ASSERT_EQ (load ("function OnFrame (notes) for i, n in ipairs (notes) do Control (n.channel, 1, 64) end end"), "");
    NoteTracker tracker;
    tracker.startNote (2, 50, 100);

    juce::MidiBuffer out;
    out.addEvent (juce::MidiMessage::noteOn (1, 10, (juce::uint8) 1), 0);
    api->callOnFrame (0.0, 5.0f, tracker, out);
    EXPECT_EQ (events (out), (Events{{0, 0x90, 10, 1}, {0, 0xb1, 1, 64}}));
}

//==============================================================================
TEST_F (LuaAPITest, OnStartFillsDescriptionAndLinkWhenTheyAreStrings)
{
    // A field of the wrong type leaves the caller's string as it was, so link keeps "kept"
    // although the script set it to 7.
    ASSERT_EQ (load ("function OnStart (info) info.description = 'Does things' info.link = 7 end"), "");
    juce::String description = "old", link = "kept";
    EXPECT_TRUE (api->callOnStart (0, description, link));
    EXPECT_EQ (description, "Does things");
    EXPECT_EQ (link, "kept");
}

// Declarations in the script text and in OnNote are ignored without an error: no line is printed,
// and just the six controls from OnStart arrive.
TEST_F (LuaAPITest, ControlsAreDeclaredOnlyWhileOnStartRuns)
{
    ASSERT_EQ (load ("Knob ('top')\n"
                     "function OnStart ()\n"
                     "  Knob ('level')\n"
                     "  Knob ('gain', 1.7, -2, 2, 0.5)\n"
                     "  List ('mode', 2, 'X', nil, 'Z', 4)\n"
                     "  Text (1, 'Read me')\n"
                     "  Text (3)\n"
                     "  File ('scale_file', 1)\n"
                     "end\n"
                     "function OnNote () Knob ('late') List ('late') Text (0, 'late') File ('late') end"),
               "");
    start();
    juce::MidiBuffer out;
    api->callOnNote (0, 1, 60, 100, out);

    // A Knob without further arguments gets group 0, the range 0 to 1 and step 0.01, and a group
    // of 1.7 is cut to 1. Among the List items a nil becomes "?", so the items after it keep their
    // positions, and the number 4 becomes text. Text (3) declares an empty text.
    const auto& c = listener.controls;
    ASSERT_EQ (c.size(), 6u);
    EXPECT_EQ (c[0].kind + c[0].name, "knoblevel");
    EXPECT_EQ (c[0].group, 0);
    EXPECT_EQ (c[0].min, 0.0);
    EXPECT_EQ (c[0].max, 1.0);
    EXPECT_EQ (c[0].step, 0.01);
    EXPECT_EQ (c[1].group, 1);
    EXPECT_EQ (c[1].min, -2.0);
    EXPECT_EQ (c[1].max, 2.0);
    EXPECT_EQ (c[1].step, 0.5);
    EXPECT_EQ (c[2].kind + c[2].name, "listmode");
    EXPECT_EQ (c[2].group, 2);
    EXPECT_EQ (c[2].items, (std::vector<std::string>{"X", "?", "Z", "4"}));
    EXPECT_EQ (c[3].kind + c[3].name, "textRead me");
    EXPECT_EQ (c[3].group, 1);
    EXPECT_EQ (c[4].kind + c[4].name, "text");
    EXPECT_EQ (c[5].kind + c[5].name, "filescale_file");
    EXPECT_TRUE (printed().empty());
}

// Lengths are tested on both sides of the limit: a name of 256 bytes is accepted, 257 bytes are
// refused. pcall catches each refusal, so OnStart can go on and collect the five messages in one
// global, which is set before the loop that fails for good.
TEST_F (LuaAPITest, ControlTextsAndCountsAreCapped)
{
    ASSERT_EQ (
        load ("long = string.rep ('n', 257)\n"
              "many = {} for i = 1, 1025 do many[i] = 'i' end\n"
              "function OnStart ()\n"
              "  Knob (string.rep ('k', 256))\n"
              "  local refusals = {}\n"
              "  for _, declare in ipairs {\n"
              "    function () Knob (long) end, function () File (long) end, function () Text (0, long) end,\n"
              "    function () List ('l', 0, 'a', long) end, function () List ('l', 0, table.unpack (many)) end,\n"
              "  } do refusals[#refusals + 1] = select (2, pcall (declare)) end\n"
              "  refused = table.concat (refusals, '\\n')\n"
              "  for i = 2, 300 do Knob ('k' .. i) end\n"
              "end"),
        "");
    start();

    juce::StringArray refusals;
    refusals.addLines (api->getGlobalText ("refused"));
    ASSERT_EQ (refusals.size(), 5);
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE (refusals[i].contains ("bad argument #") && refusals[i].endsWith ("(longer than 256 bytes)"))
            << refusals[i];
    EXPECT_TRUE (refusals[4].endsWith ("a List can have at most 1024 items")) << refusals[4];

    // Refused controls don't use up the limit. The 256-byte Knob is the first, i = 2 to 256 add
    // 255 more, and i = 257 raises the error. The 256 declared before it stay.
    const auto lines = printed();
    ASSERT_EQ (lines.size(), 1u);
    EXPECT_TRUE (lines[0].endsWith ("a MIDI Machine can declare at most 256 controls")) << lines[0];
    ASSERT_EQ (listener.controls.size(), 256u);
    EXPECT_EQ (listener.controls[0].name, std::string (256, 'k'));
}

TEST_F (LuaAPITest, ControlsCountAgainstTheScriptsMemory)
{
    // 256 lists of 1024 long items would be far above the cap if the program's copies were free.
    ASSERT_EQ (load ("function OnStart ()\n"
                     "  local items = {} for i = 1, 1024 do items[i] = string.rep ('x', 250) .. i end\n"
                     "  for k = 1, 256 do List ('list' .. k, 0, table.unpack (items)) end\n"
                     "end"),
               "");
    withDeadline (20.0, [&] { start(); });

    EXPECT_TRUE (api->isStopped());
    EXPECT_EQ (printed(), (std::vector<juce::String>{"Script stopped: OnStart needed more than 32 MB of memory. MIDI "
                                                     "now passes through unchanged."}));
    // Lists declared before the stop remain with the listener, so a stopped script can leave a
    // partial set of controls.
    EXPECT_GT (listener.controls.size(), 0u);
    EXPECT_LT (listener.controls.size(), 128u);
}

TEST_F (LuaAPITest, NamesThatAreNotTextAreRefusedWithAnError)
{
    // Numbers are accepted where a name is expected, but tables, nil, booleans and functions raise
    // an argument error. It ends OnStart before its Print, so the error is the one line found.
    const char* statements[] = {"Knob ({})", "List (nil, 1)", "File (true)", "Text (0, {})", "Include (print)"};
    for (const auto* statement : statements)
    {
        ASSERT_EQ (load (juce::String ("function OnStart () ") + statement + " Print ('not reached') end"), "");
        start();
        const auto lines = printed();
        ASSERT_EQ (lines.size(), 1u) << statement;
        EXPECT_TRUE (lines[0].contains (":1: bad argument #")) << lines[0];
        EXPECT_TRUE (listener.controls.empty());
    }
}

TEST_F (LuaAPITest, FileLoadedGetsTheLinesUnderKeysFromOne)
{
    ASSERT_EQ (
        load ("function OnFileLoaded (name, lines)\n"
              "  local all = name for i, l in ipairs (lines) do all = all .. '|' .. i .. '=' .. l end Print (all)\n"
              "end"),
        "");
    // The empty last line must arrive as an entry of its own; ipairs would stop there if it were
    // missing or nil.
    EXPECT_TRUE (api->callOnFileLoaded ("scale", juce::StringArray ({"! comment", "12", ""})));
    EXPECT_EQ (printed(), (std::vector<juce::String>{"scale|1=! comment|2=12|3="}));
}

// Reading does not convert between types. The string '12' reads as the number 0, although Lua
// arithmetic would accept it, and the number in level reads as empty text. A caller can't tell a
// missing global from one that holds 0.
TEST_F (LuaAPITest, GlobalsAreReadAndWrittenByType)
{
    ASSERT_EQ (load ("level = 0.5\nname = 'abc'\nnumeric = '12'"), "");
    EXPECT_EQ (api->getGlobalNumber ("level"), 0.5);
    EXPECT_EQ (api->getGlobalNumber ("name"), 0.0);
    EXPECT_EQ (api->getGlobalNumber ("numeric"), 0.0);
    EXPECT_EQ (api->getGlobalNumber ("missing"), 0.0);
    EXPECT_EQ (api->getGlobalText ("name"), "abc");
    EXPECT_EQ (api->getGlobalText ("level"), "");

    api->setGlobalNumber ("level", 2.25);
    api->setGlobalText ("path", juce::String::fromUTF8 ("/tmp/\xc3\xa9.scl"));
    EXPECT_EQ (api->getGlobalNumber ("level"), 2.25);
    EXPECT_EQ (api->getGlobalText ("path"), juce::String::fromUTF8 ("/tmp/\xc3\xa9.scl"));
}

//==============================================================================
TEST_F (LuaAPITest, IncludeRunsAFileFromTheMachineFolder)
{
    write ("Helpers/Scales.lua", "scales = { major = {0, 2, 4, 5, 7, 9, 11, 12} }");
    write ("Helpers/Broken.lua", "broken_start = true\nerror ('inside')\nbroken_end = true");
    // An error inside an included file, or a file that isn't there, does not fail the script that
    // includes it. Broken.lua keeps what it did before its error, so broken_start is true and
    // broken_end stays nil, and the lines after the Include still run.
    ASSERT_EQ (load ("Include ('Helpers/Scales.lua')\nInclude ('Helpers/Broken.lua')\nInclude ('Helpers/Missing.lua')\n"
                     "Print (#scales.major, broken_start, broken_end)"),
               "");
    EXPECT_EQ (printed(), (std::vector<juce::String>{"8 true nil"}));
}

// A file must be noted as included before it runs, not after, or the self-include and the circle
// would recurse without end. The main script counts as well, so its two includes of Test.lua do
// nothing and Print runs once.
TEST_F (LuaAPITest, EachFileIsIncludedOnceInALoad)
{
    write ("Helpers/Count.lua", "count = (count or 0) + 1\nInclude ('Helpers/Count.lua')");
    write ("Helpers/A.lua", "Include ('Helpers/B.lua') a = true");
    write ("Helpers/B.lua", "Include ('Helpers/A.lua') b = true");

    // The script includes itself twice, a file that includes itself, and a circle of two files.
    withDeadline (20.0,
                  [&]
                  {
                      EXPECT_EQ (load ("Include ('Test.lua') Include ('Test.lua')\n"
                                       "Include ('Helpers/Count.lua') Include ('Helpers/Count.lua')\n"
                                       "Include ('Helpers/A.lua')\n"
                                       "function OnStart () Include ('Helpers/Count.lua') end\n"
                                       "Print (count, a, b)"),
                                 "");
                  });
    // The Include in OnStart belongs to the same load, so Count.lua is skipped again and count
    // stays 1.
    start();
    EXPECT_EQ (printed(), (std::vector<juce::String>{"1 true true"}));
    EXPECT_EQ (api->getGlobalNumber ("count"), 1.0);
}

// From the second round on, Include finds the file already noted and skips it. The loop does
// almost nothing in Lua itself, so this checks that the time limit also catches a script which
// spends its time in such calls.
TEST_F (LuaAPITest, IncludingWithoutEndIsStopped)
{
    write ("Helpers/Empty.lua", "");
    juce::String error;
    withDeadline (20.0, [&] { error = load ("while true do Include ('Helpers/Empty.lua') end"); });
    EXPECT_TRUE (error.startsWith ("Script stopped: the script ran for more than ")) << error;
}

TEST_F (LuaAPITest, IncludeNeverLeavesTheMachineFolder)
{
    const auto outside = folder.getSiblingFile (folder.getFileName() + "-outside.lua");
    outside.replaceWithText ("escaped = true");
    // The path of Escape.lua looks harmless as text. It can be refused only by following the link
    // and looking at where it ends.
    ASSERT_TRUE (outside.createSymbolicLink (folder.getChildFile ("Escape.lua"), true));

    const struct
    {
        juce::String path;
        const char* why;
    } cases[] = {
        {"", "the path is empty"},
        {"../" + outside.getFileName(), "the path must stay inside the MIDI Machine folder"},
        {"Helpers/../../x.lua", "the path must stay inside the MIDI Machine folder"},
        {"./x.lua", "the path must stay inside the MIDI Machine folder"},
        {"Helpers//x.lua", "the path must stay inside the MIDI Machine folder"},
        {outside.getFullPathName(), "the path must be relative to the MIDI Machine folder"},
        {"~/x.lua", "the path must be relative to the MIDI Machine folder"},
        {"Helpers\\x.lua", "the path may only use '/' between folder names"},
        {"x\n.lua", "the path contains control characters"},
        {"Escape.lua", "the path leads outside the MIDI Machine folder"},
        {".hidden.lua", "the path must not name hidden files or folders"},
        {"Helpers/.git/x.lua", "the path must not name hidden files or folders"},
    };

    for (const auto& c : cases)
    {
        juce::File resolved;
        juce::String error;
        // The check can be called without a script, so each rule is tested by its exact message.
        // Any "." or ".." step and any empty one is refused, even where the path as a whole would
        // stay inside.
        EXPECT_FALSE (LuaAPI::resolveIncludePath (folder, c.path, resolved, error)) << c.path;
        EXPECT_EQ (error, c.why) << c.path;
    }

    // From a script the refusal is an error of the script; an embedded zero is refused as well.
    EXPECT_TRUE (load ("Include ('../" + outside.getFileName() + "')")
                     .endsWith (":1: Include: the path must stay inside the MIDI Machine folder"));
    // The Lua string holds a zero byte after Test.lua. Code that reads up to the zero would see a
    // permitted name, so the refusal shows that the full length of the string is examined.
    EXPECT_TRUE (
        load ("Include ('Test.lua\\0/../../x')").endsWith (":1: Include: the path contains control characters"));
    EXPECT_EQ (api->getGlobalNumber ("escaped"), 0.0);
    outside.deleteFile();
}

TEST_F (LuaAPITest, IncludeIsRefusedWhileMidiIsProcessedAndForLargeFiles)
{
    // One byte above the limit is enough to be refused.
    write ("Helpers/Big.lua", juce::String::repeatedString ("-", (int) LuaAPI::maxScriptFileBytes + 1));
    write ("Helpers/Small.lua", "small = true");
    EXPECT_TRUE (load ("Include ('Helpers/Big.lua')").endsWith (":1: Include: Big.lua is larger than 1024 KB"));
    // A file that could not be read does not count as included.
    EXPECT_TRUE (load ("pcall (Include, 'Helpers/Big.lua')\nInclude ('Helpers/Big.lua')")
                     .endsWith (":2: Include: Big.lua is larger than 1024 KB"));

    // Reading a file can block, and OnNote runs on the audio thread. The refusal is an ordinary
    // script error, so the callback fails and prints one line.
    ASSERT_EQ (load ("function OnNote () Include ('Helpers/Small.lua') end"), "");
    juce::MidiBuffer out;
    api->callOnNote (0, 1, 60, 100, out);
    const auto lines = printed();
    ASSERT_EQ (lines.size(), 1u);
    EXPECT_TRUE (lines[0].endsWith (":1: Include: files can only be included while the script loads or in OnStart"));
    EXPECT_EQ (api->getGlobalNumber ("small"), 0.0);
}

TEST_F (LuaAPITest, AControlsFileIsReadOnlyFromTheUsersFoldersAndCapped)
{
    const auto scale = write ("Scales/just.scl", "! just\nJust\n2\n3/2\n2/1\n");
    const auto outside = folder.getSiblingFile (folder.getFileName() + "-outside.scl");
    outside.replaceWithText ("outside");
    const auto link = folder.getChildFile ("Scales/link.scl");
    ASSERT_TRUE (outside.createSymbolicLink (link, true));
    const auto big = write ("Scales/big.scl", juce::String::repeatedString ("1", (int) LuaAPI::maxScriptFileBytes + 1));

    // The first folder does not exist. It must neither match nor end the search, since the file
    // lies in the second.
    const juce::Array<juce::File> userFolders{folder.getChildFile ("Nothing"), folder};
    juce::StringArray lines;
    juce::String error;

    EXPECT_TRUE (LuaAPI::readControlFile (scale, userFolders, lines, error));
    // The bar at the end comes from an empty last entry: the line break that closes the file
    // starts one more line.
    EXPECT_EQ (lines.joinIntoString ("|"), "! just|Just|2|3/2|2/1|");

    const struct
    {
        juce::File file;
        juce::String why;
    } refused[] = {
        {outside, outside.getFullPathName() + " is not inside the user's folders"},
        {link, link.getFullPathName() + " is not inside the user's folders"},
        {folder.getChildFile ("Scales/../../" + outside.getFileName()),
         folder.getChildFile ("Scales/../../" + outside.getFileName()).getFullPathName() +
             " is not inside the user's folders"},
        {big, "big.scl is larger than 1024 KB"},
        {folder.getChildFile ("missing.scl"),
         folder.getChildFile ("missing.scl").getFullPathName() + " does not exist"},
    };
    // lines still holds the scale read above, so the empty check in the first round shows that a
    // refusal clears the result and doesn't leave the old content in place.
    for (const auto& r : refused)
    {
        EXPECT_FALSE (LuaAPI::readControlFile (r.file, userFolders, lines, error)) << r.file.getFullPathName();
        EXPECT_EQ (error, r.why);
        EXPECT_TRUE (lines.isEmpty());
    }
    outside.deleteFile();
}

// Three readers have to agree: the constructor that reads a script, Include, and readControlFile.
// Chain.lua needs two hops to leave the folder, Out is a linked folder in the middle of a path,
// and Zero.lua leads to a device that never ends. Pipe.lua lies inside the folder, so only its
// kind can rule it out.
TEST_F (LuaAPITest, LinksFifosAndDevicesAreRefusedByEveryReader)
{
    using namespace korvane::test;
    const auto outside = folder.getSiblingFile (folder.getFileName() + "-outside");
    ASSERT_TRUE (outside.createDirectory());
    ASSERT_TRUE (outside.getChildFile ("evil.lua").replaceWithText ("escaped = true"));
    const auto pipe = folder.getChildFile ("Pipe.lua");
    ASSERT_TRUE (makeLink (outside.getChildFile ("evil.lua"), folder.getChildFile ("Hop.lua")));
    ASSERT_TRUE (makeLink (folder.getChildFile ("Hop.lua"), folder.getChildFile ("Chain.lua")));
    ASSERT_TRUE (makeLink (outside, folder.getChildFile ("Out")));
    ASSERT_TRUE (makeLink (juce::File ("/dev/zero"), folder.getChildFile ("Zero.lua")));
    ASSERT_TRUE (makeFifo (pipe));

    const auto leadsOut = [this] (const char* path)
    {
        const auto file = folder.getChildFile (path).getFullPathName();
        return std::vector<juce::String>{file + " is not inside " + folder.getFullPathName(),
                                         "Include: the path leads outside the MIDI Machine folder",
                                         file + " is not inside the user's folders"};
    };
    const auto notAFile = pipe.getFullPathName() + " is not a regular file";
    const struct
    {
        const char* path;
        std::vector<juce::String> errors; // of the script itself, of an Include, of a File control
    } cases[] = {
        {"Chain.lua", leadsOut ("Chain.lua")},
        {"Out/evil.lua", leadsOut ("Out/evil.lua")},
        {"Zero.lua", leadsOut ("Zero.lua")},
        {"Pipe.lua", {notAFile, "Include: " + notAFile, notAFile}},
    };

    for (const auto& c : cases)
    {
        const auto file = folder.getChildFile (c.path);
        std::vector<juce::String> errors (3);
        juce::StringArray lines;
        // Opening a pipe for reading normally waits until someone opens it for writing, which
        // nobody does here. The readers must find out what the path is without such an open, or
        // the thread would hang.
        EXPECT_TRUE (finishesWithoutBlocking (pipe,
                                              [&]
                                              {
                                                  LuaAPI script (file, folder, errors[0]);
                                                  errors[1] = load ("Include ('" + juce::String (c.path) + "')");
                                                  LuaAPI::readControlFile (file, {folder}, lines, errors[2]);
                                              }))
            << c.path;
        EXPECT_EQ (errors[0], c.errors[0]);
        EXPECT_TRUE (errors[1].endsWith (":1: " + c.errors[1])) << errors[1];
        EXPECT_EQ (errors[2], c.errors[2]);
        EXPECT_TRUE (lines.isEmpty());
        EXPECT_EQ (api->getGlobalNumber ("escaped"), 0.0);
    }
    outside.deleteRecursively();
}

//==============================================================================
TEST (LuaAPIHarmonic, AddsAGaussianLineAtTheFrequency)
{
    // Bins are 44100 / 262144 Hz apart, so 440 Hz falls at bin 2615.5 and the peak may be either
    // neighbour, hence the tolerance of 1.
    std::vector<float> spectrum ((size_t) LuaAPI::spectrumSize, 0.0f);
    LuaAPI::addHarmonic (spectrum.data(), 440.0, 2.0, 10.0);

    const auto peak = std::max_element (spectrum.begin(), spectrum.end()) - spectrum.begin();
    EXPECT_NEAR ((double) peak, 440.0 / 44100.0 * 262144.0, 1.0);

    // The line's area is a x sqrt (pi) over the bin spacing in units of the normalised frequency.
    const float c = (float) ((std::pow (2.0, 10.0 / 1200.0) - 1.0) * 440.0) / 88200.0f;
    double area = 0.0;
    for (float v : spectrum)
        area += v;
    // With amplitude 2 the expected area is 2 x 1.772 = 3.545. It does not depend on the width: a
    // wider line is lower by the same factor.
    EXPECT_NEAR (area / 262144.0, 2.0 * std::sqrt (M_PI), 0.01);
    EXPECT_GT (c, 0.0f);

    // Four widths either side bound the line.
    const auto nonZero = std::count_if (spectrum.begin(), spectrum.end(), [] (float v) { return v != 0.0f; });
    // For 10 cents at 440 Hz, c is about 2.89e-5, or 7.6 bins. Four widths on both sides give 60.6
    // bins, and the 2 allows for rounding at the ends, so at most 62 bins may be set.
    EXPECT_LE ((double) nonZero, 8.0 * c * 262144.0 + 2.0);
}

TEST (LuaAPIHarmonic, IgnoresInputItCannotDraw)
{
    std::vector<float> spectrum ((size_t) LuaAPI::spectrumSize, 0.0f);
    // Besides NaN, infinities and values of zero or less, the last entries are finite but
    // unusable. By the width formula above, 1e9 cents overflow a double, and at 1e-300 Hz the
    // width shrinks to 0 as a float. 1e30 Hz lies far beyond the array.
    const double bad[][3] = {
        {0.0, 1.0, 10.0},   {-440.0, 1.0, 10.0},   {NAN, 1.0, 10.0},  {INFINITY, 1.0, 10.0},
        {440.0, NAN, 10.0}, {440.0, INFINITY, 10}, {440.0, 1.0, 0.0}, {440.0, 1.0, -5.0},
        {440.0, 1.0, NAN},  {440.0, 1.0, 1e9},     {1e30, 1.0, 10.0}, {1e-300, 1.0, 10.0},
    };
    for (const auto& b : bad)
        LuaAPI::addHarmonic (spectrum.data(), b[0], b[1], b[2]);
    LuaAPI::addHarmonic (nullptr, 440.0, 1.0, 10.0);

    EXPECT_TRUE (std::all_of (spectrum.begin(), spectrum.end(), [] (float v) { return v == 0.0f; }));

    // A line near the top edge stays inside the array.
    LuaAPI::addHarmonic (spectrum.data(), 22049.0, 1.0, 100.0);
    EXPECT_GT (spectrum.back(), 0.0f);
}

TEST_F (LuaAPITest, HarmonicWritesOnlyWhileOnGenerateSoundRuns)
{
    // Harmonic is called in three places. In the script text and in OnNote there is no spectrum to
    // draw into, and the call is ignored without failing the load.
    ASSERT_EQ (load ("Harmonic (440, 1, 10)\nfunction OnGenerateSound (t, v) Harmonic (440 * (v or 1), 1, 10) end\n"
                     "function OnNote () Harmonic (440, 1, 10) end"),
               "");
    std::vector<float> spectrum ((size_t) LuaAPI::spectrumSize, 0.0f);
    juce::MidiBuffer out;
    api->callOnNote (0, 1, 60, 100, out);
    EXPECT_TRUE (std::all_of (spectrum.begin(), spectrum.end(), [] (float v) { return v == 0.0f; }));

    EXPECT_TRUE (api->callOnGenerateSound (0, spectrum.data()));
    // Without a value the script sees v as nil and draws at 440 Hz, bin 2615; with the value 2 it
    // draws at 880 Hz, bin 5230. Both are set at the end, so the second call adds to the array and
    // does not clear it.
    EXPECT_TRUE (api->callOnGenerateSoundWithValue (0, 2, spectrum.data()));
    EXPECT_GT (spectrum[2615], 0.0f);
    EXPECT_GT (spectrum[5230], 0.0f);
}

//==============================================================================
TEST_F (LuaAPITest, AudioThreadCallsMakeNoAllocationsBeyondLuasOwn)
{
    ASSERT_EQ (
        load (
            "function OnNote (c, p, v) Note (c, p, v) Note (c, p + 12, v, 5) end\n"
            "function OnBend (c, s) Bend (c, s) end\n"
            "function OnControl (c, n, v) Control (c, n, v) end\n"
            "function OnFrame (notes) for i, n in ipairs (notes) do Bend (n.channel, n.bend) Print (n.pitch) end end"),
        "");

    // Notes on eight channels of their own give eight separate bends per frame.
    auto tracker = eightNotes (true);

    juce::MidiBuffer out;
    // Several callbacks write to the buffer before it is cleared, so it gets four times the room
    // up front. Otherwise its growth would be counted as an allocation.
    out.ensureSize (4 * LuaAPI::outputBufferBytes);
    const auto block = [&] (double time) { deliverEveryAudioCallback (time, tracker, out); };

    // Warm-up: whatever is set up on first use has to exist before counting starts. Times go on in
    // steps of 5 ms, so the note delayed by 5 is released by the next block's frame and the queue
    // stays short.
    for (int i = 0; i < 20; ++i)
        block (i * 5.0);

    const auto luaBefore = api->getLuaAllocationCount();
    korvane::test::AllocationCounter counter;
    for (int i = 20; i < 40; ++i)
        block (i * 5.0);
    const auto luaAllocations = api->getLuaAllocationCount() - luaBefore;

    // Lua's own allocations show up in both counts, so equal numbers mean that the C++ side made
    // none. Where the counter can't see malloc, Lua's don't reach it either and the expected count
    // is 0.
    EXPECT_EQ (counter.getCount(), korvane::test::allocationCounterSeesMalloc() ? luaAllocations : 0u);
}

TEST_F (LuaAPITest, CallbacksWithoutNewLuaValuesAllocateOnlyTheFramesNotesTable)
{
    // Every audio-thread callback, the frame with a full table of notes. The script makes no values of its
    // own: what is allocated at all is the notes table of each frame (the table and its array part), in
    // the script's memory.
    ASSERT_EQ (load ("function OnNote (c, p, v) Note (c, p, v) end\n"
                     "function OnBend (c, s) Bend (c, s) end\n"
                     "function OnControl (c, n, v) Control (c, n, v) end\n"
                     "function OnFrame (notes)\n"
                     "  for i, n in ipairs (notes) do Bend (n.channel, n.bend + n.duration / 1000) end\n"
                     "end"),
               "");

    auto tracker = eightNotes (true);

    juce::MidiBuffer out;
    out.ensureSize (4 * LuaAPI::outputBufferBytes);
    const auto block = [&] (double time) { deliverEveryAudioCallback (time, tracker, out); };
    for (int i = 0; i < 10; ++i)
        block (i * 5.0);

    constexpr int blocks = 100;
    const auto luaBefore = api->getLuaAllocationCount();
    korvane::test::AllocationCounter counter;
    for (int i = 10; i < 10 + blocks; ++i)
        block (i * 5.0);
    const auto luaAllocations = api->getLuaAllocationCount() - luaBefore;

    EXPECT_EQ (counter.getCount(), korvane::test::allocationCounterSeesMalloc() ? luaAllocations : 0u);
    // The limit is two allocations per frame, the notes table and its array part, so 200 for 100
    // blocks. A note table that was made anew instead of reused would exceed it at once.
    EXPECT_LE (luaAllocations, 2u * blocks);
    // An error in a callback would print a line. Without this check a script that failed early
    // could pass by allocating little.
    EXPECT_TRUE (printed().empty());
}

TEST_F (LuaAPITest, PrintLinesCrossToAReaderOnAnotherThreadWholeAndInOrder)
{
    // The counter n orders the lines, and the 500 x after it make a line long enough that mixing
    // two of them, or cutting one short, would show.
    ASSERT_EQ (load ("n = 0\nfunction OnNote (c, p, v) n = n + 1 Print ('line', n, string.rep ('x', 500)) end"), "");

    std::atomic<bool> done{false};
    std::vector<juce::String> seen;
    std::thread reader (
        [&]
        {
            juce::String line;
            for (;;)
            {
                if (api->popPrintLine (line))
                    seen.push_back (line);
                else if (done)
                    break;
            }
        });

    juce::MidiBuffer out;
    for (int i = 0; i < 3000; ++i)
        api->callOnNote (0, 1, 60, 100, out);
    // Set after the last callback has returned. Only after join does this thread touch seen, so
    // the vector needs no lock.
    done = true;
    reader.join();
    for (const auto& line : printed())
        seen.push_back (line);

    // Lines are dropped while the reader falls behind, but every line arrives whole, in order, and the
    // newest one is never the one dropped.
    ASSERT_FALSE (seen.empty());
    const auto tail = juce::String::repeatedString ("x", 500);
    int previous = 0;
    for (const auto& line : seen)
    {
        ASSERT_TRUE (line.startsWith ("line ") && line.endsWith (" " + tail)) << line;
        const int value = line.fromFirstOccurrenceOf (" ", false, false).getIntValue();
        // Gaps are allowed, repeats and steps back are not. previous ends as the number of the
        // last line, which must be 3000 because the newest line is kept.
        EXPECT_GT (value, previous);
        previous = value;
    }
    EXPECT_EQ (previous, 3000);
}

} // namespace
