#pragma once

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace korvane::test
{
/** What the code under test writes to a standard stream (STDOUT_FILENO or STDERR_FILENO), caught in a
    file from construction until finish. */
class CapturedOutput
{
public:
    explicit CapturedOutput (int streamToCatch)
        : stream (streamToCatch)
    {
        flush();
        saved = ::dup (stream);
        const int fd = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // A stream left uncaught would make every "nothing was written" check pass unseen.
        if (saved < 0 || fd < 0 || ::dup2 (fd, stream) < 0)
            ADD_FAILURE() << "the stream " << stream << " could not be caught";
        if (fd >= 0)
            ::close (fd);
    }
    ~CapturedOutput() { finish(); }

    /** Gives the stream back and returns what was written to it. */
    juce::String finish()
    {
        if (saved >= 0)
        {
            flush();
            ::dup2 (saved, stream);
            ::close (saved);
            saved = -1;
        }
        return file.loadFileAsString();
    }

private:
    void flush() const { std::fflush (stream == STDERR_FILENO ? stderr : stdout); }

    int stream;
    juce::TemporaryFile temporary;
    juce::File file{temporary.getFile()};
    int saved = -1;
};

/** Standard output, caught. */
struct CapturedStdout : CapturedOutput
{
    CapturedStdout()
        : CapturedOutput (STDOUT_FILENO)
    {
    }
};
} // namespace korvane::test
