#include "support/MeasuredTimes.h"
#include "support/engine/ScriptFixture.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace
{
using korvane::test::ScriptFixture;
using korvane::test::threadRunningNs;

class ScriptSandboxTest : public ScriptFixture
{
protected:
    /** Whether the script handled the call, how long it took (by the clock, and as the thread's own
        running time), and how many messages it sent. */
    struct CallResult
    {
        bool handled;
        double seconds;
        int numEvents;
        double cpuSeconds;
    };

    /** Delivers one note (on the audio thread's budget) or, for "OnFileLoaded", one loaded file (on the
        message thread's) to the loaded script; a call that never returns fails the test. */
    CallResult deliver (const juce::String& callback)
    {
        CallResult result{};
        withDeadline (20.0,
                      [&]
                      {
                          juce::MidiBuffer out;
                          const auto begin = std::chrono::steady_clock::now();
                          const auto cpuBegin = threadRunningNs();
                          result.handled = callback == "OnNote" ? api->callOnNote (0, 1, 60, 100, out)
                                                                : api->callOnFileLoaded ("file", {"line"});
                          result.cpuSeconds = (double) (threadRunningNs() - cpuBegin) * 1.0e-9;
                          const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - begin;
                          result.seconds = elapsed.count();
                          result.numEvents = out.getNumEvents();
                      });
        return result;
    }

    /** A script that stops in callback: the call ends quickly, says why (one of reasons), discards what
        it sent, and from then on the script reports no callbacks, so its machine passes MIDI through. */
    void expectStoppedIn (const juce::String& callback, const juce::String& script,
                          const std::vector<juce::String>& reasons)
    {
        SCOPED_TRACE (script.toStdString());
        juce::String error;
        withDeadline (20.0, [&] { error = load (script); });
        ASSERT_EQ (error, "");

        const auto first = deliver (callback);
        EXPECT_FALSE (first.handled);
        EXPECT_LT (first.seconds, 2.0);
        EXPECT_EQ (first.numEvents, 0);
        EXPECT_TRUE (api->isStopped());

        const auto lines = printed();
        ASSERT_EQ (lines.size(), 1u) << (lines.empty() ? juce::String() : lines[0]);
        const bool saysWhy = std::any_of (reasons.begin(), reasons.end(),
                                          [&] (const juce::String& reason) {
                                              return lines[0] == "Script stopped: " + callback + " " + reason +
                                                                     ". MIDI now passes through unchanged.";
                                          });
        EXPECT_TRUE (saysWhy) << lines[0];

        const auto second = deliver (callback);
        EXPECT_FALSE (second.handled);
        EXPECT_TRUE (printed().empty());

        // The accessors of its controls still work.
        api->setGlobalNumber ("level", 3.0);
        EXPECT_EQ (api->getGlobalNumber ("level"), 3.0);
    }

    void expectStoppedInOnNote (const juce::String& script, const std::vector<juce::String>& reasons)
    {
        expectStoppedIn ("OnNote", script, reasons);
    }
};

// On the audio thread the instruction budget and the time limit are of one size (a few milliseconds),
// so which of them stops a busy loop depends on the machine's load.
const std::vector<juce::String> tooLong = {"ran for more than 1000000 Lua instructions in one call",
                                           "ran for more than 5 ms in one call"};
const std::vector<juce::String> tooBig = {"needed more than 32 MB of memory"};

//==============================================================================
TEST_F (ScriptSandboxTest, OnlyTheSafeLibrariesAreThere)
{
    ASSERT_EQ (
        load (
            "local absent = {}\n"
            "for _, name in ipairs {'io', 'package', 'debug', 'require', 'dofile', 'loadfile', 'module' } do\n"
            "  if _G[name] ~= nil then absent[#absent + 1] = name end\n"
            "end\n"
            "for name in pairs (os) do\n"
            "  if name ~= 'clock' and name ~= 'time' and name ~= 'date' then absent[#absent + 1] = 'os.' .. name end\n"
            "end\n"
            "Print ('unexpected:', table.concat (absent, ','))\n"
            "Print (type (os.clock ()), type (os.time ()), type (os.date ('%Y')), math.floor (2.5), ('x'):rep (3),\n"
            "       table.concat ({1, 2}, '+'), select ('#', 1, 2), tostring (nil), bit32.band (6, 3))\n"
            "local squares = coroutine.wrap (function () for i = 1, 3 do pcall (coroutine.yield, i * i) end end)\n"
            "Print (squares (), squares (), squares (), coroutine.status (coroutine.create (print)),\n"
            "       pcall (coroutine.wrap (function () error ('inside', 0) end)))"),
        "");
    EXPECT_EQ (printed(), (std::vector<juce::String>{"unexpected: ", "number number string 2 xxx 1+2 2 nil 2",
                                                     "1 4 9 suspended false inside"}));
}

TEST_F (ScriptSandboxTest, ChunksLoadAsTextOnly)
{
    ASSERT_EQ (load ("local binary = string.dump (function () return 1 end)\n"
                     "local parts = { 'return ', '7' }\n"
                     "Print (load ('return 40 + 2') (), load (function () return table.remove (parts, 1) end) (),\n"
                     "       load ('return x', 'env', 't', { x = 5 }) ())\n"
                     "Print (load (binary))\n"
                     "Print (load (binary, 'b', 'b'))\n"
                     "Print (loadstring == nil or loadstring == load)"),
               "");
    EXPECT_EQ (printed(), (std::vector<juce::String>{"42 7 5", "nil attempt to load a binary chunk (mode is 't')",
                                                     "nil attempt to load a binary chunk (mode is 't')", "true"}));
}

TEST_F (ScriptSandboxTest, TheScriptTextCannotReachTheFileSystem)
{
    const auto secret = folder.getChildFile ("secret.txt");
    secret.replaceWithText ("secret");
    for (const auto* attempt : {"io.open ('secret.txt')", "dofile ('secret.txt')", "loadfile ('secret.txt')",
                                "require ('secret')", "os.remove ('secret.txt')", "os.execute ('true')"})
    {
        EXPECT_TRUE (load (attempt).contains ("attempt to")) << attempt;
        EXPECT_FALSE (api->isLoaded());
    }
    EXPECT_TRUE (secret.existsAsFile());
}

//==============================================================================
TEST_F (ScriptSandboxTest, AnEndlessLoopInOnNoteIsStopped)
{
    expectStoppedInOnNote ("function OnNote (c, p, v) Note (c, p, v) while true do end end", tooLong);
}

TEST_F (ScriptSandboxTest, AnEndlessLoopCannotHideBehindPcall)
{
    expectStoppedInOnNote ("function OnNote ()\n"
                           "  while true do\n"
                           "    pcall (function () while true do end end)\n"
                           "    xpcall (function () while true do end end, function (e) while true do end end)\n"
                           "  end\n"
                           "end",
                           tooLong);
}

TEST_F (ScriptSandboxTest, AnEndlessLoopInACoroutineIsStopped)
{
    expectStoppedInOnNote ("function OnNote ()\n"
                           "  local spin = coroutine.wrap (function () while true do end end)\n"
                           "  spin ()\n"
                           "end",
                           tooLong);
}

TEST_F (ScriptSandboxTest, AnEndlessLoopInAnIncludedFileIsStopped)
{
    write ("Helpers/Spin.lua", "function spin () while true do end end");
    expectStoppedInOnNote ("Include ('Helpers/Spin.lua')\nfunction OnNote () spin () end", tooLong);
}

TEST_F (ScriptSandboxTest, AStopReachesNoHandlerOfTheScript)
{
    // Each would go on (and print) if its handler caught the stop. A handler that runs after the stop
    // runs with the hook switched off and never returns; the stack is grown first, so that calling it
    // needs no new memory (which a stopped call would be refused).
    const juce::String deep = "function deep (n) if n > 0 then return 1 + deep (n - 1) end return 0 end\n";
    for (const auto* script : {
             "function OnNote () deep (5000)\n"
             "  xpcall (function () while true do end end, function () while true do end end) Print ('went on')\n"
             "end",
             "function OnNote () deep (5000) xpcall (error, function () while true do end end) Print ('went on') end",
             "function OnNote () coroutine.resume (coroutine.create (function () while true do end end))\n"
             "  Print ('went on') end",
             "function OnNote () pcall (coroutine.wrap (function () while true do end end)) Print ('went on') end",
             "function OnNote ()\n"
             "  coroutine.wrap (function ()\n"
             "    coroutine.resume (coroutine.create (function () while true do end end)) Print ('went on')\n"
             "  end) ()\n"
             "  Print ('went on')\n"
             "end",
             "function OnNote () while true do load (function () while true do end end) end end",
         })
        expectStoppedInOnNote (deep + script, tooLong);
}

TEST_F (ScriptSandboxTest, WorkInsideLuasLibraryCountsAgainstTheBudget)
{
    // Each runs for seconds or minutes inside C functions while hardly any instruction runs.
    for (const auto* script : {
             "s = string.rep ('a', 40)\nfunction OnNote () s:find (string.rep ('a*', 16) .. 'b') end",
             "s = string.rep ('a', 40)\nfunction OnNote () string.match (s, string.rep ('a*', 16) .. 'b') end",
             "s = string.rep ('a', 40)\nfunction OnNote () for w in s:gmatch (string.rep ('a*', 16) .. 'b') do end end",
             "s = string.rep ('a', 8 * 1024 * 1024)\nfunction OnNote () s:gsub ('a', 'b') end",
             "function OnNote () while true do pcall (error) end end",
             "t = {} for i = 1, 500000 do t[i] = (i * 7919) % 500000 end\nfunction OnNote () table.sort (t) end",
             "function OnNote () string.rep ('', 1e9) end",
             "t = {} for i = 1, 100000 do t[i] = 'x' end\nfunction OnNote () while true do table.concat (t) end end",
             "t = {} for i = 1, 100000 do t[i] = i end\n"
             "function OnNote () while true do table.insert (t, 1, 0) table.remove (t, 1) end end",
             "t = {} for i = 1, 100000 do t[i] = i end\n"
             "function OnNote () while true do local n = select ('#', table.unpack (t)) end end",
             "t = {} for i = 1, 100000 do t['k' .. i] = i end\nfunction OnNote () while true do table.maxn (t) end end",
             "hoard = {} for i = 1, 100000 do hoard[i] = {} end\nfunction OnNote () while true do collectgarbage () "
             "end end",
             "big = string.rep ('x', 1024 * 1024)\n"
             "function OnNote () while true do local s = string.format ('%s', big) end end",
         })
        expectStoppedInOnNote (script, tooLong);
}

TEST_F (ScriptSandboxTest, SortingAndCompilingAreStoppedWithinTheLimit)
{
    // Each took 14-40 ms in every call and was never stopped: comparing long strings and compiling run
    // inside C functions, where no instruction counts.
    const char* const scripts[] = {
        "local base = string.rep ('s', 16 * 1024 - 8)\n"
        "t = {} for i = 1, 1600 do t[i] = base .. string.format ('%08d', (i * 7919) % 1600) end\n"
        "function OnNote () table.sort (t) end",
        "local base = string.rep ('s', 16 * 1024 - 8)\n"
        "t = {} for i = 1, 1600 do t[i] = base .. string.format ('%08d', (i * 7919) % 1600) end\n"
        "function OnNote () table.sort (t, function (a, b) return a > b end) end",
        "text = string.rep ('x = 1\\n', 1500000)\nfunction OnNote () load (text) end",
        "piece = string.rep ('x = 1\\n', 150000)\n"
        "function OnNote () local n = 0 load (function () n = n + 1 if n <= 10 then return piece end end) end",
    };

    for (const auto* script : scripts)
    {
        SCOPED_TRACE (script);
        juce::String error;
        withDeadline (20.0, [&] { error = load (script); });
        ASSERT_EQ (error, "");

        const auto first = deliver ("OnNote");
        EXPECT_FALSE (first.handled);
        if (korvane::test::timesAreMeasured)
        {
            EXPECT_LT (first.cpuSeconds, 2.0 * LuaAPI::audioCallTimeLimitMs / 1000.0);
        }
        EXPECT_TRUE (api->isStopped());
        const auto lines = printed();
        ASSERT_EQ (lines.size(), 1u);
        EXPECT_TRUE (lines[0].startsWith ("Script stopped: OnNote ran for more than ")) << lines[0];
    }
}

TEST_F (ScriptSandboxTest, TheSortSortsAsLuasOwnDoes)
{
    ASSERT_EQ (load ("local function sorted (t, less)\n"
                     "  for i = 2, #t do\n"
                     "    if less then assert (not less (t[i], t[i - 1])) else assert (not (t[i] < t[i - 1])) end\n"
                     "  end\n"
                     "  return true\n"
                     "end\n"
                     "local function same (t, u) for i = 1, math.max (#t, #u) do assert (t[i] == u[i]) end end\n"
                     "for _, n in ipairs {0, 1, 2, 3, 7, 100, 1001} do\n"
                     "  local t, counts = {}, {}\n"
                     "  for i = 1, n do t[i] = (i * 37) % 11 counts[t[i]] = (counts[t[i]] or 0) + 1 end\n"
                     "  table.sort (t) assert (sorted (t) and #t == n)\n"
                     "  for i = 1, n do counts[t[i]] = counts[t[i]] - 1 end\n"
                     "  for _, c in pairs (counts) do assert (c == 0) end\n"
                     "  local greater = function (a, b) return a > b end\n"
                     "  table.sort (t, greater) assert (sorted (t, greater))\n"
                     "end\n"
                     "local words = {'pear', 'apple', 'fig', 'apple', 'banana'}\n"
                     "table.sort (words) same (words, {'apple', 'apple', 'banana', 'fig', 'pear'})\n"
                     "local mt = {__lt = function (a, b) return a.v < b.v end}\n"
                     "local objects = {}\n"
                     "for i = 1, 50 do objects[i] = setmetatable ({v = (i * 13) % 50}, mt) end\n"
                     "table.sort (objects) for i = 1, 50 do assert (objects[i].v == i - 1) end\n"
                     "assert (not pcall (table.sort, {1, 'two', 3}))\n"
                     "assert (not pcall (table.sort, {3, 2, 1}, function () error ('no') end))\n"
                     "assert (not pcall (table.sort, 'text'))\n"),
               "");
}

TEST_F (ScriptSandboxTest, LoadReadsAsLuasOwnDoes)
{
    // Texts and reader functions, handed to the compiler in pieces that split tokens.
    ASSERT_EQ (load ("assert (load ('return x', 'chunk', 't', {x = 5}) () == 5)\n"
                     "local parts, i = {'ret', 'urn ', '1 ', '+ 2'}, 0\n"
                     "assert (load (function () i = i + 1 return parts[i] end) () == 3)\n"
                     "local f, e = load (function () return {} end)\n"
                     "assert (f == nil and e:find ('reader function must return a string'), e)\n"
                     "assert (load (string.rep (' ', 4090) .. 'return 12345678') () == 12345678)\n"
                     "local g, e2 = load ('return +', '=name')\n"
                     "assert (g == nil and e2:find ('^name:1:'), e2)\n"
                     "local h, e3 = load ('x = ')\n"
                     "assert (h == nil and e3:find ('^%[string \"x = \"%]'), e3)\n"),
               "");
}

TEST_F (ScriptSandboxTest, QuotingALongTextIsChargedBeforeItIsDone)
{
    // '%q' of 8 MB took 21 ms in one call; charged as the byte-by-byte work it is, it never starts.
    expectStoppedInOnNote ("s = string.rep ('a', 8 * 1024 * 1024)\nfunction OnNote () string.format ('x%%%5q', s) end",
                           {tooLong[0]});
}

TEST_F (ScriptSandboxTest, TheAudioThreadsTimeLimitStopsWorkTheCountCannotSee)
{
    // Joining two long strings is one instruction, however long it takes.
    expectStoppedInOnNote ("big = string.rep ('x', 4 * 1024 * 1024)\n"
                           "function OnNote () while true do local s = big .. big end end",
                           {"ran for more than 5 ms in one call"});
}

TEST_F (ScriptSandboxTest, TheLoadHasALargerTimeLimit)
{
    juce::String error;
    double cpuSeconds = 0.0;
    const auto begin = std::chrono::steady_clock::now();
    withDeadline (20.0,
                  [&]
                  {
                      const auto cpuBefore = threadRunningNs();
                      error = load ("big = string.rep ('x', 4 * 1024 * 1024)\nwhile true do local s = big .. big end");
                      cpuSeconds = (double) (threadRunningNs() - cpuBefore) * 1.0e-9;
                  });
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - begin;

    EXPECT_EQ (error, "Script stopped: the script ran for more than 1000 ms in one call. MIDI now passes through "
                      "unchanged.");
    EXPECT_GE (elapsed.count(), 1.0);
    // The load's own time: on a loaded machine a preempted thread takes longer by the clock on the wall.
    EXPECT_LT (cpuSeconds, 5.0);
}

// The memory cap is reached on the message thread's longer limits; on the audio thread the time
// limit ends a memory hog first.
TEST_F (ScriptSandboxTest, AScriptThatEatsMemoryIsStopped)
{
    expectStoppedIn ("OnFileLoaded",
                     "hoard = {}\n"
                     "block = string.rep ('x', 4096)\n"
                     "function OnFileLoaded ()\n"
                     "  for i = 1, 1e9 do hoard[i] = block .. i end\n"
                     "end",
                     tooBig);
}

TEST_F (ScriptSandboxTest, AnEndlessRecursionIsStopped)
{
    // Every level holds a stack frame, so the cap ends it; on a busy machine the collector's work on the
    // deep stack may bring the call to its time limit first, which stops it as well.
    expectStoppedIn ("OnFileLoaded",
                     "function deeper (n) return 1 + deeper (n + 1) end\nfunction OnFileLoaded () deeper (1) end",
                     {tooBig[0], "ran for more than 1000 ms in one call"});
}

TEST_F (ScriptSandboxTest, OneHugeAllocationIsStoppedEvenWhenCaught)
{
    expectStoppedIn ("OnFileLoaded",
                     "function OnFileLoaded () local ok = pcall (string.rep, 'x', 1e9) while true do end end", tooBig);
}

TEST_F (ScriptSandboxTest, StoppingTheCollectorDoesNotDefeatTheCap)
{
    expectStoppedIn ("OnFileLoaded",
                     "collectgarbage ('stop')\n"
                     "block = string.rep ('x', 65536)\n"
                     "function OnFileLoaded () local t = {} for i = 1, 1e9 do t[i] = block .. i end end",
                     tooBig);
}

TEST_F (ScriptSandboxTest, ACoroutineThatEatsMemoryIsStopped)
{
    expectStoppedIn ("OnFileLoaded",
                     "block = string.rep ('x', 65536)\n"
                     "function OnFileLoaded ()\n"
                     "  coroutine.resume (coroutine.create (function ()\n"
                     "    local t = {} for i = 1, 1e9 do t[i] = block .. i end\n"
                     "  end))\n"
                     "  Print ('went on')\n"
                     "end",
                     tooBig);
}

TEST_F (ScriptSandboxTest, GarbageNearTheCapIsCollectedNotPunished)
{
    // 15 x 4 MB of short-lived strings is far above the cap in total, never at once; with the collector's
    // pause raised, the cap is reached and the emergency collection makes room.
    ASSERT_EQ (load ("collectgarbage ('setpause', 1000)\n"
                     "block = string.rep ('y', 4096)\n"
                     "function OnFileLoaded () for i = 1, 15 do local s = string.rep (block, 1024) end end"),
               "");
    EXPECT_TRUE (deliver ("OnFileLoaded").handled);
    EXPECT_FALSE (api->isStopped());
    EXPECT_TRUE (printed().empty());
}

// Tables with weak keys whose values are the keys of other such tables, arranged so that Lua's collector
// resolves one link per pass over all of them: about 5 MB of them held one call for 0.9 s. Built in the
// script text; OnNote then makes garbage, so the collector comes round to them in the calls.
const char* const garbageOnNote = "function OnNote () local g = {} for i = 1, 3000 do g[i] = {} end end\n";

/** n weak tables, table k mapping key k to key k + 1, held in zig-zag order with only key 1 held; each
    with a metatable of its own, or all sharing one. The script asserts that it holds at least heldKb. */
juce::String zigZagChain (int n, bool metatableEach, int heldKb)
{
    return "local n, shared = " + juce::String (n) + ", {__mode = 'k'}\n" +
           "local keys = {} for i = 1, n + 1 do keys[i] = {} end\n"
           "tables = {}\n"
           "for k = 1, n do\n"
           "  local t = setmetatable ({}, " +
           (metatableEach ? "{__mode = 'k'}" : "shared") +
           ") t[keys[k]] = keys[k + 1]\n"
           "  tables[k % 2 == 1 and (k + 1) / 2 or n + 1 - k / 2] = t\n"
           "end\n"
           "held = keys[1]\n"
           "assert (collectgarbage ('count') >= " +
           juce::String (heldKb) + ", collectgarbage ('count'))\n";
}

/** One weak table of 20,000 keys, each value (made by the expression, from the key before it in the table's
    own order, prev) leading to the key before. */
juce::String oneTableChain (const char* valueLeadingToPrev)
{
    return juce::String ("local n = 20000\n"
                         "weak = setmetatable ({}, {__mode = 'k'})\n"
                         "local keys = {} for i = 1, n do keys[i] = {} weak[keys[i]] = true end\n"
                         "local order = {} for k in next, weak do order[#order + 1] = k end\n"
                         "for i = 2, n do local prev = order[i - 1] weak[order[i]] = ") +
           valueLeadingToPrev +
           " end\n"
           "held = order[n]\n";
}

TEST_F (ScriptSandboxTest, ChainsOfWeakKeysCannotStallTheCollector)
{
    // With a metatable of its own for each link, as it was found (about 5 MB) and as much as fits well
    // under the cap (about 24 MB), one table holding the whole chain, and a mode given only after
    // setmetatable. Lua's collector would resolve such a chain one link a pass, in one step; the
    // sandbox stops the script before that step, while the text loads or in the first note, and no call
    // runs past twice its limit. The shortest chain loads, and is stopped on the audio thread.
    const juce::String chains[] = {
        zigZagChain (16000, false, 2000),
        zigZagChain (16000, true, 4500),
        zigZagChain (75000, true, 22000),
        zigZagChain (2000, true, 400),
        // One weak table, each value the key that comes before it in the table's own order.
        "local n = 40000\n"
        "weak = setmetatable ({}, {__mode = 'k'})\n"
        "local keys = {} for i = 1, n do keys[i] = {} weak[keys[i]] = true end\n"
        "local order = {} for k in next, weak do order[#order + 1] = k end\n"
        "for i = 2, n do weak[order[i]] = order[i - 1] end\n"
        "held = order[n]\n",
        // The same in one table, each link hidden a step further: inside a table, as a function's upvalue,
        // behind a metatable.
        oneTableChain ("{{prev}}"),
        oneTableChain ("function () return prev end"),
        oneTableChain ("setmetatable ({}, {__index = prev})"),
        // A short chain in a table that keeps the slots of 100,000 entries it held: each pass visits them.
        "local n = 300\n"
        "weak = setmetatable ({}, {__mode = 'k'})\n"
        "for i = 1, 100000 do weak[i + 0.5] = true end\n"
        "for i = 1, 100000 do weak[i + 0.5] = nil end\n"
        "local keys = {} for i = 1, n do keys[i] = {} weak[keys[i]] = true end\n"
        "local order = {} for k in next, weak do order[#order + 1] = k end\n"
        "for i = 2, n do weak[order[i]] = order[i - 1] end\n"
        "held = order[n]\n",
        // The mode is given only after setmetatable, in the first note.
        "local n, mt = 16000, {}\n"
        "local keys = {} for i = 1, n + 1 do keys[i] = {} end\n"
        "tables = {}\n"
        "for k = 1, n do\n"
        "  local t = setmetatable ({}, mt) t[keys[k]] = keys[k + 1]\n"
        "  tables[k % 2 == 1 and (k + 1) / 2 or n + 1 - k / 2] = t\n"
        "end\n"
        "held = keys[1]\n"
        "local weaken = true\n"
        "function OnNote () if weaken then mt.__mode = 'k' weaken = false end\n"
        "  local g = {} for i = 1, 3000 do g[i] = {} end end\n",
    };
    const auto stopText = [] (const char* callback)
    {
        return juce::String ("Script stopped: ") + callback +
               " linked the entries of its tables with weak keys in chains too long for the garbage collector to "
               "clear in time. MIDI now passes through unchanged.";
    };

    int stoppedInNotes = 0;
    for (const auto& chain : chains)
    {
        SCOPED_TRACE (chain.toStdString());
        juce::String error;
        std::int64_t loadNs = 0;
        withDeadline (60.0,
                      [&]
                      {
                          const auto begin = threadRunningNs();
                          error = load (garbageOnNote + chain);
                          loadNs = threadRunningNs() - begin;
                      });
        if (korvane::test::timesAreMeasured)
        {
            EXPECT_LT ((double) loadNs * 1.0e-6, 2.0 * LuaAPI::messageCallTimeLimitMs);
        }
        if (error.isNotEmpty())
        {
            EXPECT_EQ (error, stopText ("the script"));
            continue;
        }

        // Enough garbage for the collector to go round the whole heap several times.
        double worst = 0.0;
        for (int call = 0; call < 600 && ! api->isStopped(); ++call)
        {
            const auto result = deliver ("OnNote");
            ASSERT_TRUE (result.handled || api->isStopped()) << "call " << call;
            worst = std::max (worst, result.cpuSeconds);
        }
        if (korvane::test::timesAreMeasured)
        {
            EXPECT_LT (worst, 2.0 * LuaAPI::audioCallTimeLimitMs / 1000.0);
        }

        EXPECT_TRUE (api->isStopped());
        stoppedInNotes += api->isStopped() ? 1 : 0;
        const auto lines = printed();
        ASSERT_EQ (lines.size(), 1u);
        EXPECT_TRUE (lines[0] == stopText ("OnNote") ||
                     lines[0].startsWith ("Script stopped: OnNote ran for more than "))
            << lines[0];
    }
    EXPECT_GE (stoppedInNotes, 2); // the short chain, and the one whose mode comes in the first note
}

TEST_F (ScriptSandboxTest, WeakTablesBehaveAsInLua)
{
    // Each body returns what Debian's lua5.2 gives for it (run there with the same text).
    const struct
    {
        const char* body;
        const char* expected;
    } cases[] = {
        // a weak-key cache: one key held, one dropped, one string key
        {"local t = setmetatable ({}, {__mode = 'k'}) held = {} t[held] = 1 t[{}] = 2 t.s = 3 collectgarbage ()\n"
         "return count (t)",
         "2"},
        {"local t = setmetatable ({}, {__mode = 'k'}) return getmetatable (t).__mode", "k"},
        // an ephemeron pair: two dropped keys, each the other's value
        {"local t = setmetatable ({}, {__mode = 'k'}) do local a, b = {}, {} t[a] = b t[b] = a end\n"
         "collectgarbage () return count (t)",
         "0"},
        {"local t = setmetatable ({}, {__mode = 'k'}) for i = 1, 300000 do t[{}] = true end collectgarbage ()\n"
         "return count (t) .. ' ' .. tostring (collectgarbage ('count') < 8192)",
         "0 true"},
        // a value that holds its own key does not keep it
        {"local t = setmetatable ({}, {__mode = 'k'}) do local k = {} t[k] = {k} end collectgarbage ()\n"
         "return count (t)",
         "0"},
        // a key held only through the value of a held key
        {"local t = setmetatable ({}, {__mode = 'k'}) held = {} local x = {} t[held] = x t[x] = 'chained' x = nil\n"
         "collectgarbage () return count (t)",
         "2"},
        {"local t = setmetatable ({}, {__mode = 'v'}) held = {} t[1] = {} t[2] = 'text' t[3] = held collectgarbage ()\n"
         "return count (t)",
         "2"},
        {"local t = setmetatable ({}, {__mode = 'kv'}) held = {} t[held] = {} t[{}] = held t[1] = held\n"
         "collectgarbage () return count (t)",
         "1"},
        // a mode given after setmetatable, and one taken away
        {"local mt = {} local t = setmetatable ({}, mt) t[{}] = 1 mt.__mode = 'k' collectgarbage ()\n"
         "return count (t) .. ' ' .. mt.__mode",
         "0 k"},
        {"local mt = {__mode = 'k'} local t = setmetatable ({}, mt) t[{}] = 1 mt.__mode = nil collectgarbage ()\n"
         "return count (t)",
         "1"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.body);
        ASSERT_EQ (load (juce::String ("local function count (t) local n = 0 for _ in pairs (t) do n = n + 1 end "
                                       "return n end\n"
                                       "Print ((function () ") +
                         c.body + " end) ())"),
                   "");
        EXPECT_EQ (printed(), (std::vector<juce::String>{c.expected}));
    }
}

TEST_F (ScriptSandboxTest, SetmetatableAnswersAsLuasOwn)
{
    // The sandbox's setmetatable keeps lists of tables for the collector; what a script sees is Lua's
    // (the function's name in a message is the sandbox's, which has no package table to find it in).
    ASSERT_EQ (load ("local function after (f, ...) local _, e = pcall (f, ...) return (e:gsub ('^.-%(', '(')) end\n"
                     "Print (after (setmetatable, 1, {}))\n"
                     "Print (after (setmetatable, {}, 1))\n"
                     "Print (after (setmetatable, setmetatable ({}, {__metatable = 'locked'}), {}))\n"
                     "local t = {} Print (setmetatable (t, {}) == t, getmetatable (setmetatable (t, nil)))\n"
                     "local a = setmetatable ({}, {__mode = 'k'}) setmetatable (a, {}) a[{}] = 1\n"
                     "local b = setmetatable ({}, {}) setmetatable (b, {__mode = 'k'}) b[{}] = 1 collectgarbage ()\n"
                     "Print (next (a) ~= nil, next (b) == nil)\n"),
               "");
    EXPECT_EQ (printed(), (std::vector<juce::String>{"(table expected, got number)", "(nil or table expected)",
                                                     "cannot change a protected metatable", "true nil", "true true"}));
}

TEST_F (ScriptSandboxTest, WeakKeyedCachesOfNotesDoNotGrow)
{
    // Played for minutes, on the audio thread: the dropped keys go, the script is never stopped, and what
    // it holds stays what a few notes need (the keys once kept cost 342 bytes a note).
    const char* const caches[] = {
        "tags = setmetatable ({}, {__mode = 'k'})\n"
        "function OnNote (c, p, v) tags[{c, p, v}] = true end\n",
        // 100 short-lived keys a note, with small tables or closures of numbers as values
        "cache = setmetatable ({}, {__mode = 'k'})\n"
        "function OnNote (c, p, v) for i = 1, 100 do cache[{}] = {p, v, i} end end\n",
        "cache = setmetatable ({}, {__mode = 'k'})\n"
        "function OnNote (c, p, v) for i = 1, 100 do cache[{}] = function () return p + i end end end\n",
        // a cache whose 256 live keys each map to a table holding that key
        "cache, ring, n = setmetatable ({}, {__mode = 'k'}), {}, 0\n"
        "function OnNote (c, p, v) n = n + 1 local k = {p} ring[n % 256] = k cache[k] = {key = k, v} end\n",
        // one of 1000 live keys, each mapping to nested tables and a closure
        "cache, ring, n = setmetatable ({}, {__mode = 'k'}), {}, 0\n"
        "function OnNote (c, p, v) n = n + 1 local k = {} ring[n % 1000] = k\n"
        "  cache[k] = {p, {v, {n}}, function () return p + v end} end\n",
    };

    for (const auto* cache : caches)
    {
        SCOPED_TRACE (cache);
        ASSERT_EQ (load (juce::String (cache) + "function OnFileLoaded () Print (collectgarbage ('count')) end"), "");

        double heldAfterFirstNotes = 0.0;
        for (int note = 1; note <= 20000 && ! api->isStopped(); ++note)
        {
            juce::MidiBuffer out;
            api->callOnNote (note * 50.0, 1, 40 + note % 40, 100, out);
            if (note == 2000)
            {
                api->callOnFileLoaded ("file", {});
                heldAfterFirstNotes = printed().front().getDoubleValue();
            }
        }
        // The sanitizer trees run a collector step several times slower than shipped, and may stop a
        // call for its time; what the cache holds is checked in the shipped build's run.
        if (! korvane::test::timesAreMeasured && api->isStopped())
            continue;
        ASSERT_FALSE (api->isStopped()) << printed().front();
        api->callOnFileLoaded ("file", {});
        const double heldAtEnd = printed().front().getDoubleValue();
        EXPECT_LT (heldAtEnd, heldAfterFirstNotes + 1024.0); // in KB
        EXPECT_LT (heldAtEnd, 8192.0);
    }
}

TEST_F (ScriptSandboxTest, TheCollectorStillLetsWeakEntriesGo)
{
    // Weak values (alone or with weak keys) go as in Lua; an entry whose key lives elsewhere stays.
    ASSERT_EQ (load ("values = setmetatable ({}, {__mode = 'v'})\n"
                     "both = setmetatable ({}, {__mode = 'kv'})\n"
                     "keys = setmetatable ({}, {__mode = 'k'})\n"
                     "kept = {}\n"
                     "for i = 1, 100 do values[i] = {} both[{}] = {} keys[{}] = i end\n"
                     "keys[kept] = 'kept'\n"
                     "collectgarbage () collectgarbage ()\n"
                     "assert (next (values) == nil and next (both) == nil, 'weak values were kept')\n"
                     "assert (keys[kept] == 'kept', 'an entry whose key lives was lost')\n"
                     "assert (collectgarbage ('isrunning'))\n"
                     "collectgarbage ('stop') assert (not collectgarbage ('isrunning'))\n"
                     "collectgarbage ('restart') assert (collectgarbage ('isrunning'))\n"),
               "");
}

TEST_F (ScriptSandboxTest, AnEndlessScriptTextFailsTheLoad)
{
    const auto begin = std::chrono::steady_clock::now();
    const auto error = load ("while true do end");
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - begin;

    EXPECT_EQ (error, "Script stopped: the script ran for more than 20000000 Lua instructions in one call. MIDI now "
                      "passes through unchanged.");
    EXPECT_FALSE (api->isLoaded());
    EXPECT_LT (elapsed.count(), 5.0);
}

TEST_F (ScriptSandboxTest, FinalizersAreRefused)
{
    // Lua runs __gc with hooks off, so an endless finalizer could never be stopped.
    const auto error = load ("setmetatable ({}, { __gc = function () while true do end end })");
    EXPECT_TRUE (error.endsWith (":1: setmetatable: scripts may not use __gc metamethods")) << error;

    ASSERT_EQ (load ("local t = setmetatable ({}, { __index = function () return 5 end }) Print (t.anything)"), "");
    EXPECT_EQ (printed(), (std::vector<juce::String>{"5"}));
}

TEST_F (ScriptSandboxTest, AHostileGlobalsTableCannotHangTheAccessors)
{
    ASSERT_EQ (load ("level = 2\nsetmetatable (_G, { __index = function () while true do end end })"), "");
    withDeadline (20.0, [&] { EXPECT_EQ (api->getGlobalNumber ("missing"), 0.0); });
    EXPECT_TRUE (api->isStopped());
    const auto lines = printed();
    ASSERT_EQ (lines.size(), 1u);
    EXPECT_TRUE (lines[0].startsWith ("Script stopped: a control's global ran for more than")) << lines[0];

    // A stopped script's globals are read and written without its metamethods: none of its code runs.
    const auto begin = std::chrono::steady_clock::now();
    withDeadline (20.0,
                  [&]
                  {
                      EXPECT_EQ (api->getGlobalNumber ("missing"), 0.0);
                      EXPECT_EQ (api->getGlobalNumber ("level"), 2.0);
                  });
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - begin;
    EXPECT_LT (elapsed.count(), 0.5);
    EXPECT_TRUE (printed().empty());
}

TEST_F (ScriptSandboxTest, AnEndlessOnEndDoesNotHangDestruction)
{
    ASSERT_EQ (load ("function OnEnd () while true do end end"), "");
    EXPECT_FALSE (api->callOnEnd (0));
    api.reset();
}

//==============================================================================
// The binding relies on Lua built as C++: an error raised from a C function unwinds the C++ objects
// of that call (the C build jumps over their destructors).
struct Guard
{
    static inline int alive = 0;
    Guard() { ++alive; }
    ~Guard() { --alive; }
};

int raiseWithGuard (lua_State* L)
{
    Guard guard;
    juce::String text ("a heap string that must be freed");
    return luaL_error (L, "raised with %d guard", Guard::alive);
}

TEST (ScriptSandboxUnwinding, ARaisedErrorRunsTheDestructorsOfTheCall)
{
    LuaSandbox sandbox (1 << 20);
    LuaSandbox::CallScope scope (sandbox, 1000);

    const int status = sandbox.protectedCall (
        [] (lua_State* L)
        {
            lua_pushcfunction (L, raiseWithGuard);
            lua_call (L, 0, 0);
        });

    EXPECT_EQ (status, LUA_ERRRUN);
    ScriptLine message;
    LuaSandbox::takeError (sandbox.getState(), message);
    EXPECT_EQ (message.toString(), "raised with 1 guard");
    EXPECT_EQ (Guard::alive, 0);
    EXPECT_EQ (lua_gettop (sandbox.getState()), 0);
}

//==============================================================================
int sleepTwentyMs (lua_State*)
{
    std::this_thread::sleep_for (std::chrono::milliseconds (20));
    return 0;
}

int spinTwentyMs (lua_State*)
{
    // On the thread's own clock: a loaded machine may give the thread far less than 20 ms of a wall
    // clock's 20 ms.
    const auto end = threadRunningNs() + 20000000;
    while (threadRunningNs() < end)
    {
    }
    return 0;
}

TEST (ScriptSandboxClock, OnlyTimeTheThreadRanCountsAgainstTheLimit)
{
    // Sleeping stands for the thread being preempted: the monotonic clock passes the limit, but the
    // script did not run that long, so it must not be stopped for it.
    const struct
    {
        lua_CFunction wait;
        LuaSandbox::StopReason expected;
    } cases[] = {
        {&sleepTwentyMs, LuaSandbox::StopReason::none},
        {&spinTwentyMs, LuaSandbox::StopReason::tooMuchTime},
    };

    for (const auto& c : cases)
    {
        LuaSandbox sandbox (1 << 20);
        int status = LUA_OK;
        {
            LuaSandbox::CallScope scope (sandbox, 1000000000, 5.0);
            status = sandbox.protectedCall (
                [&] (lua_State* L)
                {
                    lua_pushcfunction (L, c.wait);
                    lua_setglobal (L, "wait");
                    luaL_loadstring (L, "for i = 1, 100000 do end wait () for i = 1, 20000 do end");
                    lua_call (L, 0, 0);
                });
        }

        EXPECT_EQ (sandbox.getStopReason(), c.expected);
        EXPECT_EQ (status == LUA_OK, c.expected == LuaSandbox::StopReason::none);
        // What the call is charged (a block's share draws on it) is what it ran: not the 20 ms the sleeping
        // call took; all of the spinning one's, which no hook could cut short.
        EXPECT_GE (sandbox.getLastCallWallNs(), 20000000);
        if (c.expected == LuaSandbox::StopReason::none && korvane::test::timesAreMeasured)
        {
            EXPECT_LT (sandbox.getLastCallNs(), 5000000);
        }
        if (c.expected != LuaSandbox::StopReason::none)
        {
            EXPECT_GE (sandbox.getLastCallNs(), 20000000);
        }
        lua_settop (sandbox.getState(), 0);
    }
}

} // namespace
