/*
 * Tests for a page section that edits pitch settings, for the arithmetic that turns a normalised
 * value into a list index, and for the wording of the not-available notice. The section tests
 * build the section on the fixture's controller, drive it from one side and read the other: clicks
 * and list choices must reach the controller, while learned values and a parameter reload must
 * move the controls. Clicks and slider stores travel through the message queue, so a test runs
 * messages before it reads their result; a list choice is stored within the call.
 */
#include "pages/sections/BetaNotice.h"
#include "pages/sections/ListIndex.h"
#include "pages/sections/MIDIPitchComponent.h"
#include "support/pages/SectionFixture.h"
#include "support/ui/ComponentTesting.h"
#include "ui/help/HelpRegistry.h"
#include "ui/widgets/KVSlider.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
using korvane::test::SectionTest;

class MIDIPitchComponentTest : public SectionTest
{
protected:
    // Hides the base template so that tests get one fixed size; the pixel values in the layout
    // test hold for this width of 320. The host stays null except where a test needs a main
    // component to show a card on.
    std::unique_ptr<MIDIPitchComponent> makeSection (MainComponent* host = nullptr)
    {
        return SectionTest::makeSection<MIDIPitchComponent> (320, 160, host);
    }
};

// Covers the values that would leave the list: anything beyond 0..1 stops at the first or last
// entry, an empty list gives -1 (no selection) and NaN gives 0.
TEST (ListIndex, StaysInsideTheList)
{
    struct Case
    {
        int numItems;
        float normalised;
        int index;
    };
    // 3 items: 0.5 picks 1; 0.25 gives 0.5, which goes to the even 0; 0.75 gives 1.5, which goes to 2.
    const Case cases[] = {{3, 0.5f, 1},
                          {3, 0.25f, 0},
                          {3, 0.75f, 2},
                          {3, 1.0f, 2},
                          {3, 1.7f, 2},
                          {3, -0.3f, 0},
                          {5, 0.625f, 2},
                          {5, 0.875f, 4},
                          {1, 0.9f, 0},
                          {0, 0.5f, -1},
                          {3, std::numeric_limits<float>::quiet_NaN(), 0}};
    // The value is scaled by numItems - 1 and a tie goes to the even index. With 5 items 0.625
    // gives 2.5 and picks 2, while 0.875 gives 3.5 and picks 4, so a change to rounding half up
    // would break the first of these and leave the second passing.
    for (const auto& c : cases)
        EXPECT_EQ (ListIndex::fromNormalised (c.numItems, c.normalised), c.index) << c.numItems << " " << c.normalised;

    // The same limits for a caller that already has an index: in a list of 3, 7 becomes 2 and -4
    // becomes 0, and an empty list again gives -1.
    EXPECT_EQ (ListIndex::clamped (3, 7), 2);
    EXPECT_EQ (ListIndex::clamped (3, -4), 0);
    EXPECT_EQ (ListIndex::clamped (0, 1), -1);
}

// Rows are 21 high and start every 26 px from y 26, so pitch bends, range, shift, octaves and
// sustain sit at 26, 52, 78, 104 and 130. A new row or a changed gap moves each one below it.
TEST_F (MIDIPitchComponentTest, RowsAndOctaveButtonsFollowTheGrid)
{
    auto section = makeSection();
    // W 320: labels 140 wide, the control column at x 145, 165 wide; its halves 80 wide at 145 and 230.
    EXPECT_EQ (requireControl<juce::TextButton> (*section, "pitchBendsOff").getBounds(),
               juce::Rectangle<int> (145, 26, 80, 21));
    // The two halves share the column with a 5 px gap: (165 - 5) / 2 = 80, and 145 + 80 + 5 = 230.
    EXPECT_EQ (requireControl<juce::TextButton> (*section, "pitchBendsOn").getBounds(),
               juce::Rectangle<int> (230, 26, 80, 21));
    EXPECT_EQ (requireControl<KVSlider> (*section, "pitchBendRange").getBounds(),
               juce::Rectangle<int> (145, 52, 165, 21));
    EXPECT_EQ (requireControl<KVSlider> (*section, "pitchShift").getBounds(), juce::Rectangle<int> (145, 78, 165, 21));
    EXPECT_EQ (requireControl<juce::Label> (*section, "octaveTitle").getY(), 104);
    // The sustain row's title takes 0.36 of the inner width (112), so "Defined by instrument" shows whole.
    EXPECT_EQ (requireControl<KVList> (*section, "sustain").getBounds(), juce::Rectangle<int> (117, 130, 193, 21));
    EXPECT_EQ (requireControl<juce::Label> (*section, "sustainTitle").getWidth(), 112);

    // (165 - 20) / 5 = 29 wide, each 5 px right of the one before.
    for (int k = 0; k < MIDIPitchComponent::numOctaveButtons; ++k)
        EXPECT_EQ (requireControl<juce::TextButton> (*section, "octave" + juce::String (k)).getBounds(),
                   juce::Rectangle<int> (145 + 34 * k, 104, 29, 21))
            << k;

    // A width whose column is not a multiple of five truncates the buttons.
    section->setSize (300, 160); // column 155 wide: (155 - 20) / 5 = 27
    // Each button starts 27 + 5 = 32 px after the one before, so the fifth starts at 135 + 128 =
    // 263 and ends at 290, the right edge of the 155 px column.
    EXPECT_EQ (requireControl<juce::TextButton> (*section, "octave4").getBounds(),
               juce::Rectangle<int> (135 + 4 * 32, 104, 27, 21));

    // Building the section has registered its help. Only the y is compared, so the target may be
    // any control that starts on the shift slider's row.
    const auto* help = HelpRegistry::getInstance().find (pitchShiftHelp);
    ASSERT_NE (help, nullptr);
    EXPECT_EQ (help->target.getComponent()->getY(), requireControl<KVSlider> (*section, "pitchShift").getY());
}

// Button k stands for k - 2 octaves of 12 semitones: k = 0 stores -24, k = 2 stores 0 and k = 4
// stores 24. The slider and the tooltip must agree with the stored value.
TEST_F (MIDIPitchComponentTest, OctaveButtonsStoreWholeOctavesOfShift)
{
    auto section = makeSection();
    for (int k = 0; k < MIDIPitchComponent::numOctaveButtons; ++k)
    {
        // triggerClick only posts the click, so nothing has changed when it returns.
        requireControl<juce::TextButton> (*section, "octave" + juce::String (k)).triggerClick();
        // Runs messages until the store has happened, for 5 seconds at most. The value is checked
        // again below, so a timeout also reports which number was found.
        EXPECT_TRUE (runMessageLoopUntil ([&] { return controller->getPitchShift() == 12 * k - 24; }, 5000)) << k;
        EXPECT_EQ (requireControl<KVSlider> (*section, "pitchShift").slider->getValue(), 12 * k - 24) << k;
        EXPECT_EQ (controller->getPitchShift(), 12 * k - 24) << k;
        EXPECT_EQ (requireControl<juce::TextButton> (*section, "octave" + juce::String (k)).getTooltip(),
                   "Shift " + juce::String (k - 2) + " octaves");
    }
}

// Feeds normalised values straight to the section's attachments, as if a learned controller had
// moved, and checks the parameter that results from the control moving.
TEST_F (MIDIPitchComponentTest, LearnedValuesMoveTheControlsThatStoreThem)
{
    auto section = makeSection();
    struct Case
    {
        int key;
        float x;
        int stored; ///< the parameter afterwards
    };
    // The sliders map 0..1 linearly on their range: bend range 1 + 11x, so 5/11 gives 6, and shift
    // -24 + 48x, so 0.75 gives 12. The sustain list has three entries and uses 2x, so 0.25 gives
    // 0.5, which goes to the even 0; 1.5 and -1 stop at the ends.
    const Case cases[] = {
        {pitchBendRangeKey, 0.0f, 1}, {pitchBendRangeKey, 1.0f, 12}, {pitchBendRangeKey, 5.0f / 11.0f, 6},
        {pitchShiftKey, 0.0f, -24},   {pitchShiftKey, 0.5f, 0},      {pitchShiftKey, 1.0f, 24},
        {pitchShiftKey, 0.75f, 12},   {sustainKey, 0.5f, 1},         {sustainKey, 0.25f, 0},
        {sustainKey, 1.0f, 2},        {sustainKey, 1.5f, 2},         {sustainKey, -1.0f, 0},
    };
    // The cases share one section and run in order, so each starts from the value the one before
    // it left. The last one leaves the sustain list at index 0, which the check after the loop
    // relies on.
    for (const auto& c : cases)
    {
        section->getAttachments()->controlValueApplied (c.key, c.x);
        runPendingMessages(); // the sliders store what they show asynchronously
        EXPECT_EQ (controller->getParameterInt (c.key), c.stored) << c.key << " " << c.x;
    }
    EXPECT_EQ (requireControl<KVList> (*section, "sustain").comboBox->getSelectedItemIndex(), 0);

    // Key 6 only shows the state; the range is usable exactly while bends are on.
    section->getAttachments()->controlValueApplied (pitchBendsKey, 1.0f);
    EXPECT_TRUE (requireControl<juce::TextButton> (*section, "pitchBendsOn").getToggleState());
    EXPECT_TRUE (requireControl<KVSlider> (*section, "pitchBendRange").isEnabled());
    section->getAttachments()->controlValueApplied (pitchBendsKey, 0.0f);
    EXPECT_TRUE (requireControl<juce::TextButton> (*section, "pitchBendsOff").getToggleState());
    EXPECT_FALSE (requireControl<KVSlider> (*section, "pitchBendRange").isEnabled());
    EXPECT_EQ (controller->getPitchBendsEnabled(), 0);
}

// The section exists before the values are set, so what it shows must come from an update and not
// from its constructor.
TEST_F (MIDIPitchComponentTest, RefreshShowsThePatchWithTheSustainIndexInsideTheList)
{
    auto section = makeSection();
    controller->setPitchBendsEnabled (1);
    controller->setPitchBendRange (7);
    controller->setPitchShift (-5);
    controller->setSustainMode (2);
    // Tells the listeners that the parameters changed as a whole, as after a patch load; the
    // section then reads its values again.
    controller->getParameters().notifyReloaded();
    EXPECT_TRUE (requireControl<juce::TextButton> (*section, "pitchBendsOn").getToggleState());
    EXPECT_TRUE (requireControl<KVSlider> (*section, "pitchBendRange").isEnabled());
    EXPECT_EQ (requireControl<KVSlider> (*section, "pitchBendRange").slider->getValue(), 7);
    EXPECT_EQ (requireControl<KVSlider> (*section, "pitchShift").slider->getValue(), -5);
    // A KVList has two faces, a combo box and a selector, and each holds its own selection. Both
    // are checked, since one could be updated without the other.
    EXPECT_EQ (requireControl<KVList> (*section, "sustain").comboBox->getSelectedItemIndex(), 2);
    EXPECT_EQ (requireControl<KVList> (*section, "sustain").selector->getSelectedIndex(), 2);

    // A patch file may hold any number: both faces show the nearest mode there is, never nothing.
    for (int stored : {3, 9, -2})
    {
        controller->setSustainMode (stored);
        controller->getParameters().notifyReloaded();
        const int expected = stored < 0 ? 0 : 2;
        EXPECT_EQ (requireControl<KVList> (*section, "sustain").comboBox->getSelectedItemIndex(), expected) << stored;
        EXPECT_EQ (requireControl<KVList> (*section, "sustain").selector->getSelectedIndex(), expected) << stored;
    }
}

// Bends cannot be switched on with the button, as the last test shows, but a learned controller
// can do it. The Off button must still work then, or the user could not get back.
TEST_F (MIDIPitchComponentTest, DisabledSwitchesOffBendsALearnedControllerSwitchedOn)
{
    auto section = makeSection();
    // This goes through the controller, unlike the attachment calls above, so the parameter itself
    // becomes 1 and the section is told of it.
    controller->applyControlValue (pitchBendsKey, 1.0f, 20);
    EXPECT_TRUE (requireControl<juce::TextButton> (*section, "pitchBendsOn").getToggleState());

    requireControl<juce::TextButton> (*section, "pitchBendsOff").triggerClick();
    // The wait watches only the parameter; the button and the slider must have followed by the
    // time it returns.
    EXPECT_TRUE (runMessageLoopUntil ([&] { return controller->getPitchBendsEnabled() == 0; }, 5000));
    EXPECT_EQ (controller->getPitchBendsEnabled(), 0);
    EXPECT_TRUE (requireControl<juce::TextButton> (*section, "pitchBendsOff").getToggleState());
    EXPECT_FALSE (requireControl<KVSlider> (*section, "pitchBendRange").isEnabled());
}

TEST_F (MIDIPitchComponentTest, SustainListStoresTheChosenIndex)
{
    auto section = makeSection();
    const juce::StringArray expected{"Defined by instrument", "Stack (with CC64)",
                                     "Hold and Switch to Guitar Amp (with CC64)"};
    ASSERT_EQ (requireControl<KVList> (*section, "sustain").comboBox->getNumItems(), expected.size());
    for (int i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ (requireControl<KVList> (*section, "sustain").comboBox->getItemText (i), expected[i]);
        // Item ids are the index plus one, because a JUCE combo box uses id 0 for no selection.
        EXPECT_EQ (requireControl<KVList> (*section, "sustain").comboBox->getItemId (i), i + 1);
    }
    // The test runs no messages before it reads the mode, so the store has to happen inside this
    // call.
    requireControl<KVList> (*section, "sustain").setSelectedIndex (2, true);
    EXPECT_EQ (controller->getSustainMode(), 2);
}

// The comparison is exact, including the mixed line ends: the first line closes with \r\n and the
// second with \n.
TEST_F (MIDIPitchComponentTest, NotAvailableTextNamesTheVersionAndTheServer)
{
    EXPECT_EQ (BetaNotice::getText (*controller, BetaNotice::laterVersionLine),
               "This feature has not been implemented in the current version (Korvane 2.0.4).\r\n"
               "It is available in version 1.0 and will also be in upcoming updates.\n"
               "Please check www.brevanta.example for the latest news on updates.");

    setProductIdentity (guitarEdition, "2.0.4", true, "Standalone", "");
    controller->getSettings()->setValue ("serveraddress", "http://127.0.0.1:8123");
    // With the new identity the version gains the word BETA, and the server comes from the setting
    // with its scheme and port removed. The middle line depends on the constant passed in.
    EXPECT_EQ (BetaNotice::getText (*controller, BetaNotice::laterBetaLine),
               "This feature has not been implemented in the current version (Korvane 2.0.4 BETA).\r\n"
               "It is available in BETA5 and onwards.\n"
               "Please check 127.0.0.1 for the latest news on updates.");
}

TEST_F (MIDIPitchComponentTest, HeaderHelpListsItsThreePages)
{
    auto section = makeSection();
    // Empties the list of shown requests, so the count below comes from this one click.
    HelpRegistry::getInstance().reset();
    section->headerButtonClicked();
    // One click makes one request that holds the three pages in reading order, not three requests.
    // The assert protects the index access that follows.
    ASSERT_EQ (HelpRegistry::getInstance().getShownRequests().size(), 1u);
    EXPECT_EQ (HelpRegistry::getInstance().getShownRequests()[0],
               (std::vector<HelpPageId>{pitchBendHelp, pitchShiftHelp, sustainPedalHelp}));
}

// Clicking On must leave the section as it was: the parameter stays 0, the toggle goes back to Off
// and the range stays disabled. Only the card tells the user that something happened.
TEST_F (MIDIPitchComponentTest, EnabledShowsTheNotAvailableCardAndChangesNothing)
{
    auto& host = makeMain();
    // The card is put up on the main component, so this test has to pass a host.
    auto section = makeSection (&host);
    requireControl<juce::TextButton> (*section, "pitchBendsOn").triggerClick();
    ASSERT_TRUE (runMessageLoopUntil ([&] { return host.getMessageCard() != nullptr; }, 5000));

    auto* card = host.getMessageCard();
    ASSERT_NE (card, nullptr);
    EXPECT_EQ (requireControl<juce::Label> (*card, "cardTitle").getText(), BetaNotice::title);
    EXPECT_EQ (controller->getPitchBendsEnabled(), 0);
    EXPECT_TRUE (requireControl<juce::TextButton> (*section, "pitchBendsOff").getToggleState());
    EXPECT_FALSE (requireControl<juce::TextButton> (*section, "pitchBendsOn").getToggleState());
    EXPECT_FALSE (requireControl<KVSlider> (*section, "pitchBendRange").isEnabled());
}
} // namespace
