#include "app/controller/PatchParameters.h"
#include "support/pages/LearnBadges.h"
#include "support/pages/LearnHostPage.h"

#include "support/ui/ComponentTesting.h"
#include "ui/help/HelpComponent.h"
#include "ui/help/HelpRegistry.h"

#include <gtest/gtest.h>

namespace
{
using korvane::test::AdvancedPageTest;

class MidiLearnTest : public AdvancedPageTest
{
protected:
    void SetUp() override
    {
        page = &makePage();
        page->projects->getLearnButton().triggerClick();
        runPendingMessages();
        ASSERT_NE (page->overlay, nullptr);
    }

    MIDILearnButton& buttonFor (int key)
    {
        if (auto* button = korvane::test::learnBadge (*page->overlay, key))
            return *button;
        ADD_FAILURE() << "no button for " << key;
        return *findControls<MIDILearnButton> (*page->overlay)[0];
    }

    static void click (juce::Button& button)
    {
        button.triggerClick();
        runPendingMessages();
    }

    korvane::test::LearnHostPage* page = nullptr;
};
} // namespace

TEST_F (MidiLearnTest, ButtonsCoverTheirControlsInTheTablesOrder)
{
    auto& overlay = *page->overlay;
    ASSERT_EQ (findControls<MIDILearnButton> (overlay).size(), 4u);
    std::vector<int> keys;
    for (auto* button : findControls<MIDILearnButton> (overlay))
        keys.push_back (button->getParameterKey());
    // The table's order, not the targets'.
    EXPECT_EQ (keys, std::vector<int> ({noiseGateKey, polyphonyKey, velocityToneKey, velocityGainKey}));
    std::vector<int> learnable;
    for (const auto* row : PatchParameterTable::getLearnOrder())
        learnable.push_back (row->key);
    EXPECT_EQ (learnable, std::vector<int> ({noiseGateKey, polyphonyKey, velocityToneKey, velocityGainKey,
                                             velocityCurveKey, pitchBendsKey, pitchBendRangeKey, pitchShiftKey,
                                             instrumentGainKey, effectGainKey, masterWetKey}));

    EXPECT_EQ (buttonFor (0).getBounds(), page->noiseGate.getBounds().expanded (1));
    // The polyphony button spans both of its buttons, and follows the first when it moves.
    EXPECT_EQ (buttonFor (1).getBounds(), juce::Rectangle<int> (9, 89, 132, 24));
    page->polyphonic.setTopLeftPosition (20, 100);
    EXPECT_EQ (buttonFor (1).getPosition(), juce::Point<int> (19, 99));

    // The close toggle lies exactly over the project strip's "MIDI Learn" button.
    auto& learn = page->projects->getLearnButton();
    EXPECT_EQ (requireControl<juce::TextButton> (overlay, "closeLearn").getScreenBounds(), learn.getScreenBounds());
    EXPECT_EQ (requireControl<juce::TextButton> (overlay, "closeLearn").getButtonText(), "MIDI Learn");
    EXPECT_TRUE (requireControl<juce::TextButton> (overlay, "closeLearn").getToggleState());
}

TEST_F (MidiLearnTest, ArmingLearningAndClearing)
{
    // Controller 7 is assigned to velocity gain beforehand.
    controller->armMidiLearn (3);
    controller->handleIncomingController (7, 64);
    page->overlay->repaint();
    EXPECT_EQ (buttonFor (3).getCaption(), "CC #7");
    EXPECT_EQ (buttonFor (0).getCaption(), "Not Assigned");

    click (buttonFor (0));
    EXPECT_EQ (buttonFor (0).getCaption(), "Waiting for CC..");
    EXPECT_EQ (controller->getArmedMidiLearnKey(), 0);

    // Arming another turns the first off; it keeps what it had.
    click (buttonFor (4));
    EXPECT_FALSE (buttonFor (0).getToggleState());
    EXPECT_EQ (controller->getArmedMidiLearnKey(), 4);

    // The controller assigns controller 7 to the armed parameter: the button shows it and disarms.
    controller->handleIncomingController (7, 100);
    EXPECT_FALSE (buttonFor (4).getToggleState());
    EXPECT_EQ (buttonFor (4).getCaption(), "CC #7");
    EXPECT_EQ (buttonFor (3).getCaption(), "Not Assigned");
    EXPECT_EQ (controller->getArmedMidiLearnKey(), noParameter);

    // Clicking an assigned button arms it; clicking again clears the assignment.
    click (buttonFor (4));
    EXPECT_TRUE (buttonFor (4).getToggleState());
    EXPECT_EQ (controller->getLearnedController (4), 7);
    click (buttonFor (4));
    EXPECT_EQ (controller->getLearnedController (4), -1);
    EXPECT_EQ (controller->getArmedMidiLearnKey(), noParameter);
}

TEST_F (MidiLearnTest, AControllerAtTheParametersValueIsStillShownAsLearned)
{
    // Both at the top: the value changes nothing, the button must still stop waiting and show the controller.
    controller->setVelocityGain (1.0f);
    click (buttonFor (velocityGainKey));
    ASSERT_TRUE (buttonFor (velocityGainKey).getToggleState());
    controller->handleIncomingController (9, 127);

    EXPECT_FALSE (buttonFor (velocityGainKey).getToggleState());
    EXPECT_EQ (buttonFor (velocityGainKey).getCaption(), "CC #9");

    // So the next click arms it again instead of forgetting what it just learned.
    click (buttonFor (velocityGainKey));
    EXPECT_TRUE (buttonFor (velocityGainKey).getToggleState());
    EXPECT_EQ (controller->getLearnedController (velocityGainKey), 9);
}

TEST_F (MidiLearnTest, OpeningClosesTheHelpTourAndItsDimming)
{
    click (requireControl<juce::TextButton> (*page->overlay, "closeLearn"));
    ASSERT_EQ (page->overlay, nullptr);

    juce::ResizableWindow window{"Main", false};
    window.setContentNonOwned (main.get(), true);
    HelpRegistry::getInstance().reset();
    registerHelp (setupHelp, &page->noiseGate);
    showHelpPages (archive.get(), page, "Tour", {setupHelp});
    ASSERT_NE (getCurrentHelpWindow(), nullptr);
    ASSERT_TRUE (getHelpShade() != nullptr || getHighlightPanel (0) != nullptr);

    click (page->projects->getLearnButton());
    ASSERT_NE (page->overlay, nullptr);
    EXPECT_EQ (getCurrentHelpWindow(), nullptr);
    EXPECT_EQ (getHelpShade(), nullptr);
    for (int side = 0; side < 4; ++side)
        EXPECT_EQ (getHighlightPanel (side), nullptr) << side;

    HelpRegistry::getInstance().reset();
    window.clearContentComponent();
}

TEST_F (MidiLearnTest, BackspaceClearsOnlyWhenAButtonIsArmed)
{
    auto& overlay = *page->overlay;
    const juce::KeyPress backspace (juce::KeyPress::backspaceKey);
    EXPECT_FALSE (overlay.keyPressed (backspace));

    controller->armMidiLearn (0);
    controller->handleIncomingController (9, 10);
    click (buttonFor (0));
    EXPECT_FALSE (overlay.keyPressed (juce::KeyPress ('a')));
    EXPECT_TRUE (overlay.keyPressed (backspace));
    EXPECT_FALSE (buttonFor (0).getToggleState());
    EXPECT_EQ (controller->getLearnedController (0), -1);
    EXPECT_EQ (controller->getArmedMidiLearnKey(), noParameter);
    EXPECT_FALSE (overlay.keyPressed (backspace));
}

TEST_F (MidiLearnTest, ClosingWhileArmedDisarmsAndLeavesNoListener)
{
    click (buttonFor (3));
    ASSERT_EQ (controller->getArmedMidiLearnKey(), 3);
    juce::Component::SafePointer<juce::Component> watch (page->overlay.get());

    click (requireControl<juce::TextButton> (*page->overlay, "closeLearn"));
    EXPECT_EQ (watch.getComponent(), nullptr);
    EXPECT_EQ (page->overlay, nullptr);
    EXPECT_EQ (controller->getArmedMidiLearnKey(), noParameter);

    // The controls and the controller go on without the overlay's buttons listening.
    page->noiseGate.setBounds (0, 0, 50, 10);
    controller->armMidiLearn (0);
    controller->handleIncomingController (11, 1);
    EXPECT_EQ (controller->getLearnedController (0), 11);

    // Closing the page with the overlay up deletes the overlay first.
    click (page->projects->getLearnButton());
    ASSERT_NE (page->overlay, nullptr);
    click (buttonFor (0));
    main->setMode (3);
    runPendingMessages();
    EXPECT_EQ (controller->getArmedMidiLearnKey(), noParameter);
}

TEST_F (MidiLearnTest, EscapeClosesTheOverlayUnlessACardIsAboveIt)
{
    click (buttonFor (3));
    ASSERT_EQ (controller->getArmedMidiLearnKey(), 3);
    const juce::KeyPress escape (juce::KeyPress::escapeKey);

    // The card over the overlay is the topmost: Escape answers it and leaves the overlay.
    ASSERT_TRUE (main->showMessage ("Error", "A card", 0, nullptr));
    EXPECT_TRUE (main->keyPressed (escape));
    EXPECT_EQ (main->getMessageCard(), nullptr);
    EXPECT_NE (page->overlay, nullptr);

    // Then the overlay, which the main component hands the key on to.
    EXPECT_TRUE (main->keyPressed (escape));
    runPendingMessages();
    EXPECT_EQ (page->overlay, nullptr);
    EXPECT_EQ (controller->getArmedMidiLearnKey(), noParameter);
}

TEST_F (MidiLearnTest, TheOverlayDarkensThePage)
{
    const auto image = snapshot (*page->overlay);
    const auto pixel = image.getPixelAt (400, 400);
    EXPECT_NEAR (pixel.getAlpha(), 178, 2);
}
