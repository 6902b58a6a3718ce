#pragma once

#include <juce_core/juce_core.h>

#include <csignal>
#include <functional>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace korvane::test
{
/** Runs a body in a forked child whose address space is capped just above what it already uses, so
    that no thread can be started there (a thread's stack does not fit), as on a machine whose memory
    or thread limit is reached. The parent waits at most timeoutMs and kills a child that hangs.

    @code
    const auto run = runWhereNoThreadCanStart ([] { Convolver c; return c.hasBackgroundThread() ? 1 : 0; });
    EXPECT_EQ (run.outcome, ThreadlessRun::exited);
    @endcode

    The body must do its large allocations before (the cap leaves it about a megabyte), must not start
    threads that wait for each other, and returns the
    child's exit status. Address-space caps do not combine with a sanitizer's shadow memory: callers
    skip there (isThreadlessChildPossible).
*/
struct ThreadlessRun
{
    enum Outcome
    {
        exited,       ///< the body returned; status holds what it returned
        hung,         ///< still running after the time-out, and killed
        crashed,      ///< ended by a signal
        capDidNotHold ///< a thread could still be started under the cap: nothing was tested
    };
    Outcome outcome = hung;
    int status = -1;
};

inline bool isThreadlessChildPossible()
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return false;
#elif defined(__has_feature)
#    if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
    return false;
#    else
    return true;
#    endif
#else
    return true;
#endif
}

namespace detail
{
inline long currentAddressSpaceBytes()
{
    const auto status = juce::File ("/proc/self/status").loadFileAsString();
    const auto line = status.fromFirstOccurrenceOf ("VmSize:", false, false).upToFirstOccurrenceOf ("\n", false, false);
    return (long) line.trim().getLargeIntValue() * 1024;
}

/** Blocks until the descriptor's other end closes (the child's exit). */
inline void* waitForEnd (void* descriptor)
{
    char byte;
    while (::read ((int) (intptr_t) descriptor, &byte, 1) > 0)
    {
    }
    return nullptr;
}
} // namespace detail

inline ThreadlessRun runWhereNoThreadCanStart (const std::function<int()>& body, int timeoutMs = 30000)
{
    // A probe status no body returns for itself.
    constexpr int capDidNotHoldStatus = 97;

    ThreadlessRun run;
    const pid_t child = ::fork();
    if (child < 0)
        return run;

    if (child == 0)
    {
        const auto used = detail::currentAddressSpaceBytes();
        rlimit cap{};
        cap.rlim_cur = cap.rlim_max = (rlim_t) (used + 1024 * 1024);
        if (used <= 0 || ::setrlimit (RLIMIT_AS, &cap) != 0)
            ::_exit (capDidNotHoldStatus);
        // The C library keeps the stacks of ended threads for new ones, and those need no new memory:
        // threads that wait for the child's end take them all, until a start fails for want of memory.
        int ends[2];
        if (::pipe (ends) != 0)
            ::_exit (capDidNotHoldStatus);
        bool starts = true;
        for (int i = 0; i < 1000 && starts; ++i)
        {
            pthread_t waiting;
            starts = ::pthread_create (&waiting, nullptr, detail::waitForEnd, (void*) (intptr_t) ends[0]) == 0;
        }
        if (starts)
            ::_exit (capDidNotHoldStatus);
        ::_exit (body());
    }

    for (const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;;)
    {
        int status = 0;
        if (::waitpid (child, &status, WNOHANG) == child)
        {
            if (WIFSIGNALED (status))
                run.outcome = ThreadlessRun::crashed, run.status = WTERMSIG (status);
            else if (WEXITSTATUS (status) == capDidNotHoldStatus)
                run.outcome = ThreadlessRun::capDidNotHold;
            else
                run.outcome = ThreadlessRun::exited, run.status = WEXITSTATUS (status);
            return run;
        }
        if (juce::Time::getMillisecondCounter() > deadline)
        {
            ::kill (child, SIGKILL);
            ::waitpid (child, nullptr, 0);
            run.outcome = ThreadlessRun::hung;
            return run;
        }
        juce::Thread::sleep (10);
    }
}
} // namespace korvane::test
