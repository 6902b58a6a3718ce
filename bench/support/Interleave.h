#pragma once

#include "bench/support/ThreadCpu.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <functional>
#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace korvane::bench
{

/** Seconds of CPU used by the whole process, every thread included (a convolver's background tail, a
    plug-in's workers), so a contender cannot look cheap by moving its work off the calling thread. */
inline double processCpuSeconds() noexcept
{
    timespec t{};
    clock_gettime (CLOCK_PROCESS_CPUTIME_ID, &t);
    return (double) t.tv_sec + (double) t.tv_nsec * 1e-9;
}

/** Seconds on a steady wall clock. */
inline double wallSeconds() noexcept
{
    return std::chrono::duration<double> (std::chrono::steady_clock::now().time_since_epoch()).count();
}

/** The median of values (0 for none). */
inline double median (std::vector<double> values)
{
    if (values.empty())
        return 0.0;

    std::sort (values.begin(), values.end());
    const auto n = values.size();
    return n % 2 == 1 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

/** The value below which a share q (0..1) of values lie, by the nearest rank. */
inline double quantile (std::vector<double> values, double q)
{
    if (values.empty())
        return 0.0;

    std::sort (values.begin(), values.end());
    const auto rank = (size_t) std::clamp (q * (double) values.size(), 0.0, (double) values.size() - 1.0);
    return values[rank];
}

/** Times several contenders doing the same work on the same data, round by round in a fresh random
    order each round, so that a machine that slows down or speeds up during the run weighs on every
    contender alike. A comparison is the median over rounds of the per-round ratio, with its spread.

    @code
    Interleaved race (Interleaved::Clock::processCpu);
    race.add ("ours", [&] { ours.process (block); });
    race.add ("fftw", [&] { fftw.process (block); });
    race.run (31, 200);   // 31 rounds of 200 calls each
    auto r = race.compare ("ours", "fftw");
    std::printf ("fft real forward 1024 ours/fftw %.3f\n", r.median);
    @endcode
*/
class Interleaved
{
public:
    /** What a contender's time is measured in. */
    enum class Clock
    {
        wall,       ///< the calling thread's elapsed time: what an audio callback waits
        processCpu, ///< CPU time of every thread of the process: the whole cost of the work
        /** CPU time of the calling thread during a contender's calls plus that of the contender's own
            threads, read once they have gone idle after its round: its whole cost, none of it charged
            to the contender that runs next. */
        ownThreads
    };

    /** The ratio of two contenders over the rounds. */
    struct Ratio
    {
        double median = 0.0; ///< the median of the per-round ratios
        double low = 0.0;    ///< the first quartile of the per-round ratios
        double high = 0.0;   ///< the third quartile of the per-round ratios
    };

    explicit Interleaved (Clock clockToUse = Clock::wall)
        : clock (clockToUse)
    {
    }

    /** Adds a contender: work is one call of the unit being compared; threads are the ones it started
        (threadsStartedBy), charged to it under Clock::ownThreads. */
    void add (std::string name, std::function<void()> work, std::vector<pid_t> threads = {})
    {
        order.push_back (name);
        contenders.emplace (std::move (name), Contender{std::move (work), std::move (threads), {}});
    }

    /** Runs every contender through one untimed round of callsPerRound calls (a warm-up: its first
        calls, its threads' first wake-ups and its caches filling are no part of any timed round), then
        rounds rounds of callsPerRound calls each, in a random order per round. */
    void run (int rounds, int callsPerRound, unsigned seed = 1)
    {
        std::mt19937 random (seed);
        auto shuffled = order;

        for (auto& name : order)
            for (int i = 0; i < callsPerRound; ++i)
                contenders.at (name).work();

        for (int round = 0; round < rounds; ++round)
        {
            std::shuffle (shuffled.begin(), shuffled.end(), random);

            for (auto& name : shuffled)
            {
                auto& contender = contenders.at (name);
                const auto start = now (contender, false);

                for (int i = 0; i < callsPerRound; ++i)
                    contender.work();

                contender.secondsPerCall.push_back ((now (contender, true) - start) / (double) callsPerRound);
            }
        }
    }

    /** The seconds per call of a contender, one value per round. */
    const std::vector<double>& secondsPerCall (const std::string& name) const
    {
        return contenders.at (name).secondsPerCall;
    }

    /** The median seconds per call of a contender. */
    double medianSeconds (const std::string& name) const { return median (secondsPerCall (name)); }

    /** ours / anchor, round by round. */
    Ratio compare (const std::string& ours, const std::string& anchor) const
    {
        const auto& a = secondsPerCall (ours);
        const auto& b = secondsPerCall (anchor);

        if (a.size() != b.size())
            throw std::logic_error ("contenders ran a different number of rounds");

        std::vector<double> ratios;

        for (size_t i = 0; i < a.size(); ++i)
            if (b[i] > 0.0)
                ratios.push_back (a[i] / b[i]);

        return {median (ratios), quantile (ratios, 0.25), quantile (ratios, 0.75)};
    }

private:
    struct Contender
    {
        std::function<void()> work;
        std::vector<pid_t> threads;
        std::vector<double> secondsPerCall;
    };

    /** The contender's clock at the start or the end of its round. Under Clock::ownThreads its threads
        are let go idle first, and the calling thread's clock is read before that wait at the end and
        after it at the start, so the wait itself is never charged. */
    double now (const Contender& contender, bool roundEnds) const
    {
        switch (clock)
        {
        case Clock::wall:
            return wallSeconds();
        case Clock::processCpu:
            return processCpuSeconds();
        case Clock::ownThreads:
        {
            const double calling = roundEnds ? threadCpuSeconds() : 0.0;
            waitUntilIdle (contender.threads);
            return (roundEnds ? calling : threadCpuSeconds()) + threadCpuSeconds (contender.threads);
        }
        }
        return 0.0;
    }

    Clock clock;
    std::vector<std::string> order;
    std::map<std::string, Contender> contenders;
};

/** Prints one row of the summary table that scripts/bench gathers from every program's output: the
    row's words, then the median ratio and its quartiles, e.g.
    "fft real forward 1024 ours/fftw-r2c 0.912 (0.890..0.934)", and a note after it when given. */
inline void printRatioRow (const std::string& words, const std::string& ours, const std::string& anchor,
                           const Interleaved::Ratio& ratio, const std::string& note = {})
{
    std::printf ("%s %s/%s %.3f (%.3f..%.3f)%s%s\n", words.c_str(), ours.c_str(), anchor.c_str(), ratio.median,
                 ratio.low, ratio.high, note.empty() ? "" : " ", note.c_str());
    std::fflush (stdout);
}

} // namespace korvane::bench
