#include "app/shell/MainAppWindow.h"
#include "pages/ProgramPages.h"
#include "pages/advanced/AdvancedControlComponent.h"
#include "pages/advanced/MIDILearnComponent.h"
#include "pages/sections/MIDIPitchComponent.h"
#include "pages/sections/MIDIVelocityComponent.h"
#include "pages/sections/RecognitionComponent2.h"
#include "support/app/RecordingControl.h"
#include "support/pages/DevicePageFixture.h"
#include "support/pages/FakeAudioDeviceType.h"
#include "support/pages/LearnBadges.h"
#include "support/pages/MainComponentFixture.h"
#include "ui/widgets/KVList.h"
#include "ui/widgets/KVMeterSlider.h"
#include "ui/widgets/KVSlider.h"

#include "engine/files/UserFolderChildren.h"
#include "support/ui/ComponentTesting.h"

#include <gtest/gtest.h>

namespace
{
using korvane::test::MainComponentTest;
using Rect = juce::Rectangle<int>;

class AdvancedPageTest : public MainComponentTest
{
protected:
    AdvancedControlComponent& openPage()
    {
        useProgramPages();
        makeMain();
        auto* page = dynamic_cast<AdvancedControlComponent*> (main->getPage());
        EXPECT_NE (page, nullptr);
        return *page;
    }
};
} // namespace

TEST_F (AdvancedPageTest, ThreeColumnsBesideAndBelowTheProjectStrip)
{
    auto& page = openPage();
    EXPECT_EQ (page.getBounds(), Rect (4, 32, 952, 599));
    EXPECT_EQ (requireControl<ProjectManagerComponent> (page, "projectManager").getBounds(),
               Rect (319, 0, 633, 45)); // ends at the page's edge
    const auto columns = findControls<juce::Component> (page, "column");
    ASSERT_EQ (columns.size(), 3u);
    EXPECT_EQ (columns[0]->getBounds(), Rect (0, 0, 315, 599));
    EXPECT_EQ (columns[1]->getBounds(), Rect (319, 49, 315, 550));
    EXPECT_EQ (columns[2]->getBounds(), Rect (637, 49, 315, 550));

    const std::vector<std::vector<int>> heights{{263, 332}, {102, 154, 154, 128}, {102, 154, 102, 102}};
    for (int c = 0; c < 3; ++c)
    {
        EXPECT_EQ (AdvancedControlComponent::getColumnHeights (c), heights[(size_t) c]);
        auto& column = *columns[(size_t) c];
        ASSERT_EQ (column.getNumChildComponents(), (int) heights[(size_t) c].size());
        int y = 0;
        for (int i = 0; i < column.getNumChildComponents(); ++i)
        {
            EXPECT_EQ (column.getChildComponent (i)->getBounds(), Rect (0, y, 315, heights[(size_t) c][(size_t) i]))
                << c << " " << i;
            y += heights[(size_t) c][(size_t) i] + 4;
        }
    }
    // Column 1's two panels fill its height exactly.
    EXPECT_EQ (columns[0]->getChildComponent (1)->getBottom(), 599);
    EXPECT_TRUE (controller->isProgramChangeEnabled());
    EXPECT_EQ (korvane::test::recordedUpdateChecks (*main).requests, std::vector<bool> ({false}));
}

TEST_F (AdvancedPageTest, ARefreshReadsEveryPanelAndWritesNothingBack)
{
    auto& page = openPage();
    controller->setVelocityGain (0.3f);
    const auto before = controller->getPatch().toXmlString();

    korvane::test::RecordingControl counter;
    controller->getParameters().addControlObserver (&counter);
    controller->getParameters().notifyReloaded(); // what a patch load tells the parameters' controls
    page.refresh();
    controller->getParameters().removeControlObserver (&counter);

    EXPECT_EQ (counter.keys.size(), 0);
    EXPECT_EQ (controller->getPatch().toXmlString(), before);
    EXPECT_NEAR (requireControl<KVSlider> (requireControl<MIDIVelocityComponent> (page, "velocity"), "velocityGain")
                     .slider->getValue(),
                 30.0, 1.0);
}

TEST_F (AdvancedPageTest, AProgramChangeFlashesThePatchName)
{
    auto& page = openPage();
    page.patchChangePending ("5 Clean");
    auto& overlay = requireControl<MessageOverlay> (page, "statusOverlay");
    EXPECT_TRUE (overlay.isVisible());
    EXPECT_EQ (overlay.getText(), "5 Clean");
    EXPECT_EQ (overlay.getBounds(), page.getLocalBounds());
    EXPECT_TRUE (runMessageLoopUntil ([&] { return ! overlay.isVisible(); }, 5000));
}

TEST_F (AdvancedPageTest, TheHelpTourListsThePagesOfTheControlsThatExist)
{
    auto& page = openPage();
    const auto ids = page.getHelpPageIds();
    // Without an audio system there is no device selector: only the section's own MIDI input page.
    ASSERT_EQ (ids.size(), 28u);
    EXPECT_EQ (std::vector<HelpPageId> (ids.begin(), ids.begin() + 6),
               std::vector<HelpPageId> (
                   {introductionHelp, setupHelp, midiStackHelp, outputStackHelp, patchHelp, midiInputsHelp}));
    const std::vector<HelpPageId> tail{
        visualisationsHelp,      noiseGateHelp,      tuningHelp,       recognitionTypeHelp,
        pitchVelocityHelp,       velocityGainHelp,   velocityToneHelp, velocityCurveHelp,
        pitchBendHelp,           pitchShiftHelp,     sustainPedalHelp, midiMachineHelp,
        instrumentsHelp,         instrumentGainHelp, effectsHelp,      cabinetHelp,
        effectGainHelp,          masterReverbHelp,   outputRouteHelp,  panicHelp,
        pluginInWorkstationHelp, trackingIssuesHelp};
    EXPECT_EQ (std::vector<HelpPageId> (ids.end() - (long) tail.size(), ids.end()), tail);
    EXPECT_EQ (ids[ids.size() - tail.size() - 1], 13); // the section's own MIDI input page always stays
}

TEST_F (AdvancedPageTest, MidiLearnCoversElevenControlsAndEndsWithThePage)
{
    auto& page = openPage();
    requireControl<ProjectManagerComponent> (page, "projectManager").getLearnButton().triggerClick();
    runPendingMessages();
    auto* overlay = page.getMidiLearnOverlay();
    ASSERT_NE (overlay, nullptr);
    EXPECT_EQ (findControls<MIDILearnButton> (*overlay).size(), 11u);
    EXPECT_EQ (overlay->getBounds(), page.getLocalBounds());

    // The noise gate's button lies over the recognition section's slider.
    auto& gate =
        requireControl<KVMeterSlider> (requireControl<RecognitionComponent2> (page, "recognition"), "noiseGate");
    auto* gateButton = findControls<MIDILearnButton> (*overlay)[0];
    EXPECT_EQ (gateButton->getScreenBounds(), gate.getScreenBounds().expanded (1));

    // Choosing another tab while a parameter is armed leaves nothing learning.
    gateButton->triggerClick();
    runPendingMessages();
    ASSERT_EQ (controller->getArmedMidiLearnKey(), 0);
    main->setMode (9);
    runPendingMessages();
    EXPECT_EQ (controller->getArmedMidiLearnKey(), noParameter);
    EXPECT_TRUE (logLines().joinIntoString ("\n").contains ("Close Advanced Control"));
}

TEST_F (AdvancedPageTest, LearnBadgesShowTheirControlsValueBesideTheAssignment)
{
    auto& page = openPage();
    requireControl<ProjectManagerComponent> (page, "projectManager").getLearnButton().triggerClick();
    runPendingMessages();
    ASSERT_NE (page.getMidiLearnOverlay(), nullptr);
    const auto badges = findControls<MIDILearnButton> (*page.getMidiLearnOverlay());
    auto badgeFor = [&] (int key) -> MIDILearnButton&
    {
        if (auto* badge = korvane::test::learnBadge (*page.getMidiLearnOverlay(), key))
            return *badge;
        throw std::logic_error ("no badge for key " + std::to_string (key));
    };

    // One slider, one list and one pair of buttons, each with the text the control shows itself.
    auto& velocity = requireControl<MIDIVelocityComponent> (page, "velocity");
    auto& pitch = requireControl<MIDIPitchComponent> (page, "pitch");
    auto& tone = *requireControl<KVSlider> (velocity, "velocityTone").slider;
    auto& curve = *requireControl<KVList> (velocity, "velocityCurve").comboBox;
    auto& bendsOff = requireControl<juce::TextButton> (pitch, "pitchBendsOff");
    auto& bendsOn = requireControl<juce::TextButton> (pitch, "pitchBendsOn");
    struct Case
    {
        int key;
        std::function<juce::String()> shown;
        int controllerValue;
        const char* learnedText;
    };
    const Case cases[] = {
        {velocityToneKey, [&] { return juce::String ((int) tone.getValue()); }, 0, "0"},
        {velocityCurveKey, [&] { return curve.getText(); }, 127, "Very Hard"},
        {pitchBendsKey, [&] { return (bendsOn.getToggleState() ? bendsOn : bendsOff).getButtonText(); }, 127,
         "Enabled"},
    };
    int cc = 20;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.key);
        auto& badge = badgeFor (c.key);
        EXPECT_EQ (badge.getValueText(), c.shown());
        EXPECT_NE (badge.getValueText(), c.learnedText);

        // A learned controller moves the parameter: the control and the badge show the new value.
        controller->armMidiLearn (c.key);
        controller->handleIncomingController (cc++, c.controllerValue);
        runPendingMessages();
        EXPECT_EQ (c.shown(), c.learnedText);
        EXPECT_EQ (badge.getValueText(), c.learnedText);
        EXPECT_EQ (badge.getCaption(), "CC #" + juce::String (cc - 1));
    }

    // At the default window size every badge has room for its value and each assignment text in full,
    // side by side, and hides the control under it.
    const auto valueFont = MIDILearnButton::getValueFont();
    const auto captionFont = MIDILearnButton::getCaptionFont();
    for (auto* badge : badges)
    {
        SCOPED_TRACE (badge->getParameterKey());
        const auto valueArea = badge->getValueArea(), captionArea = badge->getCaptionArea();
        EXPECT_FALSE (valueArea.intersects (captionArea));
        EXPECT_TRUE (badge->getLocalBounds().contains (valueArea.getUnion (captionArea)));
        EXPECT_TRUE (badge->getValueText().isNotEmpty());
        EXPECT_LE (valueFont.getStringWidthFloat (badge->getValueText()), (float) valueArea.getWidth())
            << badge->getValueText();
        // The assignment shown, and the longest one while the badge waits, fit their part.
        EXPECT_LE (captionFont.getStringWidthFloat (badge->getCaption()), (float) captionArea.getWidth())
            << badge->getCaption();
        badge->setToggleState (true, juce::dontSendNotification);
        EXPECT_EQ (badge->getCaption(), "Waiting for CC..");
        EXPECT_LE (captionFont.getStringWidthFloat (badge->getCaption()), (float) badge->getCaptionArea().getWidth());
        badge->setToggleState (false, juce::dontSendNotification);

        const auto picture = snapshot (*badge);
        for (auto point : {valueArea.getCentre(), captionArea.getCentre().withY (2)})
            EXPECT_EQ (picture.getPixelAt (point.x, point.y).getAlpha(), 255) << point.toString();
    }
    // The widest values of the list and of the pairs fit as well.
    for (auto* text : {"No Compression", "Very Hard", "Polyphonic", "Monophonic", "Disabled", "-24"})
        EXPECT_LE (valueFont.getStringWidthFloat (text), (float) badgeFor (velocityCurveKey).getValueArea().getWidth())
            << text;

    // Readable at a glance: the value's letters stand as tall as the assignment's beside them.
    auto& curveBadge = badgeFor (velocityCurveKey);
    const auto badgePicture = snapshot (curveBadge);
    const auto inkHeight = [&badgePicture] (juce::Rectangle<int> area)
    {
        int top = -1, bottom = -1;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (badgePicture.getPixelAt (x, y).getBrightness() > 0.6f)
                {
                    top = top < 0 ? y : top;
                    bottom = y;
                    break;
                }
        return top < 0 ? 0 : bottom - top + 1;
    };
    EXPECT_GE (inkHeight (curveBadge.getValueArea()), 8);
    EXPECT_GE (inkHeight (curveBadge.getValueArea()), inkHeight (curveBadge.getCaptionArea()) - 1);
}

//==============================================================================
namespace
{
/** The page over the program's audio system on a test device with the given channels. */
struct AdvancedPageWithDevice : korvane::test::DevicePageTest
{
    std::vector<HelpPageId> helpIdsWith (int inputs, int outputs)
    {
        korvane::test::FakeAudioDeviceType::Capabilities capabilities;
        capabilities.numInputChannels = inputs;
        capabilities.numOutputChannels = outputs;
        auto& audio = makeAudioSystem();
        EXPECT_EQ (korvane::test::openFakeDevice (audio.getDeviceManager(), 44100.0, 256, capabilities),
                   juce::String());

        controller->setEulaAccepted();
        std::vector<HelpPageId> ids;
        {
            MainComponent mainScreen (*controller, {{3, "Settings"}, {9, "Plugins"}},
                                      korvane::test::makeTestServices (true));
            mainScreen.setSize (960, 657);
            auto* page = dynamic_cast<AdvancedControlComponent*> (mainScreen.getPage());
            EXPECT_NE (page, nullptr);
            if (page != nullptr)
                ids = page->getHelpPageIds();
        }
        runPendingMessages();
        return std::vector<HelpPageId> (ids.begin(), ids.begin() + juce::jmin ((int) ids.size(), 12));
    }
};
} // namespace

TEST_F (AdvancedPageWithDevice, TheHelpTourFollowsTheDeviceSelectorsControls)
{
    EXPECT_EQ (helpIdsWith (2, 2),
               std::vector<HelpPageId> ({introductionHelp, setupHelp, midiStackHelp, outputStackHelp, patchHelp,
                                         audioDeviceHelp, audioChannelsHelp, sampleRateHelp, bufferSizeHelp,
                                         midiInputsHelp, visualisationsHelp, noiseGateHelp}));
}

TEST_F (AdvancedPageWithDevice, WithoutChannelListsTheirPageIsLeftOut)
{
    EXPECT_EQ (helpIdsWith (0, 0),
               std::vector<HelpPageId> ({introductionHelp, setupHelp, midiStackHelp, outputStackHelp, patchHelp,
                                         audioDeviceHelp, sampleRateHelp, bufferSizeHelp, midiInputsHelp,
                                         visualisationsHelp, noiseGateHelp, tuningHelp}));
}

//==============================================================================
namespace
{
/** The running main screen on the test device, with a pedalboard on the MIDI input and a user patch loaded. */
struct LearnRoad : korvane::test::DevicePageTest
{
    void SetUp() override
    {
        DevicePageTest::SetUp();
        midi->inputs.add ({"Pedalboard", "pedal-1"});
        auto& audio = makeAudioSystem();
        ASSERT_EQ (korvane::test::openFakeDevice (audio.getDeviceManager(), 44100.0, 256), juce::String());
        ASSERT_EQ (audio.openMidiInput (0), juce::String());
        ASSERT_TRUE (controller->createPatchFile ("Learn Road", false));
        ASSERT_TRUE (controller->loadPatch ("Learn Road"));

        controller->setEulaAccepted();
        mainScreen = std::make_unique<MainComponent> (*controller, ModeList{{3, "Settings"}, {9, "Plugins"}},
                                                      korvane::test::makeTestServices (true));
        mainScreen->setSize (960, 657);
    }

    void TearDown() override
    {
        mainScreen.reset();
        runPendingMessages();
        DevicePageTest::TearDown();
    }

    AdvancedControlComponent& page() { return *dynamic_cast<AdvancedControlComponent*> (mainScreen->getPage()); }

    /** The learn overlay's button of the pitch bend range, the overlay opened from the strip when it is not up. */
    MIDILearnButton& rangeButton()
    {
        if (page().getMidiLearnOverlay() == nullptr)
        {
            requireControl<ProjectManagerComponent> (page(), "projectManager").getLearnButton().triggerClick();
            runPendingMessages();
        }
        if (auto* button = korvane::test::learnBadge (*page().getMidiLearnOverlay(), pitchBendRangeKey))
            return *button;
        throw std::logic_error ("no pitch bend range button");
    }

    /** A controller message from the pedalboard, then the main screen's tick that takes it. */
    void pedal (int value)
    {
        midi->playIntoInputs (juce::MidiMessage::controllerEvent (1, 20, value));
        waitForTick();
    }

    /** Runs the message loop until the main screen's timer has ticked once after the call (the tick takes
        the MIDI input's controllers and a pending patch), then the messages that tick posted. */
    void waitForTick()
    {
        const auto start = juce::Time::getMillisecondCounterHiRes();
        ASSERT_TRUE (runMessageLoopUntil (
            [&]
            {
                // Read the clock first: the tick's time found from it is never later than the real one.
                const auto now = juce::Time::getMillisecondCounterHiRes();
                return now - controller->getMillisecondsSinceTick() > start;
            },
            10000));
        ASSERT_TRUE (runPendingMessages());
    }

    /** The controller stored for the pitch bend range in the saved patch file, or -1. */
    int savedController() const
    {
        const auto file = controller->getUserDirectory (UserFolderChildren::patches).getChildFile ("Learn Road.opatch");
        const auto xml = juce::parseXML (file);
        if (xml == nullptr)
            return -2;
        const auto learn = juce::ValueTree::fromXml (*xml).getChildWithName ("midilearn");
        const auto entry = learn.getChildWithName ("pitch-bend-range-cc");
        return entry.isValid() ? (int) entry.getProperty ("value") : -1;
    }

    double shownRange()
    {
        return requireControl<KVSlider> (requireControl<MIDIPitchComponent> (page(), "pitch"), "pitchBendRange")
            .slider->getValue();
    }

    std::unique_ptr<MainComponent> mainScreen;
};
} // namespace

TEST_F (LearnRoad, APedalLearnedOnThePageMovesItsControlAndStaysWithThePatch)
{
    // Arm "Pitch Bend Range" and move the pedal: the button shows the pedal's controller.
    rangeButton().triggerClick();
    runPendingMessages();
    ASSERT_EQ (controller->getArmedMidiLearnKey(), pitchBendRangeKey);
    pedal (64);
    EXPECT_EQ (rangeButton().getCaption(), "CC #20");
    EXPECT_EQ (controller->getArmedMidiLearnKey(), noParameter);

    // Pedal fully down: the widest range, in the section and in the saved patch.
    pedal (127);
    EXPECT_EQ (controller->getPitchBendRange(), 12);
    EXPECT_EQ (shownRange(), 12.0);
    ASSERT_TRUE (controller->savePatch());
    EXPECT_EQ (savedController(), 20);

    // After a reload the pedal still moves it.
    ASSERT_TRUE (controller->loadPatch ("Learn Road"));
    waitForTick();
    EXPECT_EQ (controller->getLearnedController (pitchBendRangeKey), 20);
    pedal (0);
    EXPECT_EQ (controller->getPitchBendRange(), 1);
    EXPECT_EQ (shownRange(), 1.0);

    // Backspace on the armed button forgets the pedal, and so does the patch once saved and reloaded.
    rangeButton().triggerClick();
    runPendingMessages();
    ASSERT_EQ (controller->getArmedMidiLearnKey(), pitchBendRangeKey);
    EXPECT_TRUE (page().getMidiLearnOverlay()->keyPressed (juce::KeyPress (juce::KeyPress::backspaceKey)));
    EXPECT_EQ (rangeButton().getCaption(), "Not Assigned");
    ASSERT_TRUE (controller->savePatch());
    EXPECT_EQ (savedController(), -1);
    ASSERT_TRUE (controller->loadPatch ("Learn Road"));
    waitForTick();
    EXPECT_EQ (controller->getLearnedController (pitchBendRangeKey), -1);
    pedal (127);
    EXPECT_EQ (controller->getPitchBendRange(), 1);
}
