#pragma once

#include "engine/platform/ArgumentVector.h"

#include <juce_core/juce_core.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace korvane::test
{

/** Starts a program with its output discarded; -1 when it cannot be started. */
inline pid_t spawnQuietly (const juce::StringArray& arguments)
{
    ArgumentVector argv (arguments);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_addopen (&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen (&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int result = posix_spawnp (&pid, argv.data()[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy (&actions);
    return result == 0 ? pid : -1;
}

/** Runs a program to its end; true when it exits with 0. */
inline bool runQuietly (const juce::StringArray& arguments)
{
    const pid_t pid = spawnQuietly (arguments);
    int status = 0;
    return pid > 0 && waitpid (pid, &status, 0) == pid && WIFEXITED (status) && WEXITSTATUS (status) == 0;
}

/** A JACK server with the dummy backend (48 kHz, 256 samples) under a name of its own, which this
    process uses as its default server while the object lives; a JACK server of the user's is never
    seen. It can be stopped and started again under the same name, as a user restarts a server.
    Tests skip when isRunning is false (jackd missing or unable to start here).
    @code
    DummyJackServer server;
    if (! server.isRunning()) GTEST_SKIP() << server.problem;
    @endcode
*/
class DummyJackServer
{
public:
    DummyJackServer()
        // Always 16 characters: Debian's jack_lsp corrupts its heap on some name lengths (24, for one).
        : name ("kv" + juce::String::toHexString ((int) getpid()).paddedLeft ('0', 6).substring (0, 6) +
                juce::String::toHexString (juce::Random().nextInt()).paddedLeft ('0', 8))
    {
        if (const char* previous = std::getenv ("JACK_DEFAULT_SERVER"))
            previousServer = previous;
        setenv ("JACK_DEFAULT_SERVER", name.toRawUTF8(), 1);
        // Nothing in the test may start a server of its own under that name.
        setenv ("JACK_NO_START_SERVER", "1", 1);
        start();
    }

    ~DummyJackServer()
    {
        stop();
        unsetenv ("JACK_NO_START_SERVER");
        if (previousServer.isNotEmpty())
            setenv ("JACK_DEFAULT_SERVER", previousServer.toRawUTF8(), 1);
        else
            unsetenv ("JACK_DEFAULT_SERVER");
    }

    /** Starts the server and waits (at most 5 s) until a client can list its ports; false, with the
        reason in problem, when it does not come up. */
    bool start()
    {
        problem = {};
        pid = spawnQuietly ({"jackd", "-n", name, "--no-realtime", "-d", "dummy", "-r", "48000", "-p", "256"});
        if (pid <= 0)
        {
            problem = "jackd could not be started (is the jackd2 package installed?)";
            return false;
        }
        for (int attempt = 0; attempt < 50; ++attempt)
        {
            int status = 0;
            if (waitpid (pid, &status, WNOHANG) == pid)
            {
                pid = -1;
                problem = "jackd exited at once on this machine";
                return false;
            }
            if (runQuietly ({"jack_lsp", "-s", name}))
                return true;
            juce::Thread::sleep (100);
        }
        problem = "jackd did not answer within 5 s";
        return false;
    }

    /** Stops the server as a user does (SIGTERM), killing it after 2.5 s; its clients are shut down. */
    void stop()
    {
        if (pid <= 0)
            return;
        kill (pid, SIGTERM);
        int status = 0;
        for (int attempt = 0; attempt < 50 && waitpid (pid, &status, WNOHANG) != pid; ++attempt)
            juce::Thread::sleep (50);
        if (waitpid (pid, &status, WNOHANG) == 0)
        {
            kill (pid, SIGKILL);
            waitpid (pid, &status, 0);
        }
        pid = -1;
    }

    bool isRunning() const { return pid > 0 && problem.isEmpty(); }

    /** Runs a JACK command-line tool (jack_connect, jack_lsp, ...) on this server; true when it succeeds. */
    bool runTool (const juce::String& tool, const juce::StringArray& arguments) const
    {
        juce::StringArray command{tool, "-s", name};
        command.addArray (arguments);
        return runQuietly (command);
    }

    juce::String name, problem, previousServer;
    pid_t pid = -1;
};

} // namespace korvane::test
