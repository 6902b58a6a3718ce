#include "pages/plugins/scan/ScanChildProcess.h"

#include "engine/platform/ArgumentVector.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <poll.h>
#include <set>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace
{
/** After SIGKILL a child is gone at once; the bound only guards against a kernel that stalls. */
constexpr int killWaitMs = 20000;
constexpr int pollPeriodMs = 2;

/** How long the descendants of an ended child may take to be killed and reaped. */
constexpr int descendantsWaitMs = 5000;

/** The environment variable that marks every process a child started: they inherit it, whatever
    process group or session they move to. */
constexpr const char* markerName = "KORVANE_SCAN_CHILD";

double now() noexcept
{
    return juce::Time::getMillisecondCounterHiRes();
}

/** Orphans of our children come to us, not to init, so that a scan can find and reap them. */
void becomeSubreaper() noexcept
{
    static const bool done = ::prctl (PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) == 0;
    juce::ignoreUnused (done);
}

std::string nextMarker()
{
    static std::atomic<int> counter{0};
    return std::string (markerName) + "=" + std::to_string (::getpid()) + "." + std::to_string (++counter);
}

bool readSmallFile (const std::string& path, std::string& out)
{
    const int fd = ::open (path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    out.clear();
    char buffer[4096];
    for (;;)
    {
        const auto count = ::read (fd, buffer, sizeof (buffer));
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            break;
        out.append (buffer, (size_t) count);
    }
    ::close (fd);
    return true;
}

struct ProcessEntry
{
    pid_t parent = 0, group = 0;
    bool zombie = false;
};

/** Every process of the system with its parent, from /proc. */
std::map<pid_t, ProcessEntry> listProcesses()
{
    std::map<pid_t, ProcessEntry> processes;
    DIR* proc = ::opendir ("/proc");
    if (proc == nullptr)
        return processes;
    while (const auto* entry = ::readdir (proc))
    {
        char* end = nullptr;
        const long pid = std::strtol (entry->d_name, &end, 10);
        if (pid <= 0 || *end != 0)
            continue;
        std::string stat;
        if (! readSmallFile ("/proc/" + std::to_string (pid) + "/stat", stat))
            continue;
        // "pid (name) state parent ...": the name may hold anything, so it is skipped from its last ')'.
        const auto close = stat.rfind (')');
        if (close == std::string::npos || close + 4 >= stat.size())
            continue;
        char state = 0;
        long parent = 0, group = 0;
        if (std::sscanf (stat.c_str() + close + 1, " %c %ld %ld", &state, &parent, &group) != 3)
            continue;
        processes[(pid_t) pid] = {(pid_t) parent, (pid_t) group, state == 'Z' || state == 'X'};
    }
    ::closedir (proc);
    return processes;
}

bool hasMarker (pid_t pid, const std::string& marker)
{
    std::string environment;
    if (! readSmallFile ("/proc/" + std::to_string (pid) + "/environ", environment))
        return false;
    for (size_t start = 0; start < environment.size();)
    {
        const auto end = environment.find ('\0', start);
        if (environment.compare (start, (end == std::string::npos ? environment.size() : end) - start, marker) == 0)
            return true;
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return false;
}

/** The living processes that descend from root, or that descend from this process and carry marker
    (a process that left its parent, its group and its session still carries it); also, in
    zombies, those of root's group that ended by themselves and came to this process to be reaped. */
std::set<pid_t> findDescendants (pid_t root, const std::string& marker, std::set<pid_t>& zombies)
{
    const auto processes = listProcesses();
    std::multimap<pid_t, pid_t> children;
    for (const auto& [pid, entry] : processes)
        children.emplace (entry.parent, pid);

    const auto collect = [&children] (pid_t from)
    {
        std::set<pid_t> found;
        std::vector<pid_t> pending{from};
        while (! pending.empty())
        {
            const auto parent = pending.back();
            pending.pop_back();
            const auto range = children.equal_range (parent);
            for (auto it = range.first; it != range.second; ++it)
                if (found.insert (it->second).second)
                    pending.push_back (it->second);
        }
        return found;
    };

    std::set<pid_t> result;
    for (const auto pid : collect (root))
        if (! processes.at (pid).zombie)
            result.insert (pid);
    for (const auto& [pid, entry] : processes)
        if (entry.zombie && entry.parent == ::getpid() && entry.group == root && pid != root)
            zombies.insert (pid);
    for (const auto pid : collect (::getpid()))
        if (! processes.at (pid).zombie && hasMarker (pid, marker))
            result.insert (pid);
    return result;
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
    kill();
    lastByte = nothingRead;
    kept.reset();
    if (args.isEmpty())
        return false;

    int fds[2];
    if (::pipe2 (fds, O_CLOEXEC) != 0)
        return false;

    ArgumentVector argv (args);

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
    posix_spawnattr_setpgroup (&attributes, 0);
    posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    marker = nextMarker();
    std::vector<char*> environment;
    const auto markerPrefix = std::string (markerName) + "=";
    for (auto** variable = environ; *variable != nullptr; ++variable)
        if (std::strncmp (*variable, markerPrefix.c_str(), markerPrefix.size()) != 0)
            environment.push_back (*variable);
    environment.push_back (marker.data());
    environment.push_back (nullptr);

    becomeSubreaper();
    pid_t child = -1;
    const int error = ::posix_spawn (&child, argv.data()[0], &actions, &attributes, argv.data(), environment.data());
    posix_spawn_file_actions_destroy (&actions);
    posix_spawnattr_destroy (&attributes);
    ::close (fds[1]);

    if (error != 0)
    {
        ::close (fds[0]);
        return false;
    }

    pid = child;
    exited = false;
    pipeFd = fds[0];
    return true;
}

ScanChildProcess::Outcome ScanChildProcess::readUntilEnd (int timeLimitMs, const std::function<bool()>& shouldStop)
{
    if (! isRunning())
        return Outcome::notStarted;

    const auto deadline = now() + juce::jmax (0, timeLimitMs);
    char buffer[512];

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

        pollfd entry{pipeFd, POLLIN, 0};
        const int ready = ::poll (&entry, 1, pollPeriodMs);
        if (ready < 0 && errno != EINTR)
            break;
        if (ready <= 0)
        {
            // Once the child is gone, whatever still holds the pipe open is something it started: ended,
            // so that the output closes and the answer counts.
            if (! exited && reap (0))
                endDescendants();
            continue;
        }

        const auto count = ::read (pipeFd, buffer, sizeof (buffer));
        if (count < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (count <= 0)
            break;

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
    // Nothing the child started outlives the request.
    endDescendants();
    pid = -1;
    return Outcome::ended;
}

void ScanChildProcess::kill()
{
    if (pid > 0)
    {
        ::kill (-pid, SIGKILL);
        if (! exited)
            ::kill (pid, SIGKILL);
        reap (killWaitMs);
        endDescendants();
        pid = -1;
    }
    closePipe();
}

bool ScanChildProcess::reap (int timeoutMs)
{
    if (pid <= 0 || exited)
        return true;

    const auto deadline = now() + timeoutMs;
    for (;;)
    {
        int status = 0;
        const auto result = ::waitpid (pid, &status, WNOHANG);
        if (result == pid || (result < 0 && errno != EINTR))
        {
            exited = true;
            return true;
        }
        if (now() >= deadline)
            return false;
        juce::Thread::sleep (pollPeriodMs);
    }
}

void ScanChildProcess::endDescendants()
{
    if (pid <= 0)
        return;

    // Killed in rounds until none is left, since one may start another while the others are killed;
    // each is reaped once it is ours (an orphan reaches us as it dies), so none stays behind as a zombie.
    std::set<pid_t> killed;
    const auto deadline = now() + descendantsWaitMs;
    for (;;)
    {
        const auto living = findDescendants (pid, marker, killed);
        for (const auto descendant : living)
        {
            ::kill (descendant, SIGKILL);
            killed.insert (descendant);
        }
        for (auto it = killed.begin(); it != killed.end();)
        {
            int status = 0;
            const auto result = ::waitpid (*it, &status, WNOHANG);
            const bool gone = result == *it || (result < 0 && errno == ECHILD && ::kill (*it, 0) != 0);
            it = gone ? killed.erase (it) : std::next (it);
        }
        if ((living.empty() && killed.empty()) || now() >= deadline)
            return;
        juce::Thread::sleep (pollPeriodMs);
    }
}

void ScanChildProcess::closePipe()
{
    if (pipeFd >= 0)
        ::close (pipeFd);
    pipeFd = -1;
}
