/*
 * Runs one child program and watches its output under a time limit. The child's standard output
 * and error share one pipe, from which readUntilEnd keeps the last byte and a bounded head of the
 * text. It then waits for the exit, since a child can close its output and still hang. A positive
 * pid means a child not yet reaped, and both it and the pipe are released on every way out.
 */
#include "pages/plugins/ScanChildProcess.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace
{
/** After SIGKILL a child is gone at once; the bound only guards against a kernel that stalls. */
constexpr int killWaitMs = 20000;
constexpr int pollPeriodMs = 2;

double now() noexcept
{
    return juce::Time::getMillisecondCounterHiRes();
}
} // namespace

ScanChildProcess::ScanChildProcess (size_t keptBytesToUse)
    : keptBytes (keptBytesToUse)
{
}

ScanChildProcess::~ScanChildProcess()
{
    kill();
}

bool ScanChildProcess::start (const juce::StringArray& args)
{
    // An earlier child is ended first, so one object never has two.
    kill();
    lastByte = nothingRead;
    kept.reset();
    if (args.isEmpty())
        return false;

    int fds[2];
    // Close-on-exec keeps both ends out of other programs started meanwhile; the copies made by
    // dup2 below stay open in the child.
    if (::pipe2 (fds, O_CLOEXEC) != 0)
        return false;

    std::vector<std::string> strings;
    for (const auto& arg : args)
        strings.push_back (arg.toStdString());
    // The pointers refer into strings, which must be complete by now: growing it could move the
    // characters.
    std::vector<char*> argv;
    for (auto& s : strings)
        argv.push_back (s.data());
    argv.push_back (nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_addopen (&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2 (&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2 (&actions, fds[1], STDERR_FILENO);

    // Its own process group, so that a kill reaches what the plug-in started; default signal handling
    // and no blocked signals, whatever this process uses.
    posix_spawnattr_t attributes;
    posix_spawnattr_init (&attributes);
    sigset_t none, all;
    sigemptyset (&none);
    sigfillset (&all);
    posix_spawnattr_setsigmask (&attributes, &none);
    posix_spawnattr_setsigdefault (&attributes, &all);
    // Group 0 makes the child the leader of a new group whose id is its own pid, which is what
    // lets kill signal -pid.
    posix_spawnattr_setpgroup (&attributes, 0);
    posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t child = -1;
    // The error is returned, not left in errno, and argv[0] is used as a path without a search of
    // PATH.
    const int error = ::posix_spawn (&child, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy (&actions);
    posix_spawnattr_destroy (&attributes);
    ::close (fds[1]);

    if (error != 0)
    {
        ::close (fds[0]);
        return false;
    }

    pid = child;
    pipeFd = fds[0];
    return true;
}

ScanChildProcess::Outcome ScanChildProcess::readUntilEnd (int timeLimitMs, const std::function<bool()>& shouldStop)
{
    if (! isRunning())
        return Outcome::notStarted;

    // One deadline covers both the reading and the wait for the exit.
    const auto deadline = now() + juce::jmax (0, timeLimitMs);
    char buffer[512];

    // End of file comes only when no process holds the write end any more, which is why start
    // closes this process's copy.
    while (pipeFd >= 0)
    {
        if (shouldStop())
        {
            kill();
            return Outcome::cancelled;
        }
        if (now() >= deadline)
        {
            kill();
            return Outcome::timedOut;
        }

        // The short wait bounds how long a cancel or the deadline can go unnoticed while the child
        // is silent.
        pollfd entry{pipeFd, POLLIN, 0};
        const int ready = ::poll (&entry, 1, pollPeriodMs);
        if (ready < 0 && errno != EINTR)
            break;
        if (ready <= 0)
            continue;

        const auto count = ::read (pipeFd, buffer, sizeof (buffer));
        if (count < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (count <= 0)
            break;

        // Tracked past the kept limit too. With a limit of 600, two reads of 512 bytes keep 512
        // and then 88, but the last byte is that of the second read.
        lastByte = (juce::uint8) buffer[count - 1];
        if (kept.getSize() < keptBytes)
            kept.append (buffer, juce::jmin ((size_t) count, keptBytes - kept.getSize()));
    }
    closePipe();

    // The output is closed; the child is about to exit, or closed it and hangs.
    while (! reap (0))
    {
        if (shouldStop() || now() >= deadline)
        {
            const bool cancelled = shouldStop();
            kill();
            return cancelled ? Outcome::cancelled : Outcome::timedOut;
        }
        juce::Thread::sleep (pollPeriodMs);
    }
    return Outcome::ended;
}

void ScanChildProcess::kill()
{
    // The group is signalled before the child is reaped, while its pid cannot yet have been
    // reused.
    if (pid > 0)
    {
        ::kill (-pid, SIGKILL);
        ::kill (pid, SIGKILL);
        reap (killWaitMs);
        pid = -1;
    }
    closePipe();
}

bool ScanChildProcess::reap (int timeoutMs)
{
    if (pid <= 0)
        return true;

    // A timeout of 0 gives exactly one check.
    const auto deadline = now() + timeoutMs;
    for (;;)
    {
        int status = 0;
        const auto result = ::waitpid (pid, &status, WNOHANG);
        // An error other than an interruption means there is no child left to wait for, so it
        // counts as reaped; 0 means it is still running.
        if (result == pid || (result < 0 && errno != EINTR))
        {
            pid = -1;
            return true;
        }
        if (now() >= deadline)
            return false;
        juce::Thread::sleep (pollPeriodMs);
    }
}

void ScanChildProcess::closePipe()
{
    if (pipeFd >= 0)
        ::close (pipeFd);
    pipeFd = -1;
}
