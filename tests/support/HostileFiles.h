#pragma once

#include <juce_core/juce_core.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <future>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace korvane::test
{

/** Files that code reading user paths must refuse: links leading elsewhere, FIFOs and devices.

    A FIFO is the dangerous one in a test: code that opens it for reading without O_NONBLOCK waits for a
    writer for ever. finishesWithoutBlocking runs such a read on another thread and, if it has not come
    back after a few seconds, plays the writer so that the test ends and reports the hang.

    @code
    ASSERT_TRUE (makeFifo (folder.getChildFile ("pipe.lua")));
    EXPECT_TRUE (finishesWithoutBlocking (pipe, [&] { error = load (pipe); }));
    @endcode
*/
inline bool makeLink (const juce::File& target, const juce::File& link)
{
    return ::symlink (target.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()) == 0;
}

inline bool makeFifo (const juce::File& file)
{
    return ::mkfifo (file.getFullPathName().toRawUTF8(), 0600) == 0;
}

/** Runs call on another thread; true when it returns by itself within a few seconds. Otherwise opens
    fifo for writing and closes it again (which ends a blocked open or read of it), waits for call and
    returns false. */
template <typename Call>
bool finishesWithoutBlocking (const juce::File& fifo, Call&& call)
{
    auto done = std::async (std::launch::async, std::forward<Call> (call));
    if (done.wait_for (std::chrono::seconds (5)) == std::future_status::ready)
        return true;

    for (int attempt = 0; attempt < 100 && done.wait_for (std::chrono::milliseconds (50)) != std::future_status::ready;
         ++attempt)
    {
        const int fd = ::open (fifo.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0)
            ::close (fd);
    }
    done.wait();
    return false;
}

/** Runs call here, ending the whole test program with a message when it has not returned within limit:
    code that loops for ever cannot be stopped from outside, and a hang must fail rather than block. */
template <typename Call>
void finishWithin (std::chrono::seconds limit, const char* what, Call&& call)
{
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    std::thread watchdog (
        [&]
        {
            std::unique_lock<std::mutex> lock (mutex);
            if (! finished.wait_for (lock, limit, [&] { return done; }))
            {
                std::fprintf (stderr, "%s did not finish within %d s\n", what, (int) limit.count());
                std::_Exit (1);
            }
        });
    call();
    {
        const std::lock_guard<std::mutex> lock (mutex);
        done = true;
    }
    finished.notify_one();
    watchdog.join();
}

} // namespace korvane::test
