#include "support/ui/ComponentTesting.h"
#include "support/ui/HelpWindowControls.h"
#include "support/ui/TestArchives.h"
#include "ui/help/HelpComponent.h"
#include "ui/help/HelpPageTable.h"
#include "ui/widgets/KVComponent.h"

#include <gtest/gtest.h>

namespace
{
using Rect = juce::Rectangle<int>;

/** A main window (off the desktop) whose content is a 960 x 657 panel, with controls to register help on. */
class HelpTour : public ::testing::Test
{
protected:
    std::unique_ptr<ResourceArchive> archive = openPackedArchive (10);
    KVComponent content{archive.get()};
    juce::ResizableWindow window{"Main", false};
    juce::OwnedArray<juce::TextButton> controls;

    HelpTour()
    {
        HelpRegistry::getInstance().reset();
        content.setSize (960, 657);
        window.setContentNonOwned (&content, true);
    }

    ~HelpTour() override
    {
        closeHelpWindow();
        runPendingMessages();
        HelpRegistry::getInstance().reset();
        setHelpProductInfo ({});
    }

    juce::TextButton* addControl (Rect bounds, HelpPageId pageId)
    {
        auto* control = controls.add (new juce::TextButton ("control " + juce::String (pageId)));
        content.addAndMakeVisible (control);
        control->setBounds (bounds);
        registerHelp (pageId, control);
        return control;
    }

    HelpComponent* open (const std::vector<HelpPageId>& ids)
    {
        showHelpPages (archive.get(), &content, "Tour", ids);
        return getCurrentHelpWindow();
    }

    /** A key as the user presses it: the window's buttons answer on the next turn of the message loop. */
    static bool press (HelpComponent& help, int keyCode)
    {
        const bool used = help.keyPressed (juce::KeyPress (keyCode));
        runPendingMessages();
        return used;
    }

    static juce::StringArray tabNames (HelpComponent& help)
    {
        juce::StringArray names;
        for (auto* tab : helpChapterTabs (help))
            names.add (tab->getButtonText());
        return names;
    }

    static int tabSwitchedOn (HelpComponent& help)
    {
        const auto tabs = helpChapterTabs (help);
        for (size_t i = 0; i < tabs.size(); ++i)
            if (tabs[i]->getToggleState())
                return (int) i;
        return -1;
    }
};

TEST_F (HelpTour, OpensOnlyOnAListOverAWindow)
{
    EXPECT_EQ (open ({}), nullptr);
    juce::Component loose, child; // in no window: nothing to lie over, not even its own children
    loose.addAndMakeVisible (child);
    showHelpPages (archive.get(), &loose, "Tour", {instrumentsHelp});
    showHelpPages (archive.get(), &child, "Tour", {instrumentsHelp});
    EXPECT_EQ (getCurrentHelpWindow(), nullptr);
    EXPECT_EQ (child.getNumChildComponents(), 0);

    auto* help = open ({instrumentsHelp, guitarizerHelp});
    ASSERT_NE (help, nullptr);
    EXPECT_EQ (help->getParentComponent(), &content);
    EXPECT_EQ (help->getBounds(), content.getLocalBounds());
    EXPECT_EQ (open ({}), help); // an empty list leaves the open tour alone

    auto* next = open ({outputRouteHelp});
    EXPECT_NE (next, help);
    EXPECT_EQ (getCurrentHelpWindow(), next);
    EXPECT_EQ (
        HelpRegistry::getInstance().getShownRequests(),
        (std::vector<std::vector<HelpPageId>>{
            {}, {instrumentsHelp}, {instrumentsHelp}, {instrumentsHelp, guitarizerHelp}, {}, {outputRouteHelp}}));
}

TEST_F (HelpTour, WithoutAnOwnerTheTourOpensOverTheWindowOfItsFirstRegisteredPage)
{
    // As a panel without an archive or a window of its own asks for its pages.
    showHelpPages ({patchHelp});
    EXPECT_EQ (getCurrentHelpWindow(), nullptr); // nothing registered: no window to choose

    addControl ({400, 60, 100, 24}, patchHelp);
    showHelpPages ({instrumentsHelp, patchHelp});
    auto* help = getCurrentHelpWindow();
    ASSERT_NE (help, nullptr);
    EXPECT_EQ (help->getContent(), &content);
    EXPECT_NE (helpCloseButton (*help).getNormalImage(), nullptr); // the window's own archive
}

TEST_F (HelpTour, OnePageHasNoLabelNoArrowsAndClosesWithEscape)
{
    auto* help = open ({instrumentsHelp});
    ASSERT_NE (help, nullptr);
    EXPECT_EQ (helpPageNumber (*help).getText(), "");
    EXPECT_EQ (helpPreviousButton (*help), nullptr);
    EXPECT_EQ (helpNextButton (*help), nullptr);
    // In the top strip, above the page's own top row.
    EXPECT_EQ (helpCloseButton (*help).getBounds(), Rect (926, 1, 30, 30));
    EXPECT_EQ (helpCloseButton (*help).getName(), "helpbutton");
    EXPECT_FALSE (press (*help, juce::KeyPress::rightKey));
    EXPECT_FALSE (press (*help, 'a'));
    EXPECT_TRUE (press (*help, juce::KeyPress::escapeKey));
    EXPECT_EQ (getCurrentHelpWindow(), nullptr);
    EXPECT_EQ (getHelpShade(), nullptr);
}

TEST_F (HelpTour, ArrowKeysAndButtonsStepWithinTheList)
{
    auto* help = open ({outputRouteHelp, panicHelp});
    ASSERT_NE (help, nullptr);
    EXPECT_TRUE (helpChapterTabs (*help).empty()); // starts with a reference page
    EXPECT_EQ (helpPageNumber (*help).getText(), "Page 1 of 2");
    // 45 x 45 buttons 77 pixels above the bottom, either side of the page number, clear of the tooltip bar.
    EXPECT_EQ (helpPageNumber (*help).getBounds(), Rect (665, 577, 240, 50));
    EXPECT_EQ (helpPreviousButton (*help)->getBounds(), Rect (615, 580, 45, 45));
    EXPECT_EQ (helpNextButton (*help)->getBounds(), Rect (905, 580, 45, 45));
    EXPECT_LE (helpNextButton (*help)->getBottom(), 657 - 24);

    EXPECT_TRUE (press (*help, juce::KeyPress::leftKey)); // already on the first page
    EXPECT_EQ (help->getCurrentIndex(), 0);
    EXPECT_TRUE (press (*help, juce::KeyPress::rightKey));
    EXPECT_EQ (help->getCurrentIndex(), 1);
    EXPECT_EQ (helpPageNumber (*help).getText(), "Page 2 of 2");
    help->buttonClicked (helpNextButton (*help)); // the last page stays
    EXPECT_EQ (help->getCurrentIndex(), 1);
    help->buttonClicked (helpPreviousButton (*help));
    EXPECT_EQ (help->getCurrentIndex(), 0);
}

TEST_F (HelpTour, PageButtonsOverTheWindowsOwnTextsGoToTheBottomStripLeftOfTheMeter)
{
    // A row of buttons along the page's bottom, as the plug-in browser has.
    auto* row = controls.add (new juce::TextButton ("Close"));
    content.addAndMakeVisible (row);
    row->setBounds (827, 573, 120, 21);
    auto* help = open ({outputRouteHelp, panicHelp});
    ASSERT_NE (help, nullptr);
    const auto next = helpNextButton (*help)->getBounds(), previous = helpPreviousButton (*help)->getBounds();
    const auto label = helpPageNumber (*help).getBounds();
    for (auto part : {next, previous, label})
    {
        EXPECT_FALSE (part.intersects (row->getBounds())) << part.toString();
        EXPECT_LE (part.getRight(), 960 - 65 - 4) << "clear of the processor meter";
        EXPECT_GE (part.getY(), 657 - 34);
    }
    EXPECT_LT (previous.getRight(), label.getX() + 1);
    EXPECT_LT (label.getRight(), next.getX() + 1);
}

TEST_F (HelpTour, ChapterTabsFollowTheChapterPagesOfTheList)
{
    auto* help = open ({introductionHelp, setupHelp, midiStackHelp, outputStackHelp, patchHelp, recognitionTypeHelp,
                        pluginInWorkstationHelp, trackingIssuesHelp});
    ASSERT_NE (help, nullptr);
    EXPECT_EQ (tabNames (*help).joinIntoString ("|"),
               "Introduction|Setup|The MIDI Stack|The Output Stack|Reference|Plugin to DAW|Tracking Issues");
    // Seven tabs 24 high in a row, 4 apart, clear of the close button: 120 wide, or as wide as a longer
    // caption needs.
    const auto tabs = helpChapterTabs (*help);
    int x = 4;
    for (size_t i = 0; i < tabs.size(); ++i)
    {
        EXPECT_EQ (tabs[i]->getPosition(), juce::Point<int> (x, 4)) << i;
        EXPECT_EQ (tabs[i]->getHeight(), 24) << i;
        const auto font = tabs[i]->getLookAndFeel().getTextButtonFont (*tabs[i], 24);
        EXPECT_GE ((float) tabs[i]->getWidth(), font.getStringWidthFloat (tabs[i]->getButtonText()) + 8.0f) << i;
        if (tabs[i]->getButtonText() == "Setup")
        {
            EXPECT_EQ (tabs[i]->getWidth(), 120);
        }
        x = tabs[i]->getRight() + 4;
    }
    EXPECT_LT (tabs.back()->getRight(), helpCloseButton (*help).getX());
    EXPECT_EQ (tabSwitchedOn (*help), 0);

    // Reference runs after a reference page are one tab.
    EXPECT_EQ (tabNames (*open ({introductionHelp, patchHelp, recognitionTypeHelp, setupHelp, multiChannelMidiHelp}))
                   .joinIntoString ("|"),
               "Introduction|Reference|Setup|Reference");
}

TEST_F (HelpTour, AnOpaqueStripHidesTheTopBarBehindTheTabsAndTheCloseButton)
{
    // Under the close button the top bar's captions would show dimmed and cut; with tabs or without.
    for (const auto& ids : {std::vector<HelpPageId> ({outputRouteHelp, panicHelp}),
                            std::vector<HelpPageId> ({introductionHelp, setupHelp, patchHelp})})
    {
        SCOPED_TRACE (ids.front());
        auto* help = open (ids);
        ASSERT_NE (help, nullptr);
        auto& strip = requireControl<HighlightComponent> (*help, "topStrip");
        EXPECT_EQ (strip.getBounds(), Rect (0, 0, 960, 32));
        EXPECT_TRUE (strip.isOpaque());
        EXPECT_TRUE (strip.colour.isOpaque());
        EXPECT_EQ (help->getIndexOfChildComponent (&strip), 0); // behind everything else of the window

        // The close button and the tabs stand on it whole.
        int onStrip = 0;
        for (auto* part : help->getChildren())
            if (part != &strip && part->getY() < strip.getBottom())
            {
                EXPECT_TRUE (strip.getBounds().contains (part->getBounds())) << part->getBounds().toString();
                ++onStrip;
            }
        EXPECT_EQ (onStrip, ids.size() == 2 ? 1 : 4); // the close button, and the tabs of a chaptered list

        // Stepping on keeps the one strip.
        help->buttonClicked (helpNextButton (*help));
        EXPECT_EQ (&requireControl<HighlightComponent> (*help, "topStrip"), &strip);
    }
}

TEST_F (HelpTour, TabsOfTheAdvancedPagesListJumpToTheirPositions)
{
    // Chapters 0, 6, 7, 8, then 26 reference pages from position 4, then pages 3 and 5 at 30 and 31.
    std::vector<HelpPageId> ids{introductionHelp, setupHelp, midiStackHelp, outputStackHelp};
    for (int id = audioDeviceHelp; id < outputRouteHelp; ++id)
        ids.push_back ((HelpPageId) id);
    ids.push_back (pluginInWorkstationHelp);
    ids.push_back (trackingIssuesHelp);
    auto* help = open (ids);
    ASSERT_NE (help, nullptr);
    const auto tabs = helpChapterTabs (*help);
    ASSERT_EQ (tabs.size(), 7u);

    for (int i = 0; i < 12; ++i)
        help->buttonClicked (helpNextButton (*help));
    EXPECT_EQ (help->getCurrentIndex(), 12);
    EXPECT_EQ (tabSwitchedOn (*help), 4);

    tabs[4]->triggerClick(); // "Reference", already on
    runPendingMessages();
    EXPECT_EQ (help->getCurrentIndex(), 4);

    struct
    {
        int tab, position;
    } jumps[] = {{5, 30}, {6, 31}, {1, 1}, {3, 3}, {0, 0}};
    for (const auto& jump : jumps)
    {
        tabs[(size_t) jump.tab]->triggerClick();
        runPendingMessages();
        EXPECT_EQ (help->getCurrentIndex(), jump.position) << jump.tab;
        EXPECT_EQ (tabSwitchedOn (*help), jump.tab);
    }
}

TEST_F (HelpTour, ATabWhosePositionIsBeyondTheListChangesNothing)
{
    auto* help = open ({introductionHelp, standaloneHelp, standaloneWithWorkstationHelp, pluginInWorkstationHelp,
                        standaloneWithBundledHostHelp, trackingIssuesHelp});
    const auto tabs = helpChapterTabs (*help);
    ASSERT_EQ (tabs.size(), 6u);
    help->buttonClicked (helpNextButton (*help));
    help->buttonClicked (helpNextButton (*help));
    tabs[5]->triggerClick(); // would jump to position 30
    runPendingMessages();
    EXPECT_EQ (help->getCurrentIndex(), 2);
    EXPECT_EQ (tabSwitchedOn (*help), 2);
}

TEST_F (HelpTour, APositionWhoseTabDoesNotExistLeavesTheTabThatWasOn)
{
    auto* help = open ({introductionHelp, standaloneHelp, patchHelp, recognitionTypeHelp, multiChannelMidiHelp});
    ASSERT_EQ (tabNames (*help).joinIntoString ("|"), "Introduction|Overview|Reference");
    help->buttonClicked (helpNextButton (*help));
    help->buttonClicked (helpNextButton (*help));
    EXPECT_EQ (tabSwitchedOn (*help), 2);
    for (int position : {3, 4})
    {
        help->buttonClicked (helpNextButton (*help)); // positions 3 and 4 stand for tabs 3 and 4
        ASSERT_EQ (help->getCurrentIndex(), position);
        EXPECT_EQ (tabSwitchedOn (*help), 2) << position;
    }
}

TEST_F (HelpTour, ARegisteredPageLightsItsControlAndPutsTheCardWhereItFits)
{
    auto* low = addControl ({400, 560, 100, 24}, instrumentsHelp);
    auto* high = addControl ({400, 60, 100, 24}, guitarizerHelp);
    addControl ({400, 560, 100, 24}, patchHelp);
    auto* help = open ({guitarizerHelp, instrumentsHelp, patchHelp});
    ASSERT_NE (help, nullptr);

    // Near the top: below it. The panels frame the hole (the control widened by 2) and leave the tooltip bar.
    const Rect highHole (398, 58, 104, 28);
    ASSERT_NE (helpTextCard (*help), nullptr);
    EXPECT_EQ (help->getLastSide(), HelpCardSide::below);
    EXPECT_EQ (helpTextCard (*help)->getY(), highHole.getBottom() + 95);
    EXPECT_EQ (helpTextCard (*help)->getWidth(), 250);
    const Rect panels[] = {{0, 0, 960, 58}, {0, 58, 398, 28}, {502, 58, 458, 28}, {0, 86, 960, 547}};
    for (int i = 0; i < 4; ++i)
    {
        ASSERT_NE (getHighlightPanel (i), nullptr) << i;
        EXPECT_EQ (getHighlightPanel (i)->getBounds(), panels[i]) << i;
    }
    EXPECT_EQ (getHelpShade(), nullptr);
    ASSERT_NE (helpArrow (*help), nullptr);
    // The arrow spans the gap between the hole and the card, its tip on the hole's edge.
    EXPECT_EQ (helpArrow (*help)->getBoundsInParent().getY(), highHole.getBottom());
    EXPECT_LE (helpArrow (*help)->getBoundsInParent().getBottom(), helpTextCard (*help)->getY());

    // The lit control takes clicks; the page around it does not.
    EXPECT_EQ (content.getComponentAt (high->getBounds().getCentre()), high);
    EXPECT_EQ (content.getComponentAt (low->getBounds().getCentre()), getHighlightPanel (3));

    // Near the bottom: above it.
    help->buttonClicked (helpNextButton (*help));
    const Rect lowHole (398, 558, 104, 28);
    EXPECT_EQ (help->getLastSide(), HelpCardSide::above);
    EXPECT_EQ (helpTextCard (*help)->getBottom() + 95, lowHole.getY());
    EXPECT_EQ (helpArrow (*help)->getBoundsInParent().getBottom(), lowHole.getY());
    EXPECT_GE (helpArrow (*help)->getBoundsInParent().getY(), helpTextCard (*help)->getBottom());

    // The patch page always goes below, even off the window's bottom.
    help->buttonClicked (helpNextButton (*help));
    EXPECT_EQ (help->getLastSide(), HelpCardSide::below);
    EXPECT_EQ (helpTextCard (*help)->getY(), lowHole.getBottom() + 95);
}

TEST_F (HelpTour, ACardTakesTheSideWhenAboveAndBelowAreFull)
{
    // A tall control leaves no room above or below: the card goes left when there is room, else right.
    addControl ({400, 40, 100, 560}, instrumentsHelp);
    addControl ({20, 40, 60, 560}, guitarizerHelp);
    auto* help = open ({instrumentsHelp, guitarizerHelp});
    EXPECT_EQ (help->getLastSide(), HelpCardSide::left);
    EXPECT_EQ (helpTextCard (*help)->getRight(), 398 - 95);
    help->buttonClicked (helpNextButton (*help));
    EXPECT_EQ (help->getLastSide(), HelpCardSide::right);
    EXPECT_EQ (helpTextCard (*help)->getX(), 82 + 95);
}

TEST_F (HelpTour, ASideTooNarrowForTheTitleIsNotTakenAndALargeControlGetsTheCardBesideIt)
{
    // Left of the first control there is room for 170 pixels only: its card goes right, as wide as its title
    // needs. The second fills the window but for a strip on the right, too narrow for an arrow, and the
    // last card would lie over it: the new card stands in the strip, without an arrow, over no control.
    addControl ({270, 40, 100, 560}, instrumentsHelp);
    addControl ({6, 40, 700, 560}, guitarizerHelp);
    auto* help = open ({instrumentsHelp, guitarizerHelp});
    ASSERT_NE (help, nullptr);
    EXPECT_EQ (help->getLastSide(), HelpCardSide::right);
    EXPECT_GE (helpTextCard (*help)->getWidth(), 220);

    help->buttonClicked (helpNextButton (*help));
    auto* card = helpTextCard (*help);
    EXPECT_EQ (help->getLastSide(), HelpCardSide::above);
    EXPECT_EQ (helpArrow (*help), nullptr);
    EXPECT_TRUE (card->isVisible());
    EXPECT_GE (card->getX(), 708);
    EXPECT_LE (card->getRight(), 960);
    EXPECT_GE (card->getY(), 32);
    EXPECT_LE (card->getBottom(), 657 - 24);
}

TEST_F (HelpTour, WhereNoSideFitsTheLastCardStaysWhenItKeepsClearOfTheNewControl)
{
    // The second control spans the window's width, with a row of text right above it that no arrow may
    // cross; the first page's card, below the first control, does not touch it, so it stays with its
    // text and its arrow.
    addControl ({400, 40, 100, 24}, instrumentsHelp);
    addControl ({20, 470, 920, 150}, guitarizerHelp);
    juce::Label row ({}, juce::String::repeatedString ("a row of text ", 100));
    content.addAndMakeVisible (row);
    row.setBounds (0, 420, 960, 20);
    auto* help = open ({instrumentsHelp, guitarizerHelp});
    ASSERT_NE (help, nullptr);
    const auto cardBefore = helpTextCard (*help)->getBounds();
    ASSERT_NE (helpArrow (*help), nullptr);
    const auto arrowBefore = helpArrow (*help)->getBoundsInParent();
    const auto layoutHeight = helpTextCard (*help)->layout.getHeight();
    ASSERT_LT (cardBefore.getBottom(), 468);

    help->buttonClicked (helpNextButton (*help));
    EXPECT_EQ (help->getLastSide(), HelpCardSide::above);
    EXPECT_EQ (helpTextCard (*help)->getBounds(), cardBefore);
    EXPECT_EQ (helpTextCard (*help)->layout.getHeight(), layoutHeight);
    ASSERT_NE (helpArrow (*help), nullptr);
    EXPECT_EQ (helpArrow (*help)->getBoundsInParent(), arrowBefore);
    closeHelpWindow();
    content.removeChildComponent (&row);
}

TEST_F (HelpTour, TheNewCardsOwnHeightDecidesWhetherItFitsBelow)
{
    // A short, wide card first; then a narrow control placed so that a card as short would just fit
    // between it and the page buttons, but the page's own card, narrower and longer, would not.
    addControl ({200, 60, 500, 24}, instrumentGainHelp);
    auto* second = addControl ({400, 300, 100, 24}, instrumentsHelp);
    auto* help = open ({instrumentGainHelp, instrumentsHelp});
    ASSERT_NE (help, nullptr);
    const int shortHeight = helpTextCard (*help)->getHeight();
    second->setTopLeftPosition (400, 577 - 4 - shortHeight - 95 - 26);
    help->buttonClicked (helpNextButton (*help));
    const auto card = helpTextCard (*help)->getBounds();
    EXPECT_NE (help->getLastSide(), HelpCardSide::below);
    EXPECT_GT (card.getHeight(), shortHeight + 4);
    EXPECT_TRUE (Rect (0, 32, 960, 657 - 24 - 32).contains (card)) << card.toString();
    EXPECT_FALSE (card.intersects (second->getBounds().expanded (2)));
    EXPECT_FALSE (card.intersects (helpPreviousButton (*help)->getBounds()));
}

TEST_F (HelpTour, TheArrowKeepsOffTheTextsOfThePageAndThePageButtonsOffTheLitControl)
{
    // Under the middle of the wide control, a row's caption: the arrow slides along the control's edge
    // to where it crosses no text, and the card comes with it.
    auto* wide = addControl ({200, 60, 500, 24}, instrumentsHelp);
    auto* caption = controls.add (new juce::TextButton ("Caption"));
    content.addAndMakeVisible (caption);
    caption->setBounds (wide->getBounds().getCentreX() - 20, 120, 40, 21);
    // A control where the page buttons would stand: they go to the tooltip bar.
    auto* low = addControl ({600, 560, 340, 40}, instrumentGainHelp);
    auto* help = open ({instrumentsHelp, instrumentGainHelp});
    ASSERT_NE (help, nullptr);
    auto* arrow = helpArrow (*help);
    ASSERT_NE (arrow, nullptr);
    const auto arrowArea = arrow->getBoundsInParent();
    EXPECT_FALSE (helpArrowDrawsOver (*arrow, caption->getBounds())) << arrowArea.toString();
    EXPECT_GE (arrowArea.getX(), 198);
    EXPECT_LE (arrowArea.getRight(), 702);
    EXPECT_LE (helpTextCard (*help)->getX(), arrowArea.getX());
    EXPECT_GE (helpTextCard (*help)->getRight(), arrowArea.getRight());
    EXPECT_EQ (helpTextCard (*help)->getY(), 86 + 95);

    help->buttonClicked (helpNextButton (*help));
    const auto lit = low->getBounds().expanded (2);
    for (auto* part : {static_cast<juce::Component*> (helpPreviousButton (*help)),
                       static_cast<juce::Component*> (helpNextButton (*help)),
                       static_cast<juce::Component*> (&helpPageNumber (*help))})
    {
        EXPECT_FALSE (part->getBounds().intersects (lit)) << part->getBounds().toString();
        EXPECT_GE (part->getY(), 657 - 24);
    }
    EXPECT_FALSE (helpTextCard (*help)->getBounds().intersects (lit));
}

TEST_F (HelpTour, TheArrowTakesAClearPathToTheLitEdgeWhereOneExists)
{
    // A row of controls above the first control, with one gap off its middle; the second control has a
    // row right below it and no room beside it, so only a short arrow passes. Both arrows end on the lit
    // control's edge and draw over none of the rows.
    auto* first = addControl ({200, 300, 500, 24}, instrumentsHelp);
    auto* second = addControl ({200, 60, 500, 24}, instrumentGainHelp);
    juce::OwnedArray<juce::Component> rows;
    const auto addRow = [&] (Rect bounds)
    {
        auto* row = rows.add (new juce::TextButton());
        content.addAndMakeVisible (row);
        row->setBounds (bounds);
    };
    addRow ({200, 240, 400, 24});
    addRow ({640, 240, 60, 24});
    addRow ({0, 140, 960, 24});
    auto* help = open ({instrumentsHelp, instrumentGainHelp});
    ASSERT_NE (help, nullptr);

    for (auto* lit : {first, second})
    {
        SCOPED_TRACE (lit->getName());
        auto* arrow = helpArrow (*help);
        ASSERT_NE (arrow, nullptr);
        const auto hole = lit->getBounds().expanded (2);
        EXPECT_FALSE (helpArrowDrawsOver (*arrow, hole));
        EXPECT_TRUE (helpArrowDrawsOver (*arrow, hole.expanded (1)));
        for (auto* row : rows)
        {
            EXPECT_FALSE (helpArrowDrawsOver (*arrow, row->getBounds())) << arrow->getBoundsInParent().toString();
        }
        const auto card = helpTextCard (*help)->getBounds();
        EXPECT_TRUE (helpArrowDrawsOver (*arrow, card.expanded (1)));
        EXPECT_FALSE (card.intersects (hole));
        if (lit == first)
        {
            EXPECT_EQ (help->getLastSide(), HelpCardSide::above);
            EXPECT_TRUE (juce::Range<int> (600, 640).contains (arrow->getBoundsInParent().getCentreX()));
            help->buttonClicked (helpNextButton (*help));
        }
        else
        {
            EXPECT_EQ (help->getLastSide(), HelpCardSide::below);
            EXPECT_LE (arrow->getBoundsInParent().getBottom(), 140);
        }
    }
}

TEST_F (HelpTour, FreePagesShadeTheWindowAndCentreTheirCard)
{
    auto* help = open ({standaloneWithBundledHostHelp, instrumentsHelp, introductionHelp});
    ASSERT_NE (help, nullptr);
    ASSERT_NE (getHelpShade(), nullptr);
    EXPECT_EQ (getHelpShade()->getBounds(), Rect (0, 0, 960, 633));
    EXPECT_EQ (getHighlightPanel (0), nullptr);

    auto* card = helpFreeCard (*help);
    ASSERT_NE (card, nullptr);
    EXPECT_GE (card->getWidth(), 700);
    EXPECT_EQ (card->getParentComponent(), &content);
    EXPECT_EQ (card->getX(), (960 - card->getWidth()) / 2);
    EXPECT_EQ (card->getY(), (657 - card->getHeight()) / 2);
    ASSERT_NE (card->image, nullptr); // the GarageBand picture, under the text
    EXPECT_GE (card->image->getBoundsInParent().getY(), (int) card->layout.getHeight());
    EXPECT_LE (card->image->getBoundsInParent().getBottom(), card->getHeight());

    help->buttonClicked (helpNextButton (*help)); // no card for a free reference page
    EXPECT_EQ (helpFreeCard (*help), nullptr);
    EXPECT_EQ (helpTextCard (*help), nullptr);
    help->buttonClicked (helpNextButton (*help));
    ASSERT_NE (helpFreeCard (*help), nullptr);
    EXPECT_EQ (helpFreeCard (*help)->image, nullptr);
}

TEST_F (HelpTour, TheCloseButtonTakesTheTourDownAndDeletesItLater)
{
    addControl ({400, 60, 100, 24}, instrumentsHelp);
    auto* help = open ({instrumentsHelp});
    juce::Component::SafePointer<HelpComponent> watched (help);
    help->buttonClicked (&helpCloseButton (*help));

    EXPECT_EQ (getCurrentHelpWindow(), nullptr);
    ASSERT_NE (watched, nullptr); // still alive inside its own button's callback
    EXPECT_EQ (help->getParentComponent(), nullptr);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (getHighlightPanel (i), nullptr);
    EXPECT_EQ (content.getNumChildComponents(), 1); // only the control is left

    runPendingMessages();
    EXPECT_EQ (watched, nullptr);
}

TEST_F (HelpTour, TheTourEndsWhenItsWindowsContentGoes)
{
    auto other = std::make_unique<juce::Component>();
    juce::ResizableWindow otherWindow ("Other", false);
    other->setSize (400, 300);
    otherWindow.setContentNonOwned (other.get(), true);
    juce::TextButton button;
    other->addAndMakeVisible (button);
    button.setBounds (10, 10, 50, 20);
    registerHelp (instrumentsHelp, &button);

    showHelpPages (archive.get(), &button, "Tour", {instrumentsHelp, guitarizerHelp});
    juce::Component::SafePointer<HelpComponent> watched (getCurrentHelpWindow());
    ASSERT_NE (watched, nullptr);
    other->removeChildComponent (&button);
    other.reset();
    EXPECT_EQ (getCurrentHelpWindow(), nullptr);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (getHighlightPanel (i), nullptr);
    runPendingMessages();
    EXPECT_EQ (watched, nullptr);
}

TEST_F (HelpTour, AControlDeletedDuringTheTourIsNeverHighlighted)
{
    auto* control = addControl ({400, 60, 100, 24}, instrumentsHelp);
    auto* help = open ({instrumentsHelp, guitarizerHelp});
    ASSERT_NE (getHighlightPanel (0), nullptr);

    controls.removeObject (control);
    runPendingMessages();
    EXPECT_EQ (getHighlightPanel (0), nullptr);
    EXPECT_NE (getHelpShade(), nullptr);
    EXPECT_EQ (helpTextCard (*help), nullptr);

    help->buttonClicked (helpNextButton (*help));
    help->buttonClicked (helpPreviousButton (*help));
    EXPECT_EQ (getHighlightPanel (0), nullptr);
}

TEST_F (HelpTour, ATourShowsThePagesOfTheRunningEdition)
{
    HelpProductInfo bass;
    bass.productName = "Dulmere";
    bass.instrumentWord = "Bass";
    bass.edition = 20;
    setHelpProductInfo (bass);
    auto* help = open ({introductionHelp, audioDeviceHelp});
    ASSERT_NE (helpFreeCard (*help), nullptr);
    EXPECT_EQ (help->getShownPage().title, "Introduction");
    EXPECT_TRUE (help->getShownPage().text.startsWith ("Dulmere turns your bass into a MIDI bass without"));
    help->buttonClicked (helpNextButton (*help));
    EXPECT_EQ (help->getShownPage().title, "Audio Device");
    EXPECT_FALSE (help->getShownPage().text.contains ("%"));
}
} // namespace

TEST_F (HelpTour, ATitleThatNearlyFillsTheCardIsFollowedAtOnceByTheText)
{
    // Card widths from a title that just fits to one with room to spare: never a blank line between.
    const juce::String title ("The MIDI Stack");
    const int titleWidth =
        juce::roundToInt (juce::Font ("bebas", 40.0f, juce::Font::plain).getStringWidthFloat (title));
    for (int width = titleWidth + 17; width < titleWidth + 120; width += 3)
    {
        CustomHelpComponent card (archive.get(), {}, 8, title, "The MIDI stack turns what the program hears.", width);
        ASSERT_GE (card.layout.getNumLines(), 2) << width;
        int titleLines = 0;
        for (int i = 0; i < card.layout.getNumLines(); ++i)
            for (auto* run : card.layout.getLine (i).runs)
                if (run->font.getHeight() > 30.0f && ! run->glyphs.isEmpty())
                {
                    ++titleLines;
                    break;
                }
        EXPECT_EQ (titleLines, 1) << width;
        EXPECT_LE (card.layout.getLine (1).lineOrigin.y - card.layout.getLine (0).lineOrigin.y, 41.0f) << width;
    }
}
