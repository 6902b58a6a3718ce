// The controller with a real engine on the offline audio device, as the application runs them: the
// device hooked to the engine, MIDI output chosen through the controller, and the shutdown order that
// stores the device state before the audio system and then the controller go.
#include "app/controller/KorvaneInterface.h"
#include "app/controller/PatchParameters.h"
#include "app/controller/SettingsKeys.h"
#include "engine/audio/JuceAudioSystem.h"
#include "engine/core/CadenzorEngine.h"
#include "support/app/ControllerFixture.h"
#include "support/engine/AudioSystemTestSupport.h"
#include "support/engine/FakeMidiBackend.h"

#include <gtest/gtest.h>

namespace
{
using korvane::test::ControllerTest;
using korvane::test::FakeMidiBackend;
using korvane::test::offlineAudioOptions;
using korvane::test::offlineDeviceState;
using korvane::test::waitFor;

// Pairs the controller with a real audio system on the offline device, whose MIDI goes through the
// fake backend. The fixture keeps its own share of the backend, so a test can add ports or play
// events after the system has been built.
struct ControllerOnOfflineDevice : ControllerTest
{
    std::unique_ptr<JuceAudioSystem> makeAudioSystem (KorvaneInterface& controller)
    {
        // The output is added before the system is built and rescanned, so "Synth" is already in
        // the routing when a test lists or selects outputs.
        midi->addOutput ("Synth", "synth-1");
        const auto state = offlineDeviceState (48000.0, 256);
        auto system = std::make_unique<JuceAudioSystem> ("Korvane", controller.getLogger(), state.get(),
                                                         offlineAudioOptions (midi));
        system->getMidiOutputRouting()->rescanNow();
        return system;
    }

    std::shared_ptr<FakeMidiBackend> midi = std::make_shared<FakeMidiBackend>();
};

TEST_F (ControllerOnOfflineDevice, RunsAndShutsDownInOrder)
{
    // Taken while the fixture is at hand, because the log and the settings file are read after the
    // controller has gone.
    const auto folder = userHome.getUserFolder();
    {
        auto controller = makeController();
        auto system = makeAudioSystem (*controller);
        controller->setAudioSystem (system.get());
        ASSERT_EQ (system->start(), juce::String());
        system->hookUpEngine (controller->getEngine());

        // The rate is checked after callbacks have run. 21 callbacks of 256 samples at 48000 Hz
        // carry about 112 ms of audio.
        ASSERT_TRUE (waitFor ([&] { return system->getCallbackCount() > 20; }, 10000));
        EXPECT_EQ (controller->getEngine()->getSampleRate(), 48000);
        controller->startRecognition();
        controller->sendNote (64, 90);
        controller->tick();

        std::map<int, juce::String> outputs;
        controller->refreshMidiOutputs (outputs);
        // Device outputs count from 0. The two negative keys hold the choices that are no device:
        // the empty name, which suppresses output when selected below, and the virtual port.
        EXPECT_EQ (outputs[-2], "");
        EXPECT_EQ (outputs[-1], "virtualmidi");
        EXPECT_EQ (outputs[0], "Synth");

        EXPECT_TRUE (controller->selectMidiOutputByName ("Synth"));
        EXPECT_EQ (controller->getSettings()->getValue (SettingsKeys::midiOutput), "Synth");
        EXPECT_FALSE (system->isMidiOutputSuppressed());

        // An unknown name is refused and the stored choice stays as it was, so a failed selection
        // cannot lose the last good one.
        EXPECT_FALSE (controller->selectMidiOutputByName ("No such synth"));
        EXPECT_EQ (controller->getSettings()->getValue (SettingsKeys::midiOutput), "Synth");

        EXPECT_TRUE (controller->selectMidiOutputByName (""));
        EXPECT_TRUE (system->isMidiOutputSuppressed());
        EXPECT_EQ (system->getMidiOutputName(), "");
        // The fallback "unset" tells a stored empty name from a key that was never written:
        // choosing no output is a choice and is kept.
        EXPECT_EQ (controller->getSettings()->getValue (SettingsKeys::midiOutput, "unset"), "");

        const auto load = controller->getAudioSystemValue (true);
        EXPECT_GE (load, 0.0f);
        EXPECT_GE (load, controller->getAudioSystemValue (false));

        // The application's shutdown: the device state is kept, the audio system goes, then the controller.
        const auto state = system->createStateXml();
        // The state has to be taken while the system still exists. After that the engine is
        // unhooked and the controller's plain pointer cleared, so neither refers to the system
        // once reset() destroys it.
        ASSERT_NE (state, nullptr);
        EXPECT_TRUE (controller->setAudioSystemState (state.get()));
        system->hookUpEngine (nullptr);
        controller->setAudioSystem (nullptr);
        system.reset();
    }

    juce::StringArray lines;
    folder.getChildFile ("Korvane Log Standalone.txt").readLines (lines);
    lines.trim();
    const auto indexOf = [&] (const juce::String& line) { return lines.indexOf (line); };
    // indexOf gives -1 for a line that is not there, so each later line in this chain must be
    // present as well as in its place.
    EXPECT_LT (indexOf ("starting audio system"), indexOf ("stopping audio system"));
    EXPECT_LT (indexOf ("stopping audio system"), indexOf ("Saving Settings (fallback)"));
    EXPECT_LT (indexOf ("Saving Settings (fallback)"), indexOf ("Exit Ended"));
    EXPECT_GE (indexOf ("<<"), 0);

    const auto settings = juce::parseXML (folder.getChildFile ("Korvane.settings"));
    ASSERT_NE (settings, nullptr);
    EXPECT_NE (settings->toString().indexOf ("DEVICESETUP"), -1);
}
TEST_F (ControllerOnOfflineDevice, ControllersFromTheMidiInputAreLearnedInOrder)
{
    auto controller = makeController();
    // The input is added before the system is built and is the only one the test adds, so it is
    // opened as index 0.
    midi->inputs.add ({"Pedalboard", "pedal-1"});
    auto system = makeAudioSystem (*controller);
    controller->setAudioSystem (system.get());
    ASSERT_EQ (system->openMidiInput (0), juce::String());

    // A CC20 at 127 while the pitch bend range is armed: range 12, stored as pitch-bend-range-cc = 20.
    controller->armMidiLearn (pitchBendRangeKey);
    midi->playIntoInputs (juce::MidiMessage::controllerEvent (1, 20, 127));
    midi->playIntoInputs (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 90));
    midi->playIntoInputs (juce::MidiMessage::controllerEvent (1, 20, 0)); // moves it once learned
    // The three events are played first and their effect is checked after this tick.
    controller->tick();

    EXPECT_EQ (controller->getLearnedController (pitchBendRangeKey), 20);
    EXPECT_EQ ((int) controller->getPatch()
                   .getChildWithName ("midilearn")
                   .getChildWithName ("pitch-bend-range-cc")
                   .getProperty ("value"),
               20);
    // A range of 1 proves the order: 127 teaches the controller and gives 12, then the 0 that
    // follows moves the learned range down to 1. Handled the other way round, the range would end
    // at 12.
    EXPECT_EQ (controller->getPitchBendRange(), 1);

    controller->setAudioSystem (nullptr);
    system.reset();
}
} // namespace
