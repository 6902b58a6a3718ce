// The collector of a MIDI Machine script on the audio thread, with weak-keyed tables: the longest chain
// of weak keys that the sandbox lets a note's call collect (Lua's collector resolves it one link a pass,
// in one piece of work), beside the call's time limit; and what checking the weak tables before a step
// costs for caches of a few sizes.
#include "bench/engine/ScriptUnderTest.h"
#include "bench/support/ThreadCpu.h"
#include "engine/plugins/scripting/LuaAPI.h"
#include "engine/plugins/scripting/ScriptCollector.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace
{
/** The number of links of the longest single-table chain a call with that time limit may collect: each
    link costs one more pass over the table's 2 n slots. */
int longestAllowedChain (double limitMs)
{
    const double allowed = ScriptCollector::linkedWorkPerLimitMs * std::max (limitMs, 1.0);
    return (int) std::floor (std::sqrt (allowed / 2.0)) - 8;
}

void weakChainCollectedInANote (benchmark::State& state)
{
    // One weak-keyed table, each value the key that comes before it in the table's own order, the last
    // key held: every pass of Lua's collector marks one more link. Every note collects it whole.
    // Range 0: the longest chain a note's call may collect; 1: four times as long, which is stopped;
    // 2: the longest a call left a small share of a 64-sample block may collect, there.
    const int variant = (int) state.range (0);
    const double blockMs = 64.0 / 44.1;
    const int n = variant == 2 ? longestAllowedChain (blockMs * LuaAPI::blockShare)
                               : longestAllowedChain (LuaAPI::audioCallTimeLimitMs) * (variant == 1 ? 4 : 1);
    ScriptUnderTest script ("local n = " + juce::String (n) +
                            "\n"
                            "weak = setmetatable ({}, {__mode = 'k'})\n"
                            "local keys = {} for i = 1, n do keys[i] = {} weak[keys[i]] = true end\n"
                            "local order = {} for k in next, weak do order[#order + 1] = k end\n"
                            "for i = 2, n do weak[order[i]] = order[i - 1] end\n"
                            "held = order[n]\n"
                            "function OnNote () collectgarbage () end\n");
    double worstSeconds = 0.0;
    for (auto _ : state)
    {
        if (variant == 2)
            script.api->beginBlock (blockMs);
        const auto before = korvane::bench::threadCpuSeconds();
        script.api->callOnNote (0.0, 1, 60, 100, script.output);
        worstSeconds = std::max (worstSeconds, korvane::bench::threadCpuSeconds() - before);
        script.output.clear();
    }
    state.counters["links"] = n;
    state.counters["worstCallMs"] = worstSeconds * 1.0e3;
    state.counters["limitMs"] = variant == 2 ? blockMs * LuaAPI::blockShare : LuaAPI::audioCallTimeLimitMs;
    state.counters["stopped"] = script.api->isStopped() ? 1.0 : 0.0;
}
BENCHMARK (weakChainCollectedInANote)->DenseRange (0, 2)->Iterations (200)->Unit (benchmark::kMicrosecond);

void stepWithAWeakKeyedCache (benchmark::State& state)
{
    // A note's call that takes one step of the collector, beside a cache of that many live keys whose
    // values are small tables of numbers (checked before every step, never counted as links).
    ScriptUnderTest script ("cache, keys = setmetatable ({}, {__mode = 'k'}), {}\n"
                            "for i = 1, " +
                            juce::String (state.range (0)) +
                            " do keys[i] = {} cache[keys[i]] = {i, i + 1} end\n"
                            "function OnNote (c, p, v) collectgarbage ('step') end\n");
    for (auto _ : state)
    {
        script.api->callOnNote (0.0, 1, 60, 100, script.output);
        script.output.clear();
    }
    state.counters["stopped"] = script.api->isStopped() ? 1.0 : 0.0;
}
BENCHMARK (stepWithAWeakKeyedCache)->Arg (0)->Arg (1000)->Arg (10000)->Unit (benchmark::kMicrosecond);
} // namespace

BENCHMARK_MAIN();
