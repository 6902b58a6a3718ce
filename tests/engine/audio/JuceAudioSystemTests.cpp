// The audio system on a running device: the offline device plays a WAV file through the processor into
// a WAV file, the device state round-trips as "DEVICESETUP" XML, a failed initialisation stays failed,
// and without a sound card the system falls back to the offline device.
#include "engine/audio/JackMessages.h"
#include "engine/audio/JuceAudioSystem.h"
#include "engine/core/CadenzorEngine.h"
#include "support/CapturedOutput.h"
#include "support/ScopedEnvironment.h"
#include "support/TestSignals.h"
#include "support/engine/AudioSystemTestSupport.h"
#include "support/engine/FakeMidiBackend.h"
#include "support/engine/ThresholdNoteProcessor.h"
#include "support/engine/WavFiles.h"

#include <gtest/gtest.h>

namespace
{

using korvane::test::deviceState;
using korvane::test::FakeMidiBackend;
using korvane::test::offlineDeviceState;
using korvane::test::readWav;
using korvane::test::RecordingLogger;
using korvane::test::TestSignals;
using korvane::test::ThresholdNoteProcessor;
using korvane::test::waitFor;
using korvane::test::writeWav;

// Fixture for tests that build a whole JuceAudioSystem around a fake MIDI backend, a recording
// logger and two temporary WAV files. Each test makes its system as a local through makeSystem, so
// the system is destroyed before these members, and the log, the sent messages and the output file
// can still be read after it has gone.
struct JuceAudioSystemRun : ::testing::Test
{
    std::shared_ptr<FakeMidiBackend> midi = std::make_shared<FakeMidiBackend>();
    RecordingLogger log;
    juce::TemporaryFile input{".wav"}, output{".wav"};
    // The fixture holds its own reference for the whole test, so the counters can be read after
    // the system has let go of the processor.
    juce::ReferenceCountedObjectPtr<ThresholdNoteProcessor> processor = new ThresholdNoteProcessor();

    // The port has to exist before makeSystem rescans, and its name is the one the tests pass to
    // openMidiOutput.
    JuceAudioSystemRun() { midi->addOutput ("Synth", "synth-1"); }

    /** Offline settings that play the input file once, as fast as the blocks run, into the output file. */
    OfflineDeviceSettings fileToFile (int outputChannels = 2) const
    {
        OfflineDeviceSettings settings;
        settings.inputFile = input.getFile();
        settings.outputFile = output.getFile();
        settings.paced = false;
        settings.numOutputChannels = outputChannels;
        return settings;
    }

    // Builds a system on the fake MIDI backend. A null state stands for a first run with nothing
    // saved. Failing to open the device does not fail here: the system is returned all the same
    // and reports the error from start() and getInitialisationError().
    std::unique_ptr<JuceAudioSystem> makeSystem (const juce::XmlElement* state, const OfflineDeviceSettings& settings,
                                                 bool systemDeviceTypes = true)
    {
        auto options = korvane::test::offlineAudioOptions (midi);
        options.systemDeviceTypes = systemDeviceTypes;
        options.offlineDevice = settings;
        auto system = std::make_unique<JuceAudioSystem> ("Korvane", &log, state, options);
        // Scanned here so that a test can open "Synth" on its very next line.
        system->getMidiOutputRouting()->rescanNow();
        return system;
    }

    // Null when no device is open or the current one is of another type. The device belongs to the
    // device manager, so the pointer must not be kept past a change of device or the end of the
    // system.
    static OfflineAudioIODevice* offlineDeviceOf (JuceAudioSystem& system)
    {
        return dynamic_cast<OfflineAudioIODevice*> (system.getDeviceManager().getCurrentAudioDevice());
    }
};

// The parameter is the number of channels in the output file.
struct OfflineRun : JuceAudioSystemRun, ::testing::WithParamInterface<int>
{
};

/** The blocks of 256 samples that the processor answers with a note-on: those louder than its threshold. */
size_t countLoudBlocks (const std::vector<float>& signal, float threshold)
{
    // The count matches the processor's only if the device also runs blocks of 256 and the first
    // one starts at sample 0. For 22050 samples that makes 87 blocks, the last with just 34
    // samples of signal; silence after them cannot raise its peak.
    size_t loudBlocks = 0;
    for (size_t start = 0; start < signal.size(); start += 256)
    {
        float peak = 0.0f;
        for (size_t i = start; i < juce::jmin (signal.size(), start + 256); ++i)
            peak = juce::jmax (peak, std::abs (signal[i]));
        loudBlocks += peak > threshold ? 1 : 0;
    }
    return loudBlocks;
}

TEST_P (OfflineRun, AWavFileReachesTheProcessorAndComesOutWithItsNoteOns)
{
    const int outputChannels = GetParam();
    const auto signal = TestSignals::chord ({40, 45, 50}, 44100.0, 22050);
    writeWav (input.getFile(), signal, 44100.0);
    // The processor sends a note-on for every block of input louder than its threshold.
    const auto loudBlocks = countLoudBlocks (signal, processor->threshold);
    // Without this, a signal that never passes the threshold would let the note-on comparison
    // below succeed with zero on both sides.
    ASSERT_GT (loudBlocks, 10u);

    {
        // The system lives only inside this block. Log, messages and output file are checked after
        // it is destroyed, when nothing can be added to them any more.
        const auto state = offlineDeviceState (44100.0, 256);
        auto system = makeSystem (state.get(), fileToFile (outputChannels));
        // Opened before the start, so that even the first loud block has an output for its
        // note-on; the exact count below depends on it.
        ASSERT_TRUE (system->openMidiOutput ("Synth"));

        // Hooked up before the device runs: kept, and prepared only once the device starts.
        system->hookUpEngine (processor.get());
        EXPECT_EQ (processor->prepares.load(), 0);
        ASSERT_EQ (system->start(), juce::String());
        // Checked without waiting: the processor has to be prepared by the time start() returns.
        EXPECT_EQ (processor->prepares.load(), 1);
        EXPECT_EQ (processor->preparedRate.load(), 44100);
        EXPECT_EQ (processor->preparedBlockSize.load(), 256);

        auto* device = offlineDeviceOf (*system);
        ASSERT_NE (device, nullptr);
        // Stopping earlier would cut the file off and lose both samples and note-ons.
        ASSERT_TRUE (device->waitForEndOfInput (4, 20000));
        // The callback count in the middle keeps growing while the device runs, so only the two
        // ends are compared here. After stop() it stands still and the whole text can be checked.
        EXPECT_TRUE (system->getDescription().startsWith ("j ")) << system->getDescription();
        EXPECT_TRUE (system->getDescription().endsWith (" 44100 172")) << system->getDescription();
        EXPECT_EQ (system->stop(), juce::String());
        EXPECT_EQ (processor->releases.load(), 1);
        // Two in both runs: with a one-channel output file the processor is still given two output
        // channels.
        EXPECT_EQ (processor->lastOutputChannels.load(), 2);
        // Stopped: no device rate any more.
        EXPECT_EQ (system->getDescription(), "j " + juce::String (system->getCallbackCount()) + " 0 172");

        // Reported after the stop, so the expected log has no second "stopping device" line after
        // the error.
        system->audioDeviceError ("cable pulled");
        system->hookUpEngine (nullptr);
    }

    // The complete log in order, so an extra, missing or swapped line fails too. Joined into one
    // string, a mismatch shows all of it.
    EXPECT_EQ (log.getLines().joinIntoString ("\n"),
               juce::StringArray ({"initializing audio manager", "inintialized audio manager", "starting audio system",
                                   "starting device: 32 44100 256", "stopping audio system", "stopping device",
                                   "device error: cable pulled", "stopping audio system"})
                   .joinIntoString ("\n"));

    // Exactly one message for each loud block: neither the silence after the input nor stopping
    // the system may send anything of its own.
    EXPECT_EQ (midi->sentMessages().size(), loudBlocks);

    double rate = 0;
    const auto written = readWav (output.getFile(), rate);
    EXPECT_EQ (rate, 44100.0);
    ASSERT_EQ (written.getNumChannels(), outputChannels);
    // The file may be longer than the signal, because the device runs on after the input has
    // ended.
    ASSERT_GE (written.getNumSamples(), (int) signal.size());
    // Rules out a silent recording before the samples are compared.
    EXPECT_GT (written.getMagnitude (0, 0, (int) signal.size()), 0.1f);
    // Each output channel has to carry the mono input unchanged, hence no tolerance. Steps of 101
    // move through the 256-sample blocks (offsets 0, 101, 202, then 47 in the next block), so the
    // checks don't all fall on the same place in a block.
    for (int ch = 0; ch < outputChannels; ++ch)
        for (int i = 0; i < (int) signal.size(); i += 101)
            ASSERT_EQ (written.getSample (ch, i), signal[(size_t) i]) << ch << " " << i;
}

INSTANTIATE_TEST_SUITE_P (OutputChannels, OfflineRun, ::testing::Values (2, 1));

TEST_F (JuceAudioSystemRun, TheEngineRunsOnTheOfflineDevice)
{
    writeWav (input.getFile(), TestSignals::pluck (110.0, 48000.0, 9600), 48000.0);
    // Declared outside the block so that this reference outlives the system the engine is hooked
    // up to.
    CadenzorEngine::Ptr engine (new CadenzorEngine (juce::File::getSpecialLocation (juce::File::tempDirectory), false));
    {
        const auto state = offlineDeviceState (48000.0, 128);
        auto system = makeSystem (state.get(), fileToFile());
        ASSERT_EQ (system->start(), juce::String());
        // Hooked up while the device runs: prepared at once with the device's rate and block size.
        system->hookUpEngine (engine.get());
        {
            // The engine's fields belong to the blocks while the device runs.
            const juce::ScopedLock sl (system->getAudioLock());
            EXPECT_EQ (engine->getSampleRate(), 48000);
            EXPECT_EQ (engine->getBlockSize(), 128);
        }
        const int before = system->getCallbackCount();
        ASSERT_TRUE (offlineDeviceOf (*system)->waitForEndOfInput (4, 20000));
        EXPECT_GT (system->getCallbackCount(), before);
        system->hookUpEngine (nullptr);
    }
    EXPECT_TRUE (log.hasLine ("starting device: 32 48000 128")) << log.getLines().joinIntoString ("\n");
}

TEST_F (JuceAudioSystemRun, AFileWaitsForAProcessorHookedUpAfterStartAndReachesItWhole)
{
    // As the application runs: the device starts, and the engine is hooked up a stage later.
    const auto signal = TestSignals::chord ({40, 45, 50}, 44100.0, 22050);
    writeWav (input.getFile(), signal, 44100.0);
    const auto loudBlocks = countLoudBlocks (signal, processor->threshold);
    {
        const auto state = offlineDeviceState (44100.0, 256);
        auto system = makeSystem (state.get(), fileToFile());
        ASSERT_TRUE (system->openMidiOutput ("Synth"));
        ASSERT_EQ (system->start(), juce::String());
        // 200 blocks of 256 are 51200 samples, more than twice the 22050 in the file. Had the file
        // been playing without a processor, it would be over by now and the checks below would see
        // it.
        ASSERT_TRUE (waitFor ([&] { return system->getCallbackCount() > 200; }, 10000));
        auto* device = offlineDeviceOf (*system);
        ASSERT_NE (device, nullptr);
        EXPECT_TRUE (device->isHeld());
        EXPECT_FALSE (device->hasFinishedInput());

        // Hooking up lets the held device go, and the input then plays from its first sample.
        system->hookUpEngine (processor.get());
        ASSERT_TRUE (device->waitForEndOfInput (4, 20000));
        system->stop();
        system->hookUpEngine (nullptr);
    }

    // Losing even one loud block at the start, before the processor was listening, would make this
    // count too small.
    EXPECT_EQ (midi->sentMessages().size(), loudBlocks);
    double rate = 0;
    const auto written = readWav (output.getFile(), rate);
    ASSERT_GE (written.getNumSamples(), (int) signal.size());
    for (int i = 0; i < (int) signal.size(); i += 101)
        ASSERT_EQ (written.getSample (0, i), signal[(size_t) i]) << i;
}

TEST_F (JuceAudioSystemRun, StartAfterAFailedInitialisationReturnsItsErrorEveryTime)
{
    // The parent folder doesn't exist, so the output file cannot be created and opening the device
    // fails while the system is being constructed.
    auto settings = fileToFile();
    settings.outputFile = juce::File::getSpecialLocation (juce::File::tempDirectory)
                              .getChildFile ("korvane-no-such-folder")
                              .getChildFile ("out.wav");
    const auto state = offlineDeviceState();
    auto system = makeSystem (state.get(), settings);

    const auto error = system->start();
    EXPECT_TRUE (error.startsWith ("Cannot write the output file")) << error;
    // The second call returns the stored error, and the missing log line below shows that start()
    // gives up before it announces anything.
    EXPECT_EQ (system->start(), error);
    EXPECT_EQ (system->getInitialisationError(), error);
    EXPECT_FALSE (log.hasLine ("starting audio system"));
    // Stopping a system that never started is not an error, and it is still logged.
    EXPECT_EQ (system->stop(), juce::String());
    EXPECT_TRUE (log.hasLine ("stopping audio system"));

    // MIDI output still works without a device.
    EXPECT_TRUE (system->openMidiOutput ("Synth"));
    EXPECT_EQ (system->getMidiOutputName(), juce::String ("Synth"));
}

TEST_F (JuceAudioSystemRun, DeviceStateIsSavedAndRestoredAsDeviceSetupXml)
{
    std::unique_ptr<juce::XmlElement> saved;
    {
        const auto state = offlineDeviceState (48000.0, 128);
        // The system is never started: the state can be saved as soon as the device has been
        // opened.
        auto system = makeSystem (state.get(), {});
        saved = system->createStateXml();
    }
    ASSERT_NE (saved, nullptr);
    EXPECT_TRUE (saved->hasTagName ("DEVICESETUP"));
    EXPECT_EQ (saved->getStringAttribute ("deviceType"), juce::String ("Offline"));
    EXPECT_EQ (saved->getDoubleAttribute ("audioDeviceRate"), 48000.0);
    EXPECT_EQ (saved->getIntAttribute ("audioDeviceBufferSize"), 128);

    // What the program stores is text; read back, it opens the same set-up.
    const auto restored = juce::parseXML (saved->toString());
    auto system = makeSystem (restored.get(), {});
    // The processor is hooked up only to observe: the rate and block size it is prepared with are
    // those the restored text led to.
    system->hookUpEngine (processor.get());
    ASSERT_EQ (system->start(), juce::String());
    EXPECT_EQ (processor->preparedRate.load(), 48000);
    EXPECT_EQ (processor->preparedBlockSize.load(), 128);
    EXPECT_TRUE (system->isUsingOfflineDevice());
    system->stop();
    system->hookUpEngine (nullptr);
}

TEST_F (JuceAudioSystemRun, ADeviceChangeWhileRunningReleasesAndPreparesTheProcessorAgain)
{
    const auto state = offlineDeviceState (44100.0, 256);
    auto system = makeSystem (state.get(), {});
    system->hookUpEngine (processor.get());
    ASSERT_EQ (system->start(), juce::String());

    // As the device settings page does it: straight to the device manager.
    auto& manager = system->getDeviceManager();
    auto setup = manager.getAudioDeviceSetup();
    setup.sampleRate = 48000.0;
    setup.bufferSize = 512;
    // The second argument marks the set-up as explicitly chosen, which is what makes the device
    // manager include it in the state saved below.
    ASSERT_EQ (manager.setAudioDeviceSetup (setup, true), juce::String());

    // One prepare came from start(); the change adds one release and a second prepare, both done
    // before setAudioDeviceSetup returns.
    EXPECT_EQ (processor->releases.load(), 1);
    EXPECT_EQ (processor->prepares.load(), 2);
    EXPECT_EQ (processor->preparedRate.load(), 48000);
    EXPECT_EQ (processor->preparedBlockSize.load(), 512);
    EXPECT_TRUE (log.hasLine ("starting device: 32 48000 512")) << log.getLines().joinIntoString ("\n");
    const auto saved = system->createStateXml();
    ASSERT_NE (saved, nullptr);
    EXPECT_EQ (saved->getIntAttribute ("audioDeviceBufferSize"), 512);

    // Blocks arrive on the device's own thread, so the first one of the new size may come some
    // time after the change has returned.
    ASSERT_TRUE (waitFor ([&] { return processor->lastSamples.load() == 512; }, 5000));
    EXPECT_EQ (system->getSampleRate(), 48000);
    EXPECT_EQ (system->getBlockSize(), 512);
    system->stop();
    // With no device running there is no rate or block size to read.
    EXPECT_EQ (system->getSampleRate(), 0);
    EXPECT_EQ (system->getBlockSize(), 0);
    system->hookUpEngine (nullptr);
}

TEST_F (JuceAudioSystemRun, WithoutASoundCardFallsBackToTheOfflineDeviceAndSaysSo)
{
    struct Case
    {
        const char* name;
        std::unique_ptr<juce::XmlElement> state;
        const char* savedType; // what createStateXml keeps afterwards; empty for nothing
    };
    // The third state names a device type that this system doesn't have, as its system types are
    // switched off, so it cannot be opened on any machine.
    Case cases[] = {{"no saved state", nullptr, ""},
                    {"not a device state", std::make_unique<juce::XmlElement> ("SOMETHING"), ""},
                    {"a sound card that is gone", deviceState ("ALSA", "hw:9,9", 44100.0, 256), "ALSA"}};

    for (auto& c : cases)
    {
        // The log is shared by all cases, and the count of three lines below is meant for one
        // system alone.
        log.clear();
        // Without the system's device types: a sound card or JACK server of this machine is not seen.
        auto system = makeSystem (c.state.get(), {}, false);
        ASSERT_TRUE (system->isUsingOfflineDevice()) << c.name;

        // Falling back counts as success; an error here would make start() refuse to run.
        EXPECT_EQ (system->getInitialisationError(), juce::String()) << c.name;
        const auto lines = log.getLines();
        ASSERT_EQ (lines.size(), 3) << c.name;
        EXPECT_TRUE (lines[1].startsWith ("no sound card")) << lines[1];
        EXPECT_TRUE (lines[1].endsWith ("using the offline audio device (input silence, output nowhere)")) << lines[1];
        EXPECT_EQ (lines[2], juce::String ("inintialized audio manager"));
        // The fallback is not a choice of the user's: the saved state keeps what it was.
        const auto kept = system->createStateXml();
        // A missing state and one without a device type both read as empty text, which is what the
        // first two cases expect.
        EXPECT_EQ (kept != nullptr ? kept->getStringAttribute ("deviceType") : juce::String(),
                   juce::String (c.savedType))
            << c.name;

        system->hookUpEngine (processor.get());
        // The processor is shared as well and its block count carries over from case to case, so
        // the wait is for three blocks more than before. Had an earlier case left it at 5, this
        // one would wait for 8.
        const int blocksBefore = processor->blocks.load();
        ASSERT_EQ (system->start(), juce::String()) << c.name;
        EXPECT_TRUE (waitFor ([&] { return processor->blocks.load() >= blocksBefore + 3; }, 5000)) << c.name;
        system->stop();
        system->hookUpEngine (nullptr);
    }
}

} // namespace

TEST (JackMessages, AStartWithoutAJackServerPrintsNothingToStandardError)
{
    // A server name nobody runs, so the JACK type looks and finds none, whatever runs on this machine.
    korvane::test::ScopedEnvironment environment;
    // Set before the system is made, because the JACK client library reads these variables when it
    // tries to connect.
    environment.set ("JACK_DEFAULT_SERVER", "korvane-test-no-such-server");
    // Keeps the library from launching a server itself when it finds none.
    environment.set ("JACK_NO_START_SERVER", "1");

    // Captures the file descriptor, since the JACK library is C code that writes to standard error
    // without going through the logger.
    korvane::test::CapturedOutput captured (STDERR_FILENO);
    korvane::test::RecordingLogger log;
    {
        // Made without the options the fixture uses, so the system's own device types, JACK among
        // them, are present. It is destroyed before the capture is read, so output from its
        // teardown counts too.
        JuceAudioSystem system ("Korvane", &log, nullptr);
        for (auto* type : system.getDeviceManager().getAvailableDeviceTypes())
            type->scanForDevices();
    }

    EXPECT_EQ (captured.finish(), juce::String());
    for (const auto& line : log.getLines())
        EXPECT_FALSE (line.startsWith ("JACK: ")) << line; // the expected no-server lines are dropped

    // The first four lines only say that no server is there. The last is about locking memory and
    // must not be recognised, or a message unrelated to a missing server would be dropped with
    // them.
    for (const auto& [line, isNoServer] :
         {std::pair{"Cannot connect to server socket err = No such file or directory", true},
          {"Cannot connect to server request channel", true},
          {"jack server is not running or cannot be started", true},
          {"JackShmReadWritePtr::~JackShmReadWritePtr - Init not done for -1, skipping unlock", true},
          {"Cannot lock down 82278944 byte memory area (Cannot allocate memory)", false}})
        EXPECT_EQ (JackMessages::isNoServerLine (line), isNoServer) << line;
}
