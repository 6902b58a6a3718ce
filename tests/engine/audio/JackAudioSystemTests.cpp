// The audio system on a real driver: a JACK server of its own with the dummy backend (paced, no sound
// card needed). The test loops the system's output back into its input inside the JACK graph, so what
// the processor plays is what it then hears. Skipped when jackd is missing or cannot start here.
#include "engine/audio/JuceAudioSystem.h"
#include "support/engine/AudioSystemTestSupport.h"
#include "support/engine/FakeMidiBackend.h"
#include "support/engine/ThresholdNoteProcessor.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace
{

using korvane::test::deviceState;
using korvane::test::FakeMidiBackend;
using korvane::test::RecordingLogger;
using korvane::test::ThresholdNoteProcessor;
using korvane::test::waitFor;

/** Starts a program with its output discarded; -1 when it cannot be started. */
pid_t spawnQuietly (const juce::StringArray& arguments)
{
    std::vector<std::string> storage;
    for (const auto& a : arguments)
        storage.push_back (a.toStdString());
    std::vector<char*> argv;
    for (auto& a : storage)
        argv.push_back (a.data());
    argv.push_back (nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_addopen (&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen (&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int result = posix_spawnp (&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy (&actions);
    return result == 0 ? pid : -1;
}

/** Runs a program to its end; true when it exits with 0. */
bool runQuietly (const juce::StringArray& arguments)
{
    const pid_t pid = spawnQuietly (arguments);
    int status = 0;
    return pid > 0 && waitpid (pid, &status, 0) == pid && WIFEXITED (status) && WEXITSTATUS (status) == 0;
}

/** A JACK server with the dummy backend under a name of its own, which this process uses as its default
    server while the object lives. */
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
        // Nothing in this test may start a server of its own under that name.
        setenv ("JACK_NO_START_SERVER", "1", 1);

        pid = spawnQuietly ({"jackd", "-n", name, "--no-realtime", "-d", "dummy", "-r", "48000", "-p", "256"});
        if (pid <= 0)
        {
            problem = "jackd could not be started (is the jackd2 package installed?)";
            return;
        }
        // The server is up once a client can list its ports.
        for (int attempt = 0; attempt < 50; ++attempt)
        {
            int status = 0;
            if (waitpid (pid, &status, WNOHANG) == pid)
            {
                pid = -1;
                problem = "jackd exited at once on this machine";
                return;
            }
            if (runQuietly ({"jack_lsp", "-s", name}))
                return;
            juce::Thread::sleep (100);
        }
        problem = "jackd did not answer within 5 s";
    }

    ~DummyJackServer()
    {
        if (pid > 0)
        {
            kill (pid, SIGTERM);
            int status = 0;
            for (int attempt = 0; attempt < 50 && waitpid (pid, &status, WNOHANG) != pid; ++attempt)
                juce::Thread::sleep (50);
            if (waitpid (pid, &status, WNOHANG) == 0)
            {
                kill (pid, SIGKILL);
                waitpid (pid, &status, 0);
            }
        }
        unsetenv ("JACK_NO_START_SERVER");
        if (previousServer.isNotEmpty())
            setenv ("JACK_DEFAULT_SERVER", previousServer.toRawUTF8(), 1);
        else
            unsetenv ("JACK_DEFAULT_SERVER");
    }

    bool isRunning() const { return problem.isEmpty(); }

    juce::String name, problem, previousServer;
    pid_t pid = -1;
};

TEST (JackAudioSystem, PlaysThroughTheJackDriverAtItsPace)
{
    DummyJackServer server;
    if (! server.isRunning())
        GTEST_SKIP() << "no JACK server for this test: " << server.problem;

    auto midi = std::make_shared<FakeMidiBackend>();
    midi->addOutput ("Synth", "synth-1");
    RecordingLogger log;
    juce::ReferenceCountedObjectPtr<ThresholdNoteProcessor> processor = new ThresholdNoteProcessor();
    processor->copyInput = false;     // the loop back would feed itself otherwise
    processor->toneAmplitude = 0.25f; // what the processor plays, and then hears
    processor->threshold = 0.2f;

    {
        JuceAudioSystem::Options options;
        options.midiBackend = midi;
        options.startMidiFinder = false;
        const auto state = deviceState ("JACK", "system", 48000.0, 256);
        JuceAudioSystem system ("Korvane", &log, state.get(), options);
        auto* device = system.getDeviceManager().getCurrentAudioDevice();
        ASSERT_NE (device, nullptr) << system.getInitialisationError();
        ASSERT_EQ (device->getTypeName(), juce::String ("JACK"));
        EXPECT_FALSE (system.isUsingOfflineDevice());

        system.getMidiOutputRouting()->rescanNow();
        ASSERT_TRUE (system.openMidiOutput ("Synth"));
        system.hookUpEngine (processor.get());
        ASSERT_EQ (system.start(), juce::String());
        EXPECT_EQ (processor->preparedRate.load(), 48000);
        EXPECT_EQ (processor->preparedBlockSize.load(), 256);

        ASSERT_TRUE (waitFor ([&] { return processor->blocks.load() > 10; }, 5000)) << "no blocks from JACK";
        EXPECT_EQ (system.getCallbacksPerSecond(), 188);
        EXPECT_EQ (processor->lastSamples.load(), 256);

        // A paced driver: about 188 blocks a second, nowhere near the thousands an unpaced one runs.
        const int blocksBefore = system.getCallbackCount();
        const double before = juce::Time::getMillisecondCounterHiRes();
        juce::Thread::sleep (500);
        const double seconds = (juce::Time::getMillisecondCounterHiRes() - before) / 1000.0;
        const double blocksPerSecond = (system.getCallbackCount() - blocksBefore) / seconds;
        EXPECT_GT (blocksPerSecond, 20.0);
        EXPECT_LT (blocksPerSecond, 400.0);

        // Our first output into our first input: the tone comes back through the driver.
        ASSERT_TRUE (runQuietly ({"jack_connect", "-s", server.name, "JUCEJack:out_1", "JUCEJack:in_1"}));
        EXPECT_TRUE (waitFor ([&] { return processor->inputPeak.load() > 0.2f; }, 5000))
            << "the output did not come back, peak " << processor->inputPeak.load();
        EXPECT_LT (processor->inputPeak.load(), 0.26f);

        system.stop();
        EXPECT_EQ (processor->releases.load(), 1);
        system.hookUpEngine (nullptr);
    }

    // The tone heard back is above the threshold: the processor's note-ons reached the MIDI output.
    EXPECT_GT (midi->sentMessages().size(), 0u);
    EXPECT_TRUE (log.hasLineStartingWith ("starting device: ")) << log.getLines().joinIntoString ("\n");
    EXPECT_TRUE (log.hasLine ("stopping device"));
}

} // namespace
