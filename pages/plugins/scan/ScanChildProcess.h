#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <sys/types.h>

/** One child process of a plug-in scan: started from an argument array (never through a shell), its
    standard output and standard error read through one pipe, and every wait bounded.

    The child gets a process group of its own and a marker in its environment, and the program is the
    subreaper of its children: when a request ends or is given up, everything the child started is
    found (by its parents or by the marker, even after setsid) and killed and reaped. The read polls,
    so a child that hangs, or a cancel, never leaves a blocked reader, and a child that has exited is
    not kept waiting for by a process it left holding the pipe.
    The last byte it wrote is the scan protocol's status byte; the first part of its output is kept for
    the version handshake. (JUCE's ChildProcess cannot do this: it reads by blocking and kills only the
    child itself.)

    @code
    ScanChildProcess child;
    if (child.start ({executable.getFullPathName(), "version"})
        && child.readUntilEnd (20000, [] { return false; }) == ScanChildProcess::Outcome::ended)
        answer = child.getKeptText();
    @endcode
*/
class ScanChildProcess
{
public:
    /** The last byte before anything was read. */
    static constexpr juce::uint8 nothingRead = 0xFF;

    /** How a read ended. */
    enum class Outcome
    {
        ended,     ///< the child closed its output and exited
        timedOut,  ///< the time limit passed first (the child is killed)
        cancelled, ///< shouldStop answered true first (the child is killed)
        notStarted ///< no child is running
    };

    explicit ScanChildProcess (size_t keptBytes = 4096);
    /** Kills a child that still runs. */
    ~ScanChildProcess();

    //==============================================================================
    /** Starts args[0] with args as its argument array; false (with nothing running) when it cannot be
        started. A child that still runs is killed first. */
    bool start (const juce::StringArray& args);

    /** Reads the output until the child has closed it and exited, timeLimitMs have passed, or
        shouldStop answers true (polled every 2 ms); a child that is given up on is killed. */
    Outcome readUntilEnd (int timeLimitMs, const std::function<bool()>& shouldStop);

    /** Kills the child and everything it started and waits (bounded) until they are gone. */
    void kill();

    /** True while a started child has not been waited for. */
    bool isRunning() const noexcept { return pid > 0 && ! exited; }

    //==============================================================================
    /** The last byte the child wrote on either stream, or nothingRead. */
    juce::uint8 getLastByte() const noexcept { return lastByte; }
    /** The first keptBytes of the output, as UTF-8 text. */
    juce::String getKeptText() const { return kept.toString(); }

private:
    bool reap (int timeoutMs);
    void endDescendants();
    void closePipe();

    const size_t keptBytes;
    pid_t pid = -1;
    bool exited = false;
    std::string marker;
    int pipeFd = -1;
    juce::uint8 lastByte = nothingRead;
    juce::MemoryBlock kept;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScanChildProcess)
};
