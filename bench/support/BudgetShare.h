#pragma once

#include "bench/support/Interleave.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <string>
#include <type_traits>
#include <vector>

namespace korvane::bench
{

/** The one name every benchmark prints the real-time share under. */
inline constexpr const char* budgetShareName = "budget_share";

/** The share of the real-time budget some work took: wall seconds taken over the seconds of audio it
    handled. Below 1 keeps up; 0.1 is a tenth of the budget; above 1 a sound card would drop the block. */
inline double budgetShare (double secondsTaken, double audioSeconds) noexcept
{
    return audioSeconds > 0.0 ? secondsTaken / audioSeconds : 0.0;
}

/** Sets the benchmark's "budget_share" counter. */
inline void reportBudgetShare (benchmark::State& state, double secondsTaken, double audioSeconds)
{
    state.counters[budgetShareName] = budgetShare (secondsTaken, audioSeconds);
}

/** Wall seconds over the timed stretches only, for a loop that stops to reset its state between them.
    Stopping a stopwatch that is not running does nothing. */
class Stopwatch
{
public:
    void start() noexcept
    {
        startedAt = wallSeconds();
        running = true;
    }

    void stop() noexcept
    {
        if (running)
            total += wallSeconds() - startedAt;
        running = false;
    }

    double seconds() const noexcept { return total; }

private:
    double startedAt = 0.0;
    double total = 0.0;
    bool running = false;
};

/** The budget shares of many blocks, each over its own budget, for the worst-block rows: a mean hides
    the one block in a thousand that a sound card drops, so the tail and the overruns are kept too. */
class BudgetShares
{
public:
    void reserve (size_t count) { shares.reserve (count); }

    /** Adds one block that took secondsTaken of a budget of audioSeconds. */
    void add (double secondsTaken, double audioSeconds) { shares.push_back (budgetShare (secondsTaken, audioSeconds)); }

    double mean() const
    {
        double sum = 0.0;
        for (auto s : shares)
            sum += s;
        return shares.empty() ? 0.0 : sum / (double) shares.size();
    }

    double quantile (double q) const { return korvane::bench::quantile (shares, q); }

    double max() const { return shares.empty() ? 0.0 : *std::max_element (shares.begin(), shares.end()); }

    /** The blocks that took longer than their budget. */
    int overBudget() const
    {
        return (int) std::count_if (shares.begin(), shares.end(), [] (double s) { return s > 1.0; });
    }

    size_t size() const noexcept { return shares.size(); }

    /** The blocks' shares in the order they were added. */
    const std::vector<double>& values() const noexcept { return shares; }

    /** Adds every block of other. */
    void append (const BudgetShares& other) { shares.insert (shares.end(), other.shares.begin(), other.shares.end()); }

    /** Prints one line: the words, then "mean <x> p99 <x> p99.9 <x> max <x> over <n>". */
    void printRow (const std::string& words) const
    {
        std::printf ("%s mean %.3f p99 %.3f p99.9 %.3f max %.3f over %d\n", words.c_str(), mean(), quantile (0.99),
                     quantile (0.999), max(), overBudget());
        std::fflush (stdout);
    }

private:
    std::vector<double> shares;
};

/** Times blocks of work one by one on the wall clock, which is what a sound card's deadline is about, and
    on the calling thread's CPU clock beside it: a block whose wall time far exceeds its CPU time waited
    for the core (another process, a page fault) rather than computed too long.

    @code
    BlockTimes times (10000);
    for (int i = 0; i < 10000; ++i)
        times.time (blockSeconds, [&] { engine.processAudioDevice (in, out, midi, &midiOut); });
    times.printRows ("chain 256 unpaced");
    @endcode
*/
class BlockTimes
{
public:
    explicit BlockTimes (size_t expectedBlocks)
    {
        wall.reserve (expectedBlocks);
        cpu.reserve (expectedBlocks);
    }

    /** Runs one block of work with a budget of audioSeconds and keeps its times; returns what work returns. */
    template <typename Work>
    auto time (double audioSeconds, Work&& work) -> decltype (work())
    {
        const double wallStart = wallSeconds(), cpuStart = threadCpuSeconds();
        if constexpr (std::is_void_v<decltype (work())>)
        {
            work();
            record (audioSeconds, wallStart, cpuStart);
        }
        else
        {
            auto result = work();
            record (audioSeconds, wallStart, cpuStart);
            return result;
        }
    }

    /** Prints two rows of the summary table: "<words> cpu ..." on the thread's CPU clock, the judge of a
        block's own cost, then "<words> wall ..." on the wall clock, what the deadline sees. */
    void printRows (const std::string& words) const
    {
        cpu.printRow (words + " cpu");
        wall.printRow (words + " wall");
    }

    /** The blocks of several runs as one. */
    static BlockTimes together (const std::vector<BlockTimes>& runs)
    {
        BlockTimes all (0);
        for (const auto& run : runs)
        {
            all.wall.append (run.wall);
            all.cpu.append (run.cpu);
        }
        return all;
    }

    BudgetShares wall, cpu;

private:
    void record (double audioSeconds, double wallStart, double cpuStart)
    {
        const double cpuEnd = threadCpuSeconds(), wallEnd = wallSeconds();
        wall.add (wallEnd - wallStart, audioSeconds);
        cpu.add (cpuEnd - cpuStart, audioSeconds);
    }
};

} // namespace korvane::bench
