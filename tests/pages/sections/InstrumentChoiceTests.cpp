// The main road of the instrument drop-down, on the running program's parts: choosing "mda JX10" in the
// Instrument Output section makes the guitar play it through the offline device, and the chosen
// instrument, program and gain are what the saved patch holds and what comes back when it loads.
#include "engine/audio/JuceAudioSystem.h"
#include "engine/player/CadenzorPlayer.h"
#include "engine/player/PluginSlot.h"
#include "pages/sections/OutputSections.h"
#include "support/TestSignals.h"
#include "support/engine/AudioSystemTestSupport.h"
#include "support/engine/FakeMidiBackend.h"
#include "support/engine/WavFiles.h"
#include "support/pages/MainComponentFixture.h"
#include "support/pages/SlotTesting.h"
#include "support/ui/ComponentTesting.h"

#include <gtest/gtest.h>

namespace
{
using korvane::test::chooseEntry;
using korvane::test::MainComponentTest;
using korvane::test::selectedText;
using korvane::test::TestSignals;

constexpr double rate = 44100.0;
constexpr int blockSize = 256;

// The section works on the main component and controller that the base fixture provides, so the
// constructor calls makeMain() before building it. The temporary WAV files carry the audio in and
// out of each run.
class InstrumentChoice : public MainComponentTest
{
protected:
    InstrumentChoice()
    {
        makeMain();
        section = std::make_unique<InstrumentOutputComponent> (main.get(), *controller);
        section->setSize (300, 100);
    }

    ~InstrumentChoice() override { section.reset(); }

    /** Plays a guitar chord through the offline device into the engine; the written output. */
    juce::AudioBuffer<float> playChord (const std::vector<int>& notes)
    {
        // Eight blocks of silence, 2048 samples or about 46 ms, lead the file, so the chord does
        // not start in the very first block.
        auto signal = TestSignals::silence (blockSize * 8);
        TestSignals::append (signal, TestSignals::chord (notes, rate, (int) rate));
        korvane::test::writeWav (input.getFile(), signal, rate);

        OfflineDeviceSettings settings;
        settings.inputFile = input.getFile();
        settings.outputFile = output.getFile();
        settings.paced = false;
        auto options = korvane::test::offlineAudioOptions (std::make_shared<korvane::test::FakeMidiBackend>());
        options.offlineDevice = settings;
        const auto state = korvane::test::offlineDeviceState (rate, blockSize);
        {
            // The audio system lives only in this inner scope. The controller and engine are
            // hooked to it before start() and unhooked after stop(), so neither is left with a
            // pointer to a destroyed object. The output file is read back only once the system is
            // gone.
            JuceAudioSystem system ("Korvane", controller->getLogger(), state.get(), options);
            controller->setAudioSystem (&system);
            system.hookUpEngine (controller->getEngine());
            EXPECT_EQ (system.start(), juce::String());
            auto* device = dynamic_cast<OfflineAudioIODevice*> (system.getDeviceManager().getCurrentAudioDevice());
            // The function returns a buffer, and gtest's ASSERT macros need a void function. A
            // null device is therefore recorded as a failure and guarded by hand below, which also
            // lets the unhooking run.
            EXPECT_NE (device, nullptr);
            // A null device satisfies the condition at once instead of using up the 20 seconds.
            runMessageLoopUntil ([device] { return device == nullptr || device->hasFinishedInput(); }, 20000);
            if (device != nullptr)
            {
                EXPECT_TRUE (device->waitForEndOfInput (4, 20000));
            }
            EXPECT_EQ (system.stop(), juce::String());
            system.hookUpEngine (nullptr);
            controller->setAudioSystem (nullptr);
        }
        double writtenRate = 0.0;
        return korvane::test::readWav (output.getFile(), writtenRate);
    }

    std::unique_ptr<InstrumentOutputComponent> section;
    juce::TemporaryFile input{".wav"}, output{".wav"};
};

TEST_F (InstrumentChoice, ChoosingTheJX10MakesTheGuitarPlayIt)
{
    // Six voices leave room for the five notes of the chord.
    controller->getPlayer()->setPolyphony (6);
    controller->getPlayer()->setRecognitionMode (CadenzorPlayer::recognitionOn);
    // Nothing but the instrument may sound: no guitar through the effect.
    controller->getPluginSlot (EFFECT)->clearProcessor();
    controller->setEffectGain (0.0f);
    chooseEntry (requireControl<KVList> (*section, "plugin0"), "mda JX10");
    const auto jx10 = controller->getSlotProcessor (INSTRUMENT);
    ASSERT_NE (jx10, nullptr);
    ASSERT_EQ (jx10->getDisplayName(), "mda JX10");

    const auto written = playChord ({45, 52, 57, 61, 64});

    // This has to hold before channel 0 is read below.
    ASSERT_EQ (written.getNumChannels(), 2);
    EXPECT_GT (written.getMagnitude (0, 0, written.getNumSamples()), 0.01f) << "the guitar played the synth";
    // The same pointer shows that starting and stopping the audio did not replace the chosen
    // processor.
    EXPECT_EQ (controller->getSlotProcessor (INSTRUMENT), jx10);
    // What the synth rendered last reaches the meter, scaled by the gain.
    section->timerCallback();
    // The timer callback is called by hand, so the meter is current without waiting. A level of
    // 0.6 at gain 0.5 should show 0.3, and a product above 1 is clamped to 1.
    EXPECT_NEAR (requireControl<KVMeterSlider> (*section, "meter").getLevel(),
                 juce::jlimit (0.0f, 1.0f, jx10->getOutputLevel() * controller->getInstrumentGain()), 0.0201f);
}

// Loading "Test Piano" between the save and the second load of "Road" displaces the choices, so
// the values checked at the end must come from the patch and not from leftovers in the section.
TEST_F (InstrumentChoice, TheChosenSynthProgramAndGainAreSavedInThePatchAndComeBack)
{
    ASSERT_TRUE (controller->createPatchFile ("Road", false));
    ASSERT_TRUE (controller->loadPatch ("Road"));
    section->refresh();

    chooseEntry (requireControl<KVList> (*section, "plugin0"), "mda JX10");
    // This reference is used again after both later loads, so the section has to keep the same
    // list object through its refreshes.
    auto& programs = *findControl<KVList> (*section, "program0");
    ASSERT_GT (programs.comboBox->getNumItems(), 5);
    // List ids count from one, while items and programs count from zero: id 5 is item 4 and
    // program 4.
    programs.setSelectedId (5, true);
    const auto programName = programs.comboBox->getItemText (4);
    // The synchronous notification runs the slider's listeners before savePatch(). The slider
    // counts in percent, so 40 becomes a gain of 0.4.
    requireControl<juce::Slider> (*section, "level").setValue (40.0, juce::sendNotificationSync);
    ASSERT_TRUE (controller->savePatch());

    ASSERT_TRUE (controller->loadPatch ("Test Piano"));
    section->refresh();
    // Without this check, a load that changed nothing would let the final comparisons pass.
    ASSERT_NE (selectedText (requireControl<KVList> (*section, "plugin0")), "mda JX10");

    ASSERT_TRUE (controller->loadPatch ("Road"));
    section->refresh();
    const auto restored = controller->getSlotProcessor (INSTRUMENT);
    ASSERT_NE (restored, nullptr);
    EXPECT_EQ (restored->getDisplayName(), "mda JX10");
    EXPECT_EQ (restored->getCurrentProgram(), 4);
    EXPECT_FLOAT_EQ (controller->getInstrumentGain(), 0.4f);
    EXPECT_EQ (selectedText (requireControl<KVList> (*section, "plugin0")), "mda JX10");
    EXPECT_EQ (selectedText (programs), programName);
    EXPECT_DOUBLE_EQ (requireControl<juce::Slider> (*section, "level").getValue(), 40.0);
    EXPECT_TRUE (findControl<juce::TextButton> (*section, "show0")->isVisible());
}

} // namespace
