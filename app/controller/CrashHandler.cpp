#include "app/controller/CrashHandler.h"

#include <atomic>
#include <cstring>
#include <execinfo.h>
#include <fcntl.h>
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
} // namespace

namespace CrashHandler
{
bool prepare (const juce::File& logFile)
{
    const auto fd = ::open (logFile.getFullPathName().toRawUTF8(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);

    if (fd < 0)
        return false;

    // backtrace() loads its unwinder on first use, which may allocate: do that now, not in a crash.
    void* warmUp[2];
    ::backtrace (warmUp, 2);

    if (const auto old = logDescriptor.exchange (fd); old >= 0)
        ::close (old);

    return true;
}

bool install (const juce::File& logFile)
{
    if (! prepare (logFile))
        return false;

    juce::SystemStats::setApplicationCrashHandler (handleSignal);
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
