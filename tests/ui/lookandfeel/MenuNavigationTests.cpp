// Long lists in a window of the program's size: a list's menu opens tall with its ticked item in view
// wherever that item is and wherever the list stands, and the keys move the highlight without it ever
// leaving the view. The window is a real one (the tests run under Xvfb); keys come in through its peer,
// as the X server's do.
#include "support/ui/ComponentTesting.h"
#include "support/ui/TestArchives.h"
#include "ui/lookandfeel/KVLookAndFeel.h"
#include "ui/lookandfeel/MenuNavigation.h"
#include "ui/widgets/KVList.h"
#include "ui/widgets/ResolutionMode.h"

#include <gtest/gtest.h>

namespace
{
constexpr int numItems = 301;

/** A window of the program's size with one list of 300 patches and "Test Piano" at a given place. */
class LongListTest : public ::testing::Test
{
protected:
    std::unique_ptr<ResourceArchive> archive = openPackedArchive (10);
    KVLookAndFeel lookAndFeel{archive.get()};
    juce::Component window;
    KVList list{archive.get()};

    void SetUp() override
    {
        currentResolutionMode = 1;
        juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
        for (int i = 1; i < numItems; ++i)
            list.addItem ("Guitar Patch " + juce::String (i).paddedLeft ('0', 3), i);
        list.addItem ("Test Piano", numItems);
        window.setOpaque (true);
        window.addAndMakeVisible (list);
        window.setBounds (100, 100, 960, 657);
        window.addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        window.setVisible (true);
        runMessageLoop (200);
    }

    void TearDown() override
    {
        juce::PopupMenu::dismissAllActiveMenus();
        runPendingMessages();
        window.removeFromDesktop();
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
        currentResolutionMode = -1;
    }

    juce::Component* openMenu()
    {
        list.comboBox->showPopup();
        juce::Component* menu = nullptr;
        runMessageLoopUntil (
            [&]
            {
                for (auto* child : window.getChildren())
                    if (child->getName() == "menu" && child->isVisible())
                        menu = child;
                return menu != nullptr;
            },
            5000);
        return menu;
    }

    /** The items of menu seen whole: inside its view, clear of its scroll arrows. */
    static int countRowsInView (juce::Component& menu)
    {
        int rows = 0;
        for (auto* item : menu.getChildren())
            rows += isInView (menu, *item) ? 1 : 0;
        return rows;
    }

    static bool isInView (juce::Component& menu, juce::Component& item)
    {
        return menu.getLocalBounds().contains (item.getBounds()) &&
               MenuNavigation::getViewArea (menu).contains (item.getBounds());
    }

    void press (int keyCode)
    {
        ASSERT_NE (window.getPeer(), nullptr);
        window.getPeer()->handleKeyPress (juce::KeyPress (keyCode));
    }

    /** The index of the highlighted item, which must be in view. */
    int highlightedIndex (juce::Component& menu)
    {
        auto* item = MenuNavigation::getHighlightedItem (menu);
        if (item == nullptr)
            return -1;
        EXPECT_TRUE (isInView (menu, *item))
            << "item " << menu.getIndexOfChildComponent (item) << " at " << item->getBounds().toString()
            << " in a menu of " << menu.getBounds().toString();
        return menu.getIndexOfChildComponent (item);
    }
};

/** Where the list stands in the window and which item is ticked. */
struct Placement
{
    const char* where;
    juce::Rectangle<int> bounds;
    int tickedId;
};
} // namespace

TEST_F (LongListTest, OpensTallWithItsTickedItemInViewWhereverItAndTheListStand)
{
    // The patch box's place near the top, a machine slot's near the bottom, a list at the right edge.
    const Placement placements[] = {
        {"near the top, last ticked", {405, 62, 200, 21}, numItems},
        {"near the top, first ticked", {405, 62, 200, 21}, 1},
        {"near the top, middle ticked", {405, 62, 200, 21}, 150},
        {"near the bottom, last ticked", {460, 600, 160, 21}, numItems},
        {"near the bottom, first ticked", {460, 600, 160, 21}, 1},
        {"at the right edge, one from last ticked", {790, 300, 160, 21}, numItems - 1},
    };
    for (const auto& placement : placements)
    {
        SCOPED_TRACE (placement.where);
        list.setBounds (placement.bounds);
        list.setSelectedId (placement.tickedId, false);
        auto* menu = openMenu();
        ASSERT_NE (menu, nullptr);

        EXPECT_TRUE (window.getLocalBounds().contains (menu->getBounds())) << menu->getBounds().toString();
        // As tall as the window allows, less JUCE's margins: 28 rows of 20 pixels and more.
        EXPECT_GE (menu->getHeight(), 600);
        EXPECT_GE (countRowsInView (*menu), 28);
        auto* ticked = menu->getChildComponent (placement.tickedId - 1);
        ASSERT_NE (ticked, nullptr);
        EXPECT_TRUE (isInView (*menu, *ticked)) << ticked->getBounds().toString();
        EXPECT_EQ (highlightedIndex (*menu), placement.tickedId - 1) << "the ticked item is the highlighted one";

        juce::PopupMenu::dismissAllActiveMenus();
        ASSERT_TRUE (runMessageLoopUntil ([&] { return ! list.comboBox->isPopupActive(); }, 5000));
    }
}

TEST_F (LongListTest, ShortListsStillOpenWholeNearEitherEdge)
{
    list.clear();
    for (int i = 1; i <= 12; ++i)
        list.addItem ("Machine " + juce::String (i), i);
    for (const auto& bounds : {juce::Rectangle<int> (460, 600, 160, 21), juce::Rectangle<int> (460, 5, 160, 21)})
    {
        SCOPED_TRACE (bounds.toString());
        list.setBounds (bounds);
        list.setSelectedId (12, false);
        auto* menu = openMenu();
        ASSERT_NE (menu, nullptr);
        EXPECT_EQ (countRowsInView (*menu), 12) << "every item shows";
        EXPECT_TRUE (window.getLocalBounds().contains (menu->getBounds()));
        juce::PopupMenu::dismissAllActiveMenus();
        ASSERT_TRUE (runMessageLoopUntil ([&] { return ! list.comboBox->isPopupActive(); }, 5000));
    }
}

TEST_F (LongListTest, KeysMoveTheHighlightAndItStaysInView)
{
    list.setBounds (405, 62, 200, 21);
    list.setSelectedId (numItems, false);
    auto* menu = openMenu();
    ASSERT_NE (menu, nullptr);
    ASSERT_EQ (highlightedIndex (*menu), numItems - 1);

    // 35 rows up from the last: further than the view reaches.
    for (int i = 1; i <= 35; ++i)
        press (juce::KeyPress::upKey);
    EXPECT_EQ (highlightedIndex (*menu), numItems - 1 - 35);

    press (juce::KeyPress::homeKey);
    EXPECT_EQ (highlightedIndex (*menu), 0);
    press (juce::KeyPress::pageDownKey);
    const int onePage = highlightedIndex (*menu);
    EXPECT_GE (onePage, 20) << "a page moves by about what the view shows";
    press (juce::KeyPress::pageDownKey);
    EXPECT_GT (highlightedIndex (*menu), onePage);
    press (juce::KeyPress::pageUpKey);
    EXPECT_LT (highlightedIndex (*menu), 2 * onePage);
    press (juce::KeyPress::pageUpKey);
    press (juce::KeyPress::pageUpKey);
    EXPECT_EQ (highlightedIndex (*menu), 0) << "the page keys stop at the ends";

    press (juce::KeyPress::endKey);
    EXPECT_EQ (highlightedIndex (*menu), numItems - 1);
    // Down from the last goes round to the first, as in any menu.
    press (juce::KeyPress::downKey);
    EXPECT_EQ (highlightedIndex (*menu), 0);
    for (int i = 0; i < 40; ++i)
        press (juce::KeyPress::downKey);
    EXPECT_EQ (highlightedIndex (*menu), 40);

    // The wheel scrolls the highlighted item away while the mouse rests: Return shows it first.
    juce::MouseWheelDetails wheel{};
    wheel.deltaY = 2.0f; // towards the start
    const auto now = juce::Time::getCurrentTime();
    menu->mouseWheelMove (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f, 0.0f, 0.0f,
                                            0.0f, 0.0f, menu, menu, now, {}, now, 1, false),
                          wheel);
    ASSERT_FALSE (MenuNavigation::isInView (*menu, *MenuNavigation::getHighlightedItem (*menu)));
    press (juce::KeyPress::returnKey);
    EXPECT_TRUE (list.comboBox->isPopupActive()) << "nothing chosen unseen";
    EXPECT_EQ (highlightedIndex (*menu), 40);

    // Return chooses the item the user sees highlighted.
    press (juce::KeyPress::returnKey);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return ! list.comboBox->isPopupActive(); }, 5000));
    EXPECT_EQ (list.comboBox->getSelectedId(), 41);
}

TEST_F (LongListTest, KeysPassOverItemsThatCannotBeChosen)
{
    // A heading, a separator and a disabled item where the highlight would land.
    list.clear();
    list.comboBox->addSectionHeading ("Built-in");
    list.addItem ("First", 1);
    list.comboBox->addSeparator();
    list.addItem ("Second", 2);
    list.comboBox->addItem ("Unavailable", 3);
    list.comboBox->setItemEnabled (3, false);
    list.setBounds (405, 62, 200, 21);
    list.setSelectedId (1, false);
    auto* menu = openMenu();
    ASSERT_NE (menu, nullptr);
    const auto indexOf = [&] { return highlightedIndex (*menu); };
    press (juce::KeyPress::homeKey);
    EXPECT_EQ (indexOf(), 1) << "past the heading";
    press (juce::KeyPress::downKey);
    EXPECT_EQ (indexOf(), 3) << "past the separator";
    press (juce::KeyPress::endKey);
    EXPECT_EQ (indexOf(), 3) << "the disabled item is passed over";
    press (juce::KeyPress::pageUpKey);
    EXPECT_EQ (indexOf(), 1);
}
