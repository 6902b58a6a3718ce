#pragma once

#include <juce_core/juce_core.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <future>
#include <linux/capability.h>
#include <mutex>
#include <sys/stat.h>
#include <sys/syscall.h>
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

/** While it lives, folder has mode 555 and the calling thread writes as an ordinary user: a program run as
    root (as tests may be) overrides the mode, so its capabilities to ignore file modes are taken from this
    thread's effective set and given back afterwards. Threads started meanwhile keep them off. */
class ScopedReadOnlyFolder
{
public:
    explicit ScopedReadOnlyFolder (const juce::File& folderToUse)
        : folder (folderToUse)
    {
        header.version = _LINUX_CAPABILITY_VERSION_3;
        if (::syscall (SYS_capget, &header, saved) == 0)
        {
            __user_cap_data_struct reduced[2] = {saved[0], saved[1]};
            for (const int capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER})
                reduced[capability / 32].effective &= ~(1u << (capability % 32));
            dropped = ::syscall (SYS_capset, &header, reduced) == 0;
        }
        ::chmod (folder.getFullPathName().toRawUTF8(), 0555);
    }

    ~ScopedReadOnlyFolder()
    {
        if (dropped)
            ::syscall (SYS_capset, &header, saved);
        ::chmod (folder.getFullPathName().toRawUTF8(), 0755);
    }

    /** True when a file cannot be made in the folder now (false where even this does not stop it). */
    bool holds() const
    {
        const auto probe = folder.getChildFile ("probe-of-a-read-only-folder");
        const int fd = ::open (probe.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        if (fd < 0)
            return errno == EACCES;
        ::close (fd);
        ::unlink (probe.getFullPathName().toRawUTF8());
        return false;
    }

private:
    juce::File folder;
    __user_cap_header_struct header{};
    __user_cap_data_struct saved[2]{};
    bool dropped = false;
};

} // namespace korvane::test
