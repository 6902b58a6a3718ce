/*
 * Tests a list that shows one set of items through two faces, a combo box and a selector with
 * arrows, and keeps their selections in step. Actions enter through either face or through the
 * list's own setters, and the tests then compare both faces and count the notifications sent.
 * Which face shows depends on the global currentResolutionMode, which the fixture sets before each
 * test and resets afterwards. Button handlers are called directly, so no mouse events are needed.
 */
#include "support/ui/ComponentTesting.h"
#include "support/ui/TestArchives.h"
#include "ui/widgets/KVList.h"
#include "ui/widgets/ResolutionMode.h"

#include <gtest/gtest.h>

namespace
{
struct ListCounter : KVListListener
{
    int count = 0;
    void listChanged (KVList*) override { ++count; }
};

/** A list of four items ("a", "b", "b", "c" with ids 10..13) over the packed archive. */
class KVListTest : public ::testing::Test
{
protected:
    std::unique_ptr<ResourceArchive> archive = openPackedArchive (10);
    KVList list{archive.get()};
    ListCounter counter;

    void SetUp() override
    {
        // The mode is set before the list gets its bounds because a resize makes the list choose
        // its face from it. Mode 1 gives the combo box.
        currentResolutionMode = 1;
        int id = 10;
        for (auto* text : {"a", "b", "b", "c"})
            list.addItem (text, id++);
        // The counter joins after the items are in, so filling the list can't add to its count.
        list.addListener (&counter);
        list.setBounds (0, 0, 200, 30);
        list.setVisible (true);
    }
    // The mode is global and would otherwise carry over into the next test.
    void TearDown() override { currentResolutionMode = -1; }

    juce::String selectorText() const { return list.selector->label->getText(); }
};
} // namespace

TEST (KVSelectionList, StartsWithNoItemsAndStopsAtBothEnds)
{
    auto archive = openPackedArchive (10);
    KVSelectionList selector (archive.get());
    EXPECT_EQ (selector.label->getText(), "No items");
    struct Counter : KVSelectionListListener
    {
        int count = 0;
        void selectionChanged (KVSelectionList*) override { ++count; }
    } counter;
    selector.addListener (&counter);

    // With no items, neither arrow may move the selection or notify.
    selector.buttonClicked (selector.leftButton.get());
    selector.buttonClicked (selector.rightButton.get());
    EXPECT_EQ (counter.count, 0);

    selector.addItem ("x", 1);
    selector.addItem ("y", 2);
    selector.setSelectedIndex (0, true);
    EXPECT_EQ (counter.count, 1);
    selector.setSelectedIndex (0, true); // already selected: no news
    selector.buttonClicked (selector.leftButton.get());
    EXPECT_EQ (counter.count, 1);
    // The first click moves from 0 to 1. The second finds the end of the list, so the index stays
    // and the count stops at 2.
    selector.buttonClicked (selector.rightButton.get());
    selector.buttonClicked (selector.rightButton.get());
    EXPECT_EQ (selector.getSelectedIndex(), 1);
    EXPECT_EQ (selector.label->getText(), "y");
    EXPECT_EQ (counter.count, 2);

    selector.setSelectedId (99, true);
    EXPECT_EQ (selector.getSelectedIndex(), 1);
    // A cleared selector shows empty text, not the "No items" it starts with.
    selector.clear();
    EXPECT_EQ (selector.label->getText(), "");
    EXPECT_EQ (selector.getSelectedIndex(), -1);
}

TEST (KVSelectionList, ArrowsKeepTheirPictureProportions)
{
    const juce::String arrow =
        R"(<svg xmlns="http://www.w3.org/2000/svg" width="20" height="40"><rect width="20" height="40" fill="#ff0000"/></svg>)";
    const juce::String flat = R"(<svg xmlns="http://www.w3.org/2000/svg" width="20" height="0"></svg>)";
    // The arrow width is the height times the picture's proportions, 30 x 20 / 40 = 15, and the
    // gap is a tenth of the height, 3. The label then starts at 18 and is 200 - 30 - 6 = 164 wide.
    // A picture without height gives arrows of width 0, but the gaps remain.
    for (auto [skin, a, g] : {std::tuple<juce::String, int, int>{arrow, 15, 3}, {flat, 0, 3}})
    {
        auto zip = makeZipArchive ({{"leftarrow_normal.svg", skin}, {"rightarrow_normal.svg", skin}});
        ResourceArchive archive (zip.getData(), zip.getSize(), juce::Colours::black, juce::Colours::white);
        KVSelectionList selector (&archive);
        selector.setBounds (0, 0, 200, 30);
        EXPECT_EQ (selector.leftButton->getBounds(), juce::Rectangle<int> (0, 0, a, 30));
        EXPECT_EQ (selector.rightButton->getBounds(), juce::Rectangle<int> (200 - a, 0, a, 30));
        EXPECT_EQ (selector.label->getBounds(), juce::Rectangle<int> (a + g, 0, 200 - 2 * a - 2 * g, 30));
        snapshot (selector); // a flat picture must paint without dividing by its height
    }
}

TEST_F (KVListTest, SelectionsReachBothFacesAndNotifyOncePerAction)
{
    // The synchronous notification reaches the list before the next line runs, with no message
    // loop needed.
    list.comboBox->setSelectedItemIndex (2, juce::sendNotificationSync);
    EXPECT_EQ (list.selector->getSelectedIndex(), 2);
    EXPECT_EQ (selectorText(), "b");
    EXPECT_EQ (counter.count, 1);

    list.selector->buttonClicked (list.selector->rightButton.get());
    EXPECT_EQ (list.comboBox->getSelectedId(), 13);
    EXPECT_EQ (counter.count, 2);

    // Two items are called "b", at index 1 and 2, and the later one is selected. The count stays
    // because no notification was asked for.
    list.selectItemByText ("b", false);
    EXPECT_EQ (list.comboBox->getSelectedItemIndex(), 2);
    EXPECT_EQ (list.selector->getSelectedIndex(), 2);
    EXPECT_EQ (counter.count, 2);

    // Unknown text leaves the selection alone, yet the requested notification is still sent.
    list.selectItemByText ("none", true);
    EXPECT_EQ (counter.count, 3);
    EXPECT_EQ (list.comboBox->getSelectedItemIndex(), 2);
    EXPECT_EQ (list.selector->getSelectedIndex(), 2);

    list.setSelectedId (10, true);
    EXPECT_EQ (selectorText(), "a");
    EXPECT_EQ (counter.count, 4);
}

TEST_F (KVListTest, UnknownIdsAndIndicesPastTheItemsLeaveTheFacesApart)
{
    list.setSelectedIndex (1, false);
    // An unknown id empties the combo box, while the selector keeps its index 1.
    list.setSelectedId (77, false);
    EXPECT_EQ (list.comboBox->getSelectedItemIndex(), -1);
    EXPECT_EQ (list.selector->getSelectedIndex(), 1);

    // The selector takes an index beyond the four items as it is and shows no text. A left click
    // then goes to 8, not to the last item, and that click is the one notification counted.
    list.setSelectedIndex (9, false);
    EXPECT_EQ (selectorText(), "");
    list.selector->buttonClicked (list.selector->leftButton.get());
    EXPECT_EQ (list.selector->getSelectedIndex(), 8);
    EXPECT_EQ (list.comboBox->getSelectedItemIndex(), -1);
    EXPECT_EQ (counter.count, 1);
}

TEST_F (KVListTest, TheFaceFollowsTheModeAndKeepsTheListsVisibility)
{
    EXPECT_TRUE (list.comboBox->isVisible());
    EXPECT_FALSE (list.selector->isVisible());
    EXPECT_EQ (list.selector->getBounds(), list.getLocalBounds());

    // While the list is hidden, the new mode switches the face but must not make either child
    // visible.
    list.setVisible (false);
    currentResolutionMode = 4;
    // The width has to differ from the old one, since JUCE does not call resized() for an
    // unchanged size.
    list.setSize (180, 30);
    EXPECT_EQ (list.getFace(), 1);
    EXPECT_FALSE (list.comboBox->isVisible());
    EXPECT_FALSE (list.selector->isVisible());

    list.setVisible (true);
    EXPECT_TRUE (list.selector->isVisible());
    EXPECT_FALSE (list.comboBox->isVisible());

    currentResolutionMode = 2;
    list.setSize (200, 30);
    EXPECT_EQ (list.getFace(), 0);
    EXPECT_TRUE (list.comboBox->isVisible());
    EXPECT_FALSE (list.selector->isVisible());
}
