// The cost of a MIDI Machine script on the audio thread: one note passed through OnNote, one frame of
// six notes through an OnFrame that bends each of them, and how long a callback that never returns
// holds the audio thread before its instruction budget or its time limit stops it.
#include "bench/engine/ScriptUnderTest.h"
#include "bench/support/ThreadCpu.h"
#include "engine/plugins/scripting/LuaAPI.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

namespace
{
/** One note through a script's OnNote, again and again. */
void onNote (benchmark::State& state, const char* text)
{
    ScriptUnderTest script (text);
    for (auto _ : state)
    {
        script.api->callOnNote (0.0, 1, 60, 100, script.output);
        script.output.clear();
    }
}
BENCHMARK_CAPTURE (onNote, noteThrough, "function OnNote (c, p, v) Note (c, p, v) end");

void vibratoFrameOfSixNotes (benchmark::State& state)
{
    ScriptUnderTest script (
        "cents = 20 freq = 4\n"
        "function OnFrame (notes)\n"
        "  for i, note in ipairs (notes) do\n"
        "    Bend (note.channel, math.sin (note.duration / 1000 * freq * 2 * math.pi) * cents / 100)\n"
        "  end\n"
        "end");
    NoteTracker tracker;
    for (int i = 0; i < 6; ++i)
        tracker.startNote (1 + i, 40 + 5 * i, 100);

    double time = 0.0;
    for (auto _ : state)
    {
        script.api->callOnFrame (time, 5.8f, tracker, script.output);
        script.output.clear();
        time += 5.8;
    }
}
BENCHMARK (vibratoFrameOfSixNotes);

// Lua's collector runs when the sandbox steps it, after checking the weak tables: one note that
// leaves 200 tables behind, with a weak table and 100 metatables held.
BENCHMARK_CAPTURE (onNote, garbage,
                   "cache = setmetatable ({}, {__mode = 'v'})\n"
                   "objects = {} for i = 1, 100 do objects[i] = setmetatable ({}, {__index = {}}) end\n"
                   "function OnNote (c, p, v)\n"
                   "  local g = {} for i = 1, 200 do g[i] = {p} end cache[p] = g\n"
                   "end");
BENCHMARK_CAPTURE (onNote, sortOf64Numbers,
                   "t = {}\n"
                   "function OnNote (c, p, v)\n"
                   "  for i = 1, 64 do t[i] = (i * 37 + p) % 64 end table.sort (t)\n"
                   "end");

/** n weak-keyed tables, each with a metatable of its own, table k mapping key k to key k + 1, held in
    zig-zag order with only key 1 held; OnNote makes garbage, so the collector comes round to them. */
juce::String weakKeyChain (int n)
{
    return "function OnNote () local g = {} for i = 1, 3000 do g[i] = {} end end\n"
           "local n = " +
           juce::String (n) +
           "\n"
           "local keys = {} for i = 1, n + 1 do keys[i] = {} end\n"
           "tables = {}\n"
           "for k = 1, n do\n"
           "  local t = setmetatable ({}, {__mode = 'k'}) t[keys[k]] = keys[k + 1]\n"
           "  tables[k % 2 == 1 and (k + 1) / 2 or n + 1 - k / 2] = t\n"
           "end\n"
           "held = keys[1]\n";
}

void worstCallOfAHostileScript (benchmark::State& state)
{
    // The longest a note's call holds the thread (its own running time), over every note of the run:
    // a script that is stopped makes only its first call long.
    const juce::String scripts[] = {
        weakKeyChain (16000), // about 5 MB
        weakKeyChain (75000), // about 24 MB
        "local base = string.rep ('s', 16 * 1024 - 8)\n"
        "t = {} for i = 1, 1600 do t[i] = base .. string.format ('%08d', (i * 7919) % 1600) end\n"
        "function OnNote () table.sort (t) end",
        "text = string.rep ('x = 1\\n', 1500000)\nfunction OnNote () load (text) end",
        // One join of a million short strings: 10 ms and more when nothing stops it.
        "t = {} for i = 1, 1000000 do t[i] = 'ab' end\nfunction OnNote () table.concat (t) end",
    };
    ScriptUnderTest script (scripts[state.range (0)].toRawUTF8());
    double worstSeconds = 0.0;
    for (auto _ : state)
    {
        const auto before = korvane::bench::threadCpuSeconds();
        script.api->callOnNote (0.0, 1, 60, 100, script.output);
        worstSeconds = std::max (worstSeconds, korvane::bench::threadCpuSeconds() - before);
        script.output.clear();
    }
    state.counters["worstCallMs"] = worstSeconds * 1.0e3;
    state.counters["limitMs"] = LuaAPI::audioCallTimeLimitMs;
    state.counters["stopped"] = script.api->isStopped() ? 1.0 : 0.0;
}
BENCHMARK (worstCallOfAHostileScript)->DenseRange (0, 4)->Iterations (600)->Unit (benchmark::kMicrosecond);

void runawayCallbackUntilStopped (benchmark::State& state)
{
    for (auto _ : state)
    {
        state.PauseTiming();
        auto script = std::make_unique<ScriptUnderTest> ("function OnNote () while true do end end");
        state.ResumeTiming();

        script->api->callOnNote (0.0, 1, 60, 100, script->output);

        state.PauseTiming();
        script.reset();
        state.ResumeTiming();
    }
}
BENCHMARK (runawayCallbackUntilStopped)->Unit (benchmark::kMillisecond);

void longStringComparisonsUntilStopped (benchmark::State& state)
{
    // Every comparison is one instruction walking 6 MB: only the clock can stop this callback.
    for (auto _ : state)
    {
        state.PauseTiming();
        auto script = std::make_unique<ScriptUnderTest> (
            "a = string.rep ('x', 6 * 1024 * 1024) b = string.rep ('x', 6 * 1024 * 1024)\n"
            "function OnNote () while true do local same = a == b end end");
        state.ResumeTiming();

        script->api->callOnNote (0.0, 1, 60, 100, script->output);

        state.PauseTiming();
        script.reset();
        state.ResumeTiming();
    }
}
BENCHMARK (longStringComparisonsUntilStopped)->Unit (benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
