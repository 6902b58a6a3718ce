#include "app/controller/CrashHandler.h"

#include <atomic>
#include <csignal>
#include <cstring>
#include <execinfo.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
std::atomic<int> logDescriptor{-1};
std::atomic_flag reporting = ATOMIC_FLAG_INIT;

// Two buffers so the message thread never rewrites the one a crash might be reading.
constexpr size_t descriptionBytes = 512;
char descriptions[2][descriptionBytes] = {"No audio system", "No audio system"};
std::atomic<int> currentDescription{0};

void writeAll (int fd, const char* text, size_t length) noexcept
{
    while (length > 0)
    {
        const auto written = ::write (fd, text, length);

        if (written <= 0)
            return;

        text += written;
        length -= (size_t) written;
    }
}

void writeLine (int fd, const char* text) noexcept
{
    writeAll (fd, text, std::strlen (text));
    writeAll (fd, "\n", 1);
}

void handleSignal (void*)
{
    CrashHandler::writeReport();
}

/** The stack the handler runs on: a stack overflow leaves none of the thread's own to run it on. Room
    for the backtrace's unwinder as well as the handler. */
constexpr size_t alternateStackBytes = 256 * 1024;
alignas (16) char alternateStack[alternateStackBytes];

/** Gives the calling thread the alternate stack, and the handlers JUCE installed the flag that makes
    them run on it. */
void useAlternateStack()
{
    stack_t stack{};
    stack.ss_sp = alternateStack;
    stack.ss_size = alternateStackBytes;
    stack.ss_flags = 0;
    if (::sigaltstack (&stack, nullptr) != 0)
        return;

    for (const int signal : {SIGFPE, SIGILL, SIGSEGV, SIGBUS, SIGABRT, SIGSYS})
    {
        struct sigaction action
        {
        };
        if (::sigaction (signal, nullptr, &action) == 0 && action.sa_handler != SIG_DFL && action.sa_handler != SIG_IGN)
        {
            action.sa_flags |= SA_ONSTACK;
            ::sigaction (signal, &action, nullptr);
        }
    }
}
} // namespace

namespace CrashHandler
{
bool prepare (const juce::File& logFile)
{
    // Non-blocking, so that a FIFO in the log's place cannot hang the start; only a regular file is kept.
    const auto fd = ::open (logFile.getFullPathName().toRawUTF8(),
                            O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0644);

    if (fd < 0)
        return false;

    struct stat info
    {
    };
    if (::fstat (fd, &info) != 0 || ! S_ISREG (info.st_mode))
    {
        ::close (fd);
        return false;
    }

    // backtrace() loads its unwinder on first use, which may allocate: do that now, not in a crash.
    void* warmUp[2];
    ::backtrace (warmUp, 2);

    if (const auto old = logDescriptor.exchange (fd); old >= 0)
        ::close (old);

    reporting.clear(); // armed again for this log
    return true;
}

bool install (const juce::File& logFile)
{
    if (! prepare (logFile))
        return false;

    juce::SystemStats::setApplicationCrashHandler (handleSignal);
    useAlternateStack();
    return true;
}

void uninstall()
{
    if (const auto old = logDescriptor.exchange (-1); old >= 0)
        ::close (old);
}

void setAudioDescription (const juce::String& description)
{
    const auto next = 1 - currentDescription.load();
    const auto text = description.isEmpty() ? juce::String ("No audio system") : description;
    text.copyToUTF8 (descriptions[next], descriptionBytes);
    currentDescription.store (next);
}

void writeReport()
{
    if (reporting.test_and_set())
        return;

    const auto fd = logDescriptor.load();

    if (fd < 0)
        return;

    writeLine (fd, "Crash:");

    void* frames[64];
    const auto count = ::backtrace (frames, 64);
    ::backtrace_symbols_fd (frames, count, fd);

    writeLine (fd, descriptions[currentDescription.load()]);
}
} // namespace CrashHandler
