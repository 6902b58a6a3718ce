/*
 * Checks how a section lays out its rows, takes on its theme and opens help pages. A small section
 * subclass creates its children and positions them in resized() with a RowLayout, so giving it a
 * size runs the whole layout. Expected bounds stand in a table by width, and one further test
 * drives the grid directly for values that a component's bounds would hide. Colours are read from
 * a title label and from a painted snapshot. Help requests are read back from a shared registry,
 * which has to be emptied before and after use.
 */
#include "pages/sections/RowLayout.h"
#include "pages/sections/SectionComponent.h"
#include "support/app/ControllerFixture.h"
#include "support/ui/ComponentTesting.h"
#include "support/ui/TestArchives.h"
#include "ui/help/HelpRegistry.h"
#include "ui/widgets/KVHeaderComponent.h"

#include <gtest/gtest.h>

namespace
{
using korvane::test::ControllerTest;

/** A section laid out by the standard rule: a header, a plain row, a row the section did not create, a
    row split in two halves and a plug-in row with its "Show" button. */
struct GridSection : SectionComponent, KVHeaderListener
{
    // The base class's factories return raw pointers, and these members take ownership of them. As
    // members of the derived struct they are destroyed before the SectionComponent base, and a
    // JUCE component leaves its parent when it is deleted, so the base finds no dangling children.
    std::unique_ptr<KVHeaderComponent> header;
    std::unique_ptr<juce::Label> plainTitle, splitTitle, pluginTitle;
    std::unique_ptr<juce::Component> plainControl, leftHalf, rightHalf, pluginControl, showButton;
    std::unique_ptr<juce::Component> missingTitle, missingControl; // never created

    GridSection (KorvaneInterface& controller, bool light)
        : SectionComponent (controller, light)
    {
        header.reset (addHeader ("Section", this));
        plainTitle.reset (addTitleLabel ("Plain"));
        splitTitle.reset (addTitleLabel ("Split"));
        pluginTitle.reset (addTitleLabel ("Plug-in"));
        for (auto* control : {&plainControl, &leftHalf, &rightHalf, &pluginControl, &showButton})
        {
            control->reset (new juce::Component());
            addAndMakeVisible (control->get());
        }
    }

    void headerButtonClicked() override {}

    void resized() override
    {
        // The grid is built anew for each resize because its cells depend on the width. Placing a
        // row moves the layout down, so the order of the calls is the order on screen: layoutRows,
        // the header, then the rows.
        RowLayout grid;
        grid.width = getWidth();
        layoutRows (grid, 0);
        grid.placeHeader (header.get());
        grid.placeRow (plainTitle.get(), plainControl.get());
        grid.placeRow (missingTitle.get(), missingControl.get());
        grid.placeRow (splitTitle.get(), leftHalf.get(), rightHalf.get());
        grid.placeRow (pluginTitle.get(), pluginControl.get());
        // The button shares the row placed just before it: it lands at y 78 beside the plug-in
        // control and opens no fourth row.
        grid.placeShowButton (showButton.get());
    }
};

class SectionComponentTest : public ControllerTest
{
protected:
    // The controller gets a raw pointer to the archive. Members are initialised in this order and
    // destroyed in reverse, so the archive is there first and outlives the controller.
    std::unique_ptr<ResourceArchive> archive = openPackedArchive (guitarEdition);
    std::unique_ptr<KorvaneInterface> controller = makeController (guitarEdition, archive.get());
};

struct GridCase
{
    int width;
    // With a margin of 5, width 300 leaves 290. The label takes 45 percent of that, 130 after
    // rounding; the value starts at 130 + 5 = 135 and gets 290 - 130 - 5 = 155.
    int labelWidth, valueX, valueWidth;
    // At width 300 the halves share 290 - 130 - 10 = 150, so they are 75 wide and the second
    // starts at 135 + 75 + 5 = 215.
    int half1X, half2X, halfWidth;
    // The button's right edge falls on the label width, 85 + 45 = 130 and 92 + 48 = 140, so it
    // lies over the right end of the title's cell.
    int showX, showWidth;
};

// 300: 130.5 rounds to the even 130; 320: 139.5 rounds up to the even 140; 20: the halves come out negative
// and the components get width 0.
const GridCase gridCases[] = {
    {300, 130, 135, 155, 135, 215, 75, 85, 45},
    {320, 140, 145, 165, 145, 230, 80, 92, 48},
    {20, 4, 9, 1, 9, 12, 0, 5, 0},
};

TEST_F (SectionComponentTest, RowsFollowTheGridAtEveryWidth)
{
    for (const auto& c : gridCases)
    {
        SCOPED_TRACE (c.width);
        GridSection section (*controller, true);
        // Leaving the initial empty size makes JUCE call resized() at once. The height plays no
        // part, as the layout reads the width alone.
        section.setSize (c.width, 120);

        EXPECT_EQ (section.header->getBounds(), juce::Rectangle<int> (0, 0, c.width, 21));
        // The row that was never created takes no space: the rows stand at 26, 52 and 78.
        const int rowYs[] = {26, 52, 78};
        juce::Label* titles[] = {section.plainTitle.get(), section.splitTitle.get(), section.pluginTitle.get()};
        for (int row = 0; row < 3; ++row)
            EXPECT_EQ (titles[row]->getBounds(), juce::Rectangle<int> (5, rowYs[row], c.labelWidth, 21)) << row;

        EXPECT_EQ (section.plainControl->getBounds(), juce::Rectangle<int> (c.valueX, 26, c.valueWidth, 21));
        EXPECT_EQ (section.leftHalf->getBounds(), juce::Rectangle<int> (c.half1X, 52, c.halfWidth, 21));
        EXPECT_EQ (section.rightHalf->getBounds(), juce::Rectangle<int> (c.half2X, 52, c.halfWidth, 21));
        EXPECT_EQ (section.pluginControl->getBounds(), juce::Rectangle<int> (c.valueX, 78, c.valueWidth, 21));
        EXPECT_EQ (section.showButton->getBounds(), juce::Rectangle<int> (c.showX, 78, c.showWidth, 21));
    }
}

TEST (RowLayout, FullCursorSpansThePanelBelowTheHeaderAndNegativeHalvesTruncateTowardZero)
{
    juce::Component header, graph;
    RowLayout grid;
    grid.width = 300;
    layoutRows (grid, 0);
    grid.placeHeader (&header);
    // The header's 21 and the gap of 5 put the graph at y 26. Placing it moves the cursor on by
    // its height and the gap: 26 + 40 + 5 = 71.
    grid.full.place (graph, 40);
    EXPECT_EQ (graph.getBounds(), juce::Rectangle<int> (0, 26, 300, 40));
    EXPECT_EQ (grid.full.y, 71); // full's gap is the margin

    grid.width = 19; // C = 9, E = round (4.05) = 4, C - E - 2M = -5, F = -2 (not -3)
    layoutRows (grid, 7);
    // Read from the grid itself, since a component would turn the negative width into 0 and hide
    // which way it was rounded.
    EXPECT_EQ (grid.halfCell, -2);
    EXPECT_EQ (grid.valueHalf2.x, 4 + -2 + 10);
    EXPECT_EQ (grid.label.y, 7);
    EXPECT_EQ (grid.label.rowY, 0);
}

TEST_F (SectionComponentTest, ThemeSetsTheBackgroundAndTheTitleColour)
{
    struct
    {
        bool light;
        juce::Colour background, title;
    } cases[] = {
        {true, juce::Colour (200, 200, 200), juce::Colours::darkgrey}, // the factory's colour stays
        {false, juce::Colour (0xff303030), juce::Colour (0xffb0b0b0)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.light);
        GridSection section (*controller, c.light);
        EXPECT_EQ (section.getResources(), archive.get());
        EXPECT_EQ (section.plainTitle->findColour (juce::Label::textColourId), c.title);
        EXPECT_EQ (section.plainTitle->getText(), "Plain");
        EXPECT_TRUE (section.plainTitle->getTooltip().isEmpty());

        // Painted alone: the rounded box fills the bounds but for its corners.
        SectionComponent frame (*controller, c.light);
        // This size puts the centre at (30, 20) and the last pixel at (59, 39). An alpha under 128
        // means less than half opaque, which leaves room for smoothed corner edges.
        frame.setSize (60, 40);
        const auto image = snapshot (frame);
        EXPECT_EQ (image.getPixelAt (30, 20), c.background);
        EXPECT_EQ (image.getPixelAt (0, 20), c.background);
        EXPECT_EQ (image.getPixelAt (30, 0), c.background);
        EXPECT_LT (image.getPixelAt (0, 0).getAlpha(), 128);
        EXPECT_LT (image.getPixelAt (59, 39).getAlpha(), 128);
    }
}

TEST_F (SectionComponentTest, HelpListEndsAtTheFirstTerminator)
{
    struct
    {
        std::vector<HelpPageId> ids, shown;
    } cases[] = {
        {{bufferSizeHelp, midiInputsHelp, instanceNameHelp, SectionComponent::helpListEnd},
         {bufferSizeHelp, midiInputsHelp, instanceNameHelp}},
        {{bufferSizeHelp, SectionComponent::helpListEnd, instanceNameHelp, hostHelp}, {bufferSizeHelp}},
        {{bufferSizeHelp, SectionComponent::helpListEnd}, {bufferSizeHelp}},
        {{introductionHelp, keyboardHelp, SectionComponent::helpListEnd}, {introductionHelp, keyboardHelp}},
        {{midiStackHelp, outputStackHelp},
         {midiStackHelp, outputStackHelp}}, // no terminator: the list ends where it ends
    };
    for (const auto& c : cases)
        EXPECT_EQ (SectionComponent::collectHelpIds (c.ids), c.shown);

    // The registry is a singleton, so requests left over from elsewhere would turn up in the
    // comparison below. The reset at the end keeps these requests from later tests.
    HelpRegistry::getInstance().reset();
    SectionComponent frame (*controller, true);
    frame.showHelpPages ("Tour", {bufferSizeHelp, midiInputsHelp, SectionComponent::helpListEnd, instanceNameHelp});
    frame.showHelpPages ("Tour", {tuningHelp, SectionComponent::helpListEnd});
    frame.showHelpPages ("Tour", {SectionComponent::helpListEnd,
                                  pluginInWorkstationHelp}); // no page before the terminator: nothing opens
    frame.showHelpPages ("Tour", {trackingIssuesHelp});
    // Four calls leave three requests: the one whose list began with the terminator adds no empty
    // entry.
    const std::vector<std::vector<HelpPageId>> expected{
        {bufferSizeHelp, midiInputsHelp}, {tuningHelp}, {trackingIssuesHelp}};
    EXPECT_EQ (HelpRegistry::getInstance().getShownRequests(), expected);
    HelpRegistry::getInstance().reset();
}

} // namespace
