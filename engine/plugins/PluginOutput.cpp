#include "engine/plugins/PluginOutput.h"

#include <atomic>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
std::atomic<FILE*> ownOutput{nullptr};
std::atomic<FILE*> ownErrors{nullptr};

// A line longer than this reaches the log in pieces.
constexpr size_t maxLineBytes = 4096;
} // namespace

FILE* PluginOutput::programOutput() noexcept
{
    auto* own = ownOutput.load();
    return own != nullptr ? own : stdout;
}

FILE* PluginOutput::programErrors() noexcept
{
    auto* own = ownErrors.load();
    return own != nullptr ? own : stderr;
}

//==============================================================================
class PluginOutput::Router::Reader : public juce::Thread
{
public:
    /** savedErrors and ownErrorStream are -1 and null when standard error is not routed. */
    Reader (int readEnd, int savedOutput, FILE* own, int savedErrors, FILE* ownErrorStream)
        : juce::Thread ("Plug-in output")
        , pipeEnd (readEnd)
        , saved (savedOutput)
        , ownStream (own)
        , savedError (savedErrors)
        , ownErrorStream (ownErrorStream)
    {
    }

    void setSink (Sink newSink)
    {
        const juce::ScopedLock sl (sinkLock);
        sink = std::move (newSink);
        if (sink == nullptr)
            return;
        for (const auto& line : held)
            sink (line);
        held.clear();
    }

    ~Reader() override
    {
        std::fflush (stdout);
        std::fflush (stderr);
        ::dup2 (saved, STDOUT_FILENO); // the pipe's last writers go, unless a child still holds it
        ownOutput.store (nullptr);
        std::fclose (ownStream);
        if (ownErrorStream != nullptr)
        {
            ::dup2 (savedError, STDERR_FILENO);
            ownErrors.store (nullptr);
            std::fclose (ownErrorStream);
        }
        // What is still in the pipe is read before the thread ends, or dropped after a second.
        signalThreadShouldExit();
        stopThread (1000);
        ::close (pipeEnd);
    }

    void run() override
    {
        char buffer[1024];
        for (;;)
        {
            pollfd request{pipeEnd, POLLIN, 0};
            const int ready = ::poll (&request, 1, 100);
            if (ready == 0)
            {
                if (threadShouldExit())
                    break;
                continue;
            }
            const auto count = ready > 0 ? ::read (pipeEnd, buffer, sizeof (buffer)) : -1;
            if (count <= 0)
                break;
            take (buffer, (size_t) count);
        }
        if (! pending.empty())
            hand (pending);
    }

private:
    void take (const char* data, size_t size)
    {
        for (size_t i = 0; i < size; ++i)
        {
            if (data[i] == '\n' || pending.size() >= maxLineBytes)
            {
                hand (pending);
                pending.clear();
                if (data[i] == '\n')
                    continue;
            }
            pending.push_back (data[i]);
        }
    }

public:
    /** Any thread. */
    void handLine (const juce::String& text)
    {
        const juce::ScopedLock sl (sinkLock);
        if (sink != nullptr)
            sink (text);
        else if (held.size() < (size_t) maxHeldLines)
            held.push_back (text);
    }

private:
    void hand (std::string line)
    {
        while (! line.empty() && line.back() == '\r')
            line.pop_back();
        handLine ("Plug-in: " + juce::String::fromUTF8 (line.data(), (int) line.size()));
    }

    const int pipeEnd, saved;
    FILE* const ownStream;
    const int savedError;
    FILE* const ownErrorStream;
    std::string pending;
    juce::CriticalSection sinkLock;
    Sink sink;
    std::vector<juce::String> held;
};

//==============================================================================
class PluginOutput::Router::HostLog : public juce::Logger
{
public:
    explicit HostLog (Reader& r)
        : reader (r)
    {
    }

    void logMessage (const juce::String& message) override
    {
        for (const auto& line : juce::StringArray::fromLines (message.trimEnd()))
            reader.handLine ("Plug-in host: " + line);
    }

private:
    Reader& reader;
};

//==============================================================================
PluginOutput::Router::Router()
{
    if (ownOutput.load() != nullptr)
        return; // one router at a time

    std::fflush (stdout);
    int ends[2];
    if (::pipe2 (ends, O_CLOEXEC) != 0)
        return;
    const int saved = ::fcntl (STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    FILE* own = saved >= 0 ? ::fdopen (saved, "w") : nullptr;
    // A plug-in that prints on the audio thread must never wait for the log: a full pipe drops its lines.
    if (own == nullptr || ::fcntl (ends[1], F_SETFL, O_NONBLOCK) != 0 || ::dup2 (ends[1], STDOUT_FILENO) < 0)
    {
        if (own != nullptr)
            std::fclose (own);
        else if (saved >= 0)
            ::close (saved);
        ::close (ends[0]);
        ::close (ends[1]);
        return;
    }
    // Standard error goes the same way (plug-ins and their libraries report there: "lo server running
    // on ..."); the program's own messages go to programErrors(). Where that cannot be set up, standard
    // error stays as it was.
    std::fflush (stderr);
    const int savedError = ::fcntl (STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    FILE* ownError = savedError >= 0 ? ::fdopen (savedError, "w") : nullptr;
    if (ownError != nullptr && ::dup2 (ends[1], STDERR_FILENO) >= 0)
    {
        std::setvbuf (ownError, nullptr, _IONBF, 0);
        ownErrors.store (ownError);
    }
    else
    {
        if (ownError != nullptr)
            std::fclose (ownError);
        else if (savedError >= 0)
            ::close (savedError);
        ownError = nullptr;
    }
    ::close (ends[1]);
    // Line by line, so each line a plug-in prints reaches the log when it is printed.
    std::setvbuf (stdout, nullptr, _IOLBF, 0);
    ownOutput.store (own);

    reader = std::make_unique<Reader> (ends[0], saved, own, ownError != nullptr ? savedError : -1, ownError);
    if (! reader->startThread())
    {
        // A pipe nobody reads would hold up every plug-in that prints once it is full: standard output
        // goes back to where it was.
        reader.reset();
        std::fputs ("Korvane: no thread can be started to take what plug-ins print to the log: it goes to the "
                    "terminal\n",
                    stderr); // the terminal's again
        std::fflush (stderr);
        return;
    }
    hostLog = std::make_unique<HostLog> (*reader);
    juce::Logger::setCurrentLogger (hostLog.get());
}

PluginOutput::Router::~Router()
{
    if (hostLog != nullptr && juce::Logger::getCurrentLogger() == hostLog.get())
        juce::Logger::setCurrentLogger (nullptr);
}

void PluginOutput::Router::setSink (Sink sink)
{
    if (reader != nullptr)
        reader->setSink (std::move (sink));
}
