#pragma once

#include "engine/audio/JuceAudioSystem.h"
#include "engine/core/CadenzorEngine.h"
#include "support/app/ControllerFixture.h"
#include "support/engine/AudioSystemTestSupport.h"
#include "support/engine/FakeMidiBackend.h"
#include "support/ui/ComponentTesting.h"
#include "support/ui/TestArchives.h"

#include <memory>

namespace korvane::test
{

/** A controller drawing from the program's archive, with the program's JUCE audio system on the offline
    device and the fake MIDI backend, as the device pages see them. The device is opened but not started
    (startAudio does that); the MIDI outputs are scanned only when a test calls rescanMidi. */
class DevicePageTest : public ControllerTest
{
protected:
    void SetUp() override { midi->addOutput ("Synth", "synth-1"); }

    /** Builds the audio system over the backend as it stands and hands it to the controller. */
    JuceAudioSystem& makeAudioSystem()
    {
        const auto state = offlineDeviceState (44100.0, 256);
        system = std::make_unique<JuceAudioSystem> ("Korvane", controller->getLogger(), state.get(),
                                                    offlineAudioOptions (midi));
        rescanMidi();
        controller->setAudioSystem (system.get());
        return *system;
    }

    /** Starts the device with the engine hooked up; false when it does not run within seconds. */
    bool startAudio()
    {
        if (system->start().isNotEmpty())
            return false;
        system->hookUpEngine (controller->getEngine());
        return waitFor ([this] { return system->getCallbackCount() > 4; }, 10000);
    }

    /** Runs the MIDI output finder's pass, as its thread would every five seconds. */
    void rescanMidi() { system->getMidiOutputRouting()->rescanNow(); }

    /** The controller's log so far. */
    juce::StringArray getLogLines()
    {
        juce::StringArray lines;
        userHome.getUserFolder().getChildFile ("Korvane Log Standalone.txt").readLines (lines);
        return lines;
    }

    void TearDown() override
    {
        if (system != nullptr)
        {
            system->hookUpEngine (nullptr);
            system->stop();
        }
        controller->setAudioSystem (nullptr);
        system.reset();
    }

    std::unique_ptr<ResourceArchive> archive = openPackedArchive (guitarEdition);
    std::unique_ptr<KorvaneInterface> controller = makeController (guitarEdition, archive.get());
    std::shared_ptr<FakeMidiBackend> midi = std::make_shared<FakeMidiBackend>();
    std::unique_ptr<JuceAudioSystem> system;
};

} // namespace korvane::test
