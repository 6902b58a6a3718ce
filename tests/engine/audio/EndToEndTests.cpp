// The whole program's audio path without a sound card: a WAV of a guitar chord on the offline device,
// through the audio system into the engine and its player (recognition, a built-in instrument and a
// built-in cabinet), comes out as the chord's note-ons on the MIDI output and as sound in the output WAV.
#include "engine/audio/JuceAudioSystem.h"
#include "engine/core/CadenzorEngine.h"
#include "engine/player/CadenzorPlayer.h"
#include "support/TemporaryFolder.h"
#include "support/TestSignals.h"
#include "support/engine/AudioSystemTestSupport.h"
#include "support/engine/FakeMidiBackend.h"
#include "support/engine/PlayerFixture.h"
#include "support/engine/WavFiles.h"

#include <gtest/gtest.h>

#include <ostream>
#include <set>

namespace
{

using korvane::test::FakeMidiBackend;
using korvane::test::makeDescription;
using korvane::test::offlineAudioOptions;
using korvane::test::offlineDeviceState;
using korvane::test::readWav;
using korvane::test::RecordingLogger;
using korvane::test::TemporaryFolder;
using korvane::test::TestSignals;
using korvane::test::writeWav;

constexpr double rate = 44100.0;
constexpr int blockSize = 256;

struct EndToEndCase
{
    const char* name;
    std::vector<int> chord;
    const char* instrument;
};

void PrintTo (const EndToEndCase& c, std::ostream* os)
{
    *os << c.name;
}

struct EndToEnd : ::testing::TestWithParam<EndToEndCase>
{
    TemporaryFolder userFolder{"korvane-e2e"};
    std::shared_ptr<FakeMidiBackend> midi = std::make_shared<FakeMidiBackend>();
    RecordingLogger log;
    juce::TemporaryFile input{".wav"}, output{".wav"};
};

TEST_P (EndToEnd, AChordWavOnTheOfflineDeviceGivesItsNoteOnsAndSound)
{
    const auto& param = GetParam();

    // A little silence first, so that the chord starts as a fresh attack.
    auto signal = TestSignals::silence (blockSize * 8);
    TestSignals::append (signal, TestSignals::chord (param.chord, rate, (int) rate));
    writeWav (input.getFile(), signal, rate);

    CadenzorEngine::Ptr engine (new CadenzorEngine (userFolder.getFile(), false));
    auto* player = engine->getPlayer (0);
    ASSERT_NE (player, nullptr);
    player->setPolyphony (6);
    player->setRecognitionMode (CadenzorPlayer::recognitionOn);
    // As the program does it: the slots are filled on the message thread before the device runs.
    for (const auto& [slot, identifier] :
         {std::pair<PluginSlot, juce::String>{INSTRUMENT, param.instrument}, {CABINET, "1_842"}})
    {
        const auto error = loadPluginIntoSlot (player->getPluginManager (slot), *engine,
                                               makeDescription ("Built-in", identifier), {}, 0);
        ASSERT_TRUE (error.isEmpty()) << identifier << ": " << error;
    }

    OfflineDeviceSettings settings;
    settings.inputFile = input.getFile();
    settings.outputFile = output.getFile();
    settings.paced = false;

    midi->addOutput ("Synth", "synth-1");
    auto options = offlineAudioOptions (midi);
    options.offlineDevice = settings;
    const auto state = offlineDeviceState (rate, blockSize);
    {
        JuceAudioSystem system ("Korvane", &log, state.get(), options);
        system.getMidiOutputRouting()->rescanNow();
        ASSERT_TRUE (system.openMidiOutput ("Synth"));
        system.hookUpEngine (engine.get());
        ASSERT_EQ (system.start(), juce::String()) << log.getLines().joinIntoString ("\n");

        auto* device = dynamic_cast<OfflineAudioIODevice*> (system.getDeviceManager().getCurrentAudioDevice());
        ASSERT_NE (device, nullptr);
        // The message thread's share meanwhile: frames to observers, released objects.
        const auto deadline = juce::Time::getMillisecondCounter() + 20000;
        while (! device->hasFinishedInput() && juce::Time::getMillisecondCounter() < deadline)
        {
            engine->update();
            juce::Thread::sleep (2);
        }
        ASSERT_TRUE (device->waitForEndOfInput (4, 20000));
        EXPECT_EQ (system.stop(), juce::String());
        system.hookUpEngine (nullptr);
    }
    engine->update();

    std::set<int> started;
    for (const auto& sent : midi->sentMessages())
    {
        EXPECT_EQ (sent.port, juce::String ("Synth"));
        if (sent.message.isNoteOn())
            started.insert (sent.message.getNoteNumber());
    }
    const std::set<int> chord (param.chord.begin(), param.chord.end());
    EXPECT_EQ (started, chord);

    double writtenRate = 0.0;
    const auto written = readWav (output.getFile(), writtenRate);
    EXPECT_EQ (writtenRate, rate);
    ASSERT_EQ (written.getNumChannels(), 2);
    ASSERT_GE (written.getNumSamples(), (int) signal.size());
    // Silent without an instrument: the sound is the instrument's, through the cabinet.
    for (int channel : {0, 1})
        EXPECT_GT (written.getMagnitude (channel, 0, written.getNumSamples()), 0.01f) << "channel " << channel;
}

INSTANTIATE_TEST_SUITE_P (Chords, EndToEnd,
                          ::testing::Values (EndToEndCase{"EMajorOnThePiano", {40, 47, 52, 56, 59, 64}, "mda Piano"},
                                             EndToEndCase{"AMajorOnTheJX10", {45, 52, 57, 61, 64}, "mda JX10"}),
                          [] (const auto& info) { return std::string (info.param.name); });

} // namespace
