/*
 * Drives the recognition settings through their real controls and compares the gate slider, tuning
 * list and voice buttons with what the controller holds. Values arrive by three routes: a control
 * that is moved, a learned value passed to the attachments or the controller, and a patch change
 * followed by notifyReloaded(). The edition decides which rows exist, so useEdition() runs before
 * the section is made. The tuning list only displays: a choice made in it is undone, and a host
 * component then shows a card.
 */
#include "engine/core/CadenzorEngine.h"
#include "engine/player/CadenzorPlayer.h"
#include "pages/sections/BetaNotice.h"
#include "pages/sections/RecognitionComponent2.h"
#include "support/TestSignals.h"
#include "support/pages/SectionFixture.h"
#include "support/ui/ComponentTesting.h"
#include "ui/help/HelpRegistry.h"
#include "ui/widgets/KVMeterSlider.h"

#include <gtest/gtest.h>

namespace
{
using korvane::test::SectionTest;
using korvane::test::TestSignals;

class RecognitionComponent2Test : public SectionTest
{
protected:
    // The bounds expected below hold for this size of 320 by 110; only the message card test
    // passes a host.
    std::unique_ptr<RecognitionComponent2> makeSection (MainComponent* host = nullptr)
    {
        return SectionTest::makeSection<RecognitionComponent2> (320, 110, host);
    }

    // -1 still means that nothing is selected, agreed on by both faces, so it cannot be confused
    // with a mismatch.
    static int selectedIndex (KVList& list)
    {
        // Both faces must agree; a disagreement reads as -2.
        const int index = list.comboBox->getSelectedItemIndex();
        return index == list.selector->getSelectedIndex() ? index : -2;
    }
};

TEST_F (RecognitionComponent2Test, RowsOfTheGuitarEdition)
{
    auto section = makeSection();
    ASSERT_NE (findControl<KVList> (*section, "tuning"), nullptr);
    // Rows are 21 high and start 26 apart, at 26, 52 and 78; the control column runs from 145 to
    // 145 + 165 = 310.
    EXPECT_EQ (requireControl<KVMeterSlider> (*section, "noiseGate").getBounds(),
               juce::Rectangle<int> (145, 26, 165, 21));
    EXPECT_EQ (findControl<KVList> (*section, "tuning")->getBounds(), juce::Rectangle<int> (145, 52, 165, 21));
    // The pair shares the whole control column, a pixel apart, so "Monophonic" keeps room at its ends.
    EXPECT_EQ (requireControl<juce::TextButton> (*section, "polyphonic").getBounds(),
               juce::Rectangle<int> (145, 78, 82, 21));
    // 145 + 82 = 227, plus the one pixel gap gives 228, and 228 + 82 ends on the column's edge at
    // 310.
    EXPECT_EQ (requireControl<juce::TextButton> (*section, "monophonic").getBounds(),
               juce::Rectangle<int> (228, 78, 82, 21));
    EXPECT_EQ (requireControl<juce::ImageComponent> (*section, "gateWarning").getBounds(),
               juce::Rectangle<int> (115, 26, 20, 20));

    auto& tuning = *findControl<KVList> (*section, "tuning")->comboBox;
    ASSERT_EQ (tuning.getNumItems(), 3);
    EXPECT_EQ (tuning.getItemText (0), "Standard tuning");
    // The item id is the tuning number kept in the patch, so index 0 is 40 and the ids fall as the
    // index rises.
    EXPECT_EQ (tuning.getItemId (0), 40);
    EXPECT_EQ (tuning.getItemId (1), 39);
    EXPECT_EQ (tuning.getItemId (2), 38);

    // The registry is a single shared instance; clearing it first makes back() the request raised
    // by this click.
    HelpRegistry::getInstance().reset();
    section->headerButtonClicked();
    EXPECT_EQ (HelpRegistry::getInstance().getShownRequests().back(), (std::vector<int>{18, 20, 24}));
}

TEST_F (RecognitionComponent2Test, BassEditionHasNoTuningRowAndNoPolyphony)
{
    useEdition (bassEdition);
    // Set before the section is built, to see how it first shows a patch that asks for 6 voices.
    controller->setPolyphony (6);
    auto section = makeSection();
    EXPECT_EQ (findControl<KVList> (*section, "tuning"), nullptr);
    EXPECT_EQ (requireControl<juce::TextButton> (*section, "polyphonic").getBounds(),
               juce::Rectangle<int> (145, 52, 82, 21));
    EXPECT_FALSE (requireControl<juce::TextButton> (*section, "polyphonic").isEnabled());
    EXPECT_TRUE (requireControl<juce::TextButton> (*section, "polyphonic")
                     .getTooltip()
                     .startsWith ("This early version is monophonic only."));
    EXPECT_TRUE (requireControl<juce::TextButton> (*section, "monophonic").getToggleState())
        << "a polyphonic patch shows Monophonic here";

    HelpRegistry::getInstance().reset();
    section->headerButtonClicked();
    EXPECT_EQ (HelpRegistry::getInstance().getShownRequests().back(), (std::vector<int>{18, 24}));
    // The Settings page's tour still explains the tuning, which the section's own tour leaves out.
    EXPECT_EQ (section->getHelpPageIds(), (std::vector<int>{noiseGateHelp, tuningHelp, recognitionTypeHelp}));

    // Learned values: key 2 has nothing to move, key 1 cannot pick the disabled button.
    const int tuning = controller->getTuning();
    // In the guitar edition 0.0 picks tuning 38; here it must leave the value as it was.
    section->getAttachments()->controlValueApplied (tuningKey, 0.0f);
    EXPECT_EQ (controller->getTuning(), tuning);
    // 0.9 is in the upper half and would mean 6 voices; monophonic is shown and 1 is stored
    // instead.
    section->getAttachments()->controlValueApplied (polyphonyKey, 0.9f);
    EXPECT_TRUE (requireControl<juce::TextButton> (*section, "monophonic").getToggleState());
    EXPECT_EQ (controller->getPolyphony(), 1);
}

TEST_F (RecognitionComponent2Test, WarningShowsOnlyAboveHalfTheGate)
{
    auto section = makeSection();
    struct Case
    {
        double sliderValue;
        bool warns;
    };
    // The limit itself does not warn: 50 is 0.5 and stays quiet, 51 is 0.51 and warns. The
    // expected answer changes from case to case, so a warning that never updated would fail.
    for (const auto& c : {Case{50, false}, Case{51, true}, Case{0, false}, Case{100, true}})
    {
        requireControl<KVMeterSlider> (*section, "noiseGate")
            .slider->setValue (c.sliderValue, juce::sendNotificationSync);
        EXPECT_FLOAT_EQ (controller->getNoiseGate(), (float) c.sliderValue / 100.0f);
        EXPECT_EQ (requireControl<juce::ImageComponent> (*section, "gateWarning").isVisible(), c.warns)
            << c.sliderValue;
    }

    // The same limit reached without the slider being moved by hand: the reload notice has to
    // update the warning.
    controller->setNoiseGate (0.5f);
    controller->getParameters().notifyReloaded();
    EXPECT_FALSE (requireControl<juce::ImageComponent> (*section, "gateWarning").isVisible());
    controller->setNoiseGate (0.51f);
    controller->getParameters().notifyReloaded();
    EXPECT_TRUE (requireControl<juce::ImageComponent> (*section, "gateWarning").isVisible());
}

TEST_F (RecognitionComponent2Test, LearnedValuesMoveTheControlsThatStoreThem)
{
    auto section = makeSection();
    section->getAttachments()->controlValueApplied (noiseGateKey, 0.7f);
    EXPECT_FLOAT_EQ (controller->getNoiseGate(), 0.7f);
    EXPECT_TRUE (requireControl<juce::ImageComponent> (*section, "gateWarning").isVisible());

    struct Case
    {
        float x;
        int polyphony;
    };
    // 0.5 belongs to the upper half: from there up the patch gets 6 voices, below it 1. The cases
    // alternate, so each one after the first has to switch the pair.
    for (const auto& c : {Case{0.5f, 6}, Case{0.49f, 1}, Case{1.0f, 6}, Case{0.0f, 1}})
    {
        section->getAttachments()->controlValueApplied (polyphonyKey, c.x);
        EXPECT_EQ (controller->getPolyphony(), c.polyphony) << c.x;
        EXPECT_EQ (requireControl<juce::TextButton> (*section, "polyphonic").getToggleState(), c.polyphony == 6) << c.x;
        EXPECT_EQ (requireControl<juce::TextButton> (*section, "monophonic").getToggleState(), c.polyphony == 1) << c.x;
    }
}

TEST_F (RecognitionComponent2Test, TheTuningListAlwaysShowsThePatchTuning)
{
    auto section = makeSection();
    auto& list = *findControl<KVList> (*section, "tuning");
    EXPECT_EQ (selectedIndex (list), 0);

    // A learned controller sets the tuning through the controller; the list follows it.
    struct Case
    {
        float x;
        int tuning;
        int index;
    };
    // Three tunings share the range 0 to 1: 38 + 0.5 * 2 = 39. The list runs the other way, so its
    // index is 40 minus the tuning.
    for (const auto& c : {Case{0.0f, 38, 2}, Case{0.5f, 39, 1}, Case{1.0f, 40, 0}})
    {
        controller->applyControlValue (tuningKey, c.x, 21);
        EXPECT_EQ (controller->getTuning(), c.tuning) << c.x;
        EXPECT_EQ (selectedIndex (list), c.index) << c.x;
    }

    // Choosing in the list changes nothing and returns to the patch's tuning.
    controller->setTuning (38);
    controller->getParameters().notifyReloaded();
    list.setSelectedIndex (0, true);
    EXPECT_EQ (controller->getTuning(), 38);
    EXPECT_EQ (selectedIndex (list), 2);

    // A tuning the list does not have shows as no entry in either face.
    controller->setTuning (36);
    controller->getParameters().notifyReloaded();
    EXPECT_EQ (selectedIndex (list), -1);
}

TEST_F (RecognitionComponent2Test, MeterReadsTheDetectionLevelEveryTenthOfASecond)
{
    auto section = makeSection();
    auto& meter = requireControl<KVMeterSlider> (*section, "noiseGate");
    // A level set by hand, so that the fall to 0 shows a tick has read the input.
    meter.setLevel (0.8f);
    EXPECT_TRUE (runMessageLoopUntil ([&] { return meter.getLevel() == 0.0f; }, 2000)) << "no input: the meter reads 0";

    // The open A string played through the first player's recogniser shows on the meter at the next tick.
    controller->startRecognition();
    auto* player = controller->getPlayer();
    constexpr int rate = 44100, blockSize = 256;
    controller->getEngine()->prepare (rate, blockSize);
    ASSERT_NE (player->getRecogniser(), nullptr);
    auto signal = TestSignals::silence (rate / 10);
    TestSignals::append (signal, TestSignals::chord ({45}, rate, rate / 2, 0.6f));
    juce::AudioSampleBuffer in (2, blockSize), out (2, blockSize);
    // Plays whole blocks only: 1000 samples would give starts 0, 256 and 512 and leave the last
    // 232 out.
    for (size_t start = 0; start + blockSize <= signal.size(); start += blockSize)
    {
        for (int channel : {0, 1})
            in.copyFrom (channel, 0, signal.data() + start, blockSize);
        juce::MidiBuffer midi, midiOut;
        // The third argument is the block's start in milliseconds: 256 * 1000 / 44100 gives 5, the
        // fraction dropped.
        player->processBlock (in, out, (int) (start * 1000 / rate), rate, midi, &midiOut, nullptr);
    }
    const float level = player->getInputLevel();
    // The meter already reads 0, so the level has to be clearly above 0 for the next wait to prove
    // anything.
    ASSERT_GT (level, 0.02f);
    EXPECT_TRUE (runMessageLoopUntil ([&] { return meter.getLevel() == juce::jmin (1.0f, level); }, 2000));
}

TEST_F (RecognitionComponent2Test, ChoosingATuningShowsTheNotAvailableCardAndKeepsThePatchTuning)
{
    // The card is shown on the host, so the host has to exist before the section that is given it.
    auto& host = makeMain();
    auto section = makeSection (&host);
    controller->setTuning (38);
    controller->getParameters().notifyReloaded();
    auto& list = *findControl<KVList> (*section, "tuning");

    list.setSelectedIndex (0, true);
    auto* card = host.getMessageCard();
    ASSERT_NE (card, nullptr);
    EXPECT_EQ (requireControl<juce::Label> (*card, "cardTitle").getText(), BetaNotice::title);
    EXPECT_EQ (controller->getTuning(), 38);
    EXPECT_EQ (selectedIndex (list), 2) << "back to the patch's Drop D, not to Standard";
}
} // namespace
