#pragma once

#include <sched.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace korvane::bench
{

/** Seconds of CPU used by the calling thread alone. */
inline double threadCpuSeconds() noexcept
{
    timespec t{};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + (double) t.tv_nsec * 1e-9;
}

/** Seconds of CPU used by one thread of this process, given by its kernel id; 0 once it has ended. Linux
    names every thread's CPU clock by its id, so threads a library started (which hand out no handle) can
    be charged too. */
inline double threadCpuSeconds (pid_t thread) noexcept
{
    const auto clock = (clockid_t) ((~(unsigned) thread << 3) | 6u); // the thread's scheduler clock
    timespec t{};
    if (clock_gettime (clock, &t) != 0)
        return 0.0;
    return (double) t.tv_sec + (double) t.tv_nsec * 1e-9;
}

/** The CPU seconds of several threads of this process together. */
inline double threadCpuSeconds (const std::vector<pid_t>& threads) noexcept
{
    double sum = 0.0;
    for (auto thread : threads)
        sum += threadCpuSeconds (thread);
    return sum;
}

/** The kernel ids of this process's threads, sorted. */
inline std::vector<pid_t> processThreads()
{
    std::vector<pid_t> threads;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator ("/proc/self/task", error))
        threads.push_back ((pid_t) std::atoi (entry.path().filename().c_str()));
    std::sort (threads.begin(), threads.end());
    return threads;
}

/** Runs make and returns the threads that exist afterwards and did not before: the threads whatever make
    built started, which keep doing its work later. */
template <typename Make>
std::vector<pid_t> threadsStartedBy (Make&& make)
{
    const auto before = processThreads();
    make();
    const auto after = processThreads();
    std::vector<pid_t> started;
    std::set_difference (after.begin(), after.end(), before.begin(), before.end(), std::back_inserter (started));
    return started;
}

/** Waits until none of the threads gains CPU time over a few looks in a row (each is blocked, its work
    done), or at most a second. */
inline void waitUntilIdle (const std::vector<pid_t>& threads)
{
    if (threads.empty())
        return;

    constexpr int quietLooksNeeded = 3;
    double last = threadCpuSeconds (threads);
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds (1);
    for (int quiet = 0; quiet < quietLooksNeeded && std::chrono::steady_clock::now() < giveUp;)
    {
        std::this_thread::sleep_for (std::chrono::microseconds (200));
        const double now = threadCpuSeconds (threads);
        quiet = now == last ? quiet + 1 : 0;
        last = now;
    }
}

/** Holds the calling thread, and so every thread it starts from then on, to two of the CPUs it may run on
    (the two highest-numbered), as a harness run under `taskset -c` with two cores is: a library's worker
    threads then wake where their data is still in cache, not on whichever core is idle. Left as it is when
    already held to two or fewer. Returns the CPUs it runs on. */
inline std::vector<int> keepToTwoCpus()
{
    cpu_set_t allowed;
    CPU_ZERO (&allowed);
    if (sched_getaffinity (0, sizeof (allowed), &allowed) != 0)
        return {};

    std::vector<int> cpus;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET (cpu, &allowed))
            cpus.push_back (cpu);

    if (cpus.size() > 2)
    {
        cpus.erase (cpus.begin(), cpus.end() - 2);
        cpu_set_t two;
        CPU_ZERO (&two);
        for (int cpu : cpus)
            CPU_SET (cpu, &two);
        if (sched_setaffinity (0, sizeof (two), &two) != 0)
            return {};
    }
    return cpus;
}

/** Seconds the given CPUs have spent busy (or, in a virtual machine, given to other guests) since the
    machine started, from /proc/stat; 0 where that cannot be read. Less the process's own CPU over the same
    time, it is what other programs took of those CPUs. */
inline double busySecondsOf (const std::vector<int>& cpus)
{
    std::ifstream stat ("/proc/stat");
    const double tick = 1.0 / (double) sysconf (_SC_CLK_TCK);
    double busy = 0.0;
    for (std::string line; std::getline (stat, line);)
    {
        std::istringstream words (line);
        std::string name;
        words >> name;
        if (name.rfind ("cpu", 0) != 0 || name.size() == 3)
            continue;
        const int cpu = std::atoi (name.c_str() + 3);
        if (std::find (cpus.begin(), cpus.end(), cpu) == cpus.end())
            continue;
        // user nice system idle iowait irq softirq steal: all but idle and iowait are time taken.
        double ticks[8] = {};
        for (auto& t : ticks)
            words >> t;
        busy += (ticks[0] + ticks[1] + ticks[2] + ticks[5] + ticks[6] + ticks[7]) * tick;
    }
    return busy;
}

} // namespace korvane::bench
