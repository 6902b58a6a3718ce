// The audio system on a real driver: a JACK server of its own with the dummy backend (paced, no sound
// card needed). The test loops the system's output back into its input inside the JACK graph, so what
// the processor plays is what it then hears; the server is stopped and started again under the running
// system. Skipped when jackd is missing or cannot start here.
#include "engine/audio/JuceAudioSystem.h"
#include "support/ScopedEnvironment.h"
#include "support/engine/AudioSystemTestSupport.h"
#include "support/engine/DummyJackServer.h"
#include "support/engine/FakeMidiBackend.h"
#include "support/engine/ThresholdNoteProcessor.h"
#include "support/ui/ComponentTesting.h"

#include <gtest/gtest.h>

namespace
{

using korvane::test::deviceState;
using korvane::test::DummyJackServer;
using korvane::test::FakeMidiBackend;
using korvane::test::RecordingLogger;
using korvane::test::ThresholdNoteProcessor;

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

        ASSERT_TRUE (runMessageLoopUntil ([&] { return processor->blocks.load() > 10; }, 10000))
            << "no blocks from JACK";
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
        // Under the program's own name, as patchbays list it.
        // The device takes in which of its ports are connected on the message thread, as the program's
        // message loop runs it: a connection the server had not yet shown it when it opened arrives so.
        ASSERT_TRUE (server.runTool ("jack_connect", {"Korvane:out_1", "Korvane:in_1"}));
        EXPECT_TRUE (runMessageLoopUntil ([&] { return processor->inputPeak.load() > 0.2f; }, 10000))
            << "the output did not come back, peak " << processor->inputPeak.load() << ", input channels "
            << processor->lastInputChannels.load() << ", output channels " << processor->lastOutputChannels.load();
        EXPECT_LT (processor->inputPeak.load(), 0.26f);

        // Each start is matched by a stop: when the server shows the device a connection only after
        // it opened, the device restarts once with the ports that are connected.
        system.stop();
        EXPECT_GE (processor->releases.load(), 1);
        EXPECT_EQ (processor->releases.load(), processor->prepares.load());
        system.hookUpEngine (nullptr);
    }

    // The tone heard back is above the threshold: the processor's note-ons reached the MIDI output.
    EXPECT_GT (midi->sentMessages().size(), 0u);
    EXPECT_TRUE (log.hasLineStartingWith ("starting device: ")) << log.getLines().joinIntoString ("\n");
    EXPECT_TRUE (log.hasLine ("stopping device"));
}

} // namespace

namespace
{

/** The program's JUCE audio system on the test's JACK server, running a processor. */
struct JackServerLoss : ::testing::Test
{
    DummyJackServer server;
    std::shared_ptr<FakeMidiBackend> midi = std::make_shared<FakeMidiBackend>();
    RecordingLogger log;
    juce::ReferenceCountedObjectPtr<ThresholdNoteProcessor> processor = new ThresholdNoteProcessor();
    std::unique_ptr<JuceAudioSystem> system;
    int problemChanges = 0;

    void SetUp() override
    {
        if (! server.isRunning())
            GTEST_SKIP() << "no JACK server for this test: " << server.problem;
        JuceAudioSystem::Options options;
        options.midiBackend = midi;
        options.startMidiFinder = false;
        const auto state = deviceState ("JACK", "system", 48000.0, 256);
        system = std::make_unique<JuceAudioSystem> ("Korvane", &log, state.get(), options);
        system->onDeviceProblemChanged = [this] { ++problemChanges; };
        system->hookUpEngine (processor.get());
        ASSERT_EQ (system->start(), juce::String());
        ASSERT_TRUE (runMessageLoopUntil ([&] { return processor->blocks.load() > 10; }, 10000))
            << "no blocks from JACK";
    }

    void TearDown() override
    {
        if (system == nullptr)
            return;
        system->stop();
        system->hookUpEngine (nullptr);
        system.reset();
    }

    /** Stops the server and lets the system's timer notice. */
    void loseServer()
    {
        server.stop();
        ASSERT_TRUE (runMessageLoopUntil ([&] { return system->getDeviceProblem().isNotEmpty(); }, 10000))
            << log.getLines().joinIntoString ("\n");
    }
};

TEST_F (JackServerLoss, SaysSoWhenTheServerStopsAndReopensTheDeviceWhenItRunsAgain)
{
    loseServer();
    EXPECT_EQ (system->getDeviceProblem(),
               juce::String ("The JACK server has stopped.\nKorvane connects to it again when it is back."));
    EXPECT_TRUE (log.hasLine ("the JACK server stopped: the audio device \"system\" is closed until the server "
                              "runs again"))
        << log.getLines().joinIntoString ("\n");
    EXPECT_EQ (system->getDeviceManager().getCurrentAudioDevice(), nullptr);
    EXPECT_EQ (problemChanges, 1);
    EXPECT_GE (processor->releases.load(), 1);
    EXPECT_EQ (processor->releases.load(), processor->prepares.load());
    const int preparesBeforeLoss = processor->prepares.load();

    // Without a server nothing reopens, however often the system looks.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (4 * JuceAudioSystem::probeIntervalMs);
    EXPECT_EQ (system->getDeviceManager().getCurrentAudioDevice(), nullptr);
    EXPECT_EQ (problemChanges, 1);

    ASSERT_TRUE (server.start()) << server.problem;
    ASSERT_TRUE (runMessageLoopUntil ([&] { return system->getDeviceProblem().isEmpty(); }, 10000))
        << log.getLines().joinIntoString ("\n");
    EXPECT_TRUE (log.hasLine ("the JACK server runs again: reopened the audio device \"system\""));
    EXPECT_EQ (problemChanges, 2);
    auto* device = system->getDeviceManager().getCurrentAudioDevice();
    ASSERT_NE (device, nullptr);
    EXPECT_EQ (device->getTypeName(), juce::String ("JACK"));

    // The processor plays again, prepared anew, through ports connected as before.
    const int blocksBefore = processor->blocks.load();
    EXPECT_TRUE (runMessageLoopUntil ([&] { return processor->blocks.load() > blocksBefore + 10; }, 5000));
    EXPECT_GT (processor->prepares.load(), preparesBeforeLoss);
    EXPECT_EQ (processor->prepares.load(), processor->releases.load() + 1);
    EXPECT_TRUE (server.runTool ("jack_disconnect", {"Korvane:out_1", "system:playback_1"}));
    // The user's choice is still the JACK device.
    const auto saved = system->createStateXml();
    ASSERT_NE (saved, nullptr);
    EXPECT_EQ (saved->getStringAttribute ("deviceType"), juce::String ("JACK"));
}

TEST_F (JackServerLoss, AnotherDeviceChosenMeanwhileEndsTheWait)
{
    loseServer();
    system->getDeviceManager().setCurrentAudioDeviceType (OfflineAudioIODeviceType::typeName, true);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return system->getDeviceProblem().isEmpty(); }, 5000));
    EXPECT_TRUE (system->isUsingOfflineDevice());

    ASSERT_TRUE (server.start()) << server.problem;
    juce::MessageManager::getInstance()->runDispatchLoopUntil (4 * JuceAudioSystem::probeIntervalMs);
    EXPECT_TRUE (system->isUsingOfflineDevice());
    EXPECT_FALSE (log.hasLineStartingWith ("the JACK server runs again"));
}

/** What scripts/run's device detection lists, and whether it found any. */
std::pair<juce::String, bool> listSoundDevices()
{
    const auto script = juce::File (KORVANE_SCRIPTS_DIR).getChildFile ("sound_devices.sh");
    juce::ChildProcess child;
    if (! child.start (juce::StringArray{"bash", "-c", ". \"$0\" && list_sound_devices", script.getFullPathName()}))
        return {"bash could not be started", false};
    const auto output = child.readAllProcessOutput();
    child.waitForProcessToFinish (10000);
    return {output, child.getExitCode() == 0};
}

TEST (JackAudioSystem, WithoutTheJackTypeASystemListsTheSoundCardsButNeverTheRunningServer)
{
    DummyJackServer server;
    if (! server.isRunning())
        GTEST_SKIP() << "no JACK server for this test: " << server.problem;

    const auto typeNames = [] (JuceAudioSystem& system)
    {
        juce::StringArray names;
        for (auto* type : system.getDeviceManager().getAvailableDeviceTypes())
            names.add (type->getTypeName());
        return names;
    };
    RecordingLogger log;
    const auto offline = korvane::test::offlineDeviceState();
    {
        JuceAudioSystem system ("Korvane", &log, offline.get(),
                                korvane::test::offlineAudioOptions (std::make_shared<FakeMidiBackend>()));
        EXPECT_EQ (typeNames (system), juce::StringArray ({"ALSA", OfflineAudioIODeviceType::typeName}));
        EXPECT_TRUE (system.isUsingOfflineDevice()) << system.getInitialisationError();
    }
    {
        auto options = korvane::test::offlineAudioOptions (std::make_shared<FakeMidiBackend>());
        options.jackDeviceType = true;
        JuceAudioSystem system ("Korvane", &log, offline.get(), options);
        const auto jackIndex = typeNames (system).indexOf ("JACK");
        ASSERT_GE (jackIndex, 0);
        auto* jack = system.getDeviceManager().getAvailableDeviceTypes()[jackIndex];
        EXPECT_TRUE (jack->getDeviceNames (false).contains ("system")) << "the running server is listed";
    }
}

TEST (ScriptsRun, CountsARunningJackServerAsASoundDevice)
{
    {
        // A server name nobody runs: whatever sound cards the machine has, no JACK server is listed.
        korvane::test::ScopedEnvironment environment;
        environment.set ("JACK_DEFAULT_SERVER", "korvane-test-no-such-server");
        const auto [output, found] = listSoundDevices();
        EXPECT_FALSE (output.contains ("JACK")) << output;
        EXPECT_EQ (found, output.isNotEmpty()) << output;
    }

    DummyJackServer server;
    if (! server.isRunning())
        GTEST_SKIP() << "no JACK server for this test: " << server.problem;
    const auto [output, found] = listSoundDevices();
    EXPECT_TRUE (found) << output;
    EXPECT_TRUE (output.contains ("JACK server " + server.name + "\n")) << output;
}

} // namespace
