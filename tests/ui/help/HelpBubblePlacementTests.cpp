#include "ui/help/HelpBubblePlacement.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
using Rect = juce::Rectangle<int>;

const Rect hole (400, 300, 120, 40);
const Rect room (4, 36, 952, 593);

/** Whether the outline covers a pixel of area. */
bool drawsOver (const juce::Path& outline, Rect area)
{
    juce::EdgeTable covered (area, outline, {});
    return ! covered.isEmpty();
}

TEST (HelpBubblePlacement, OnEverySideTheArrowRunsFromTheHolesEdgeToTheCard)
{
    const struct
    {
        HelpCardSide side;
        Rect arrow; // at the longest length, centred on the hole
        Rect card;  // a 260 x 120 card at its tail
    } cases[] = {
        {HelpCardSide::above, {445, 205, 30, 95}, {330, 85, 260, 120}},
        {HelpCardSide::below, {445, 340, 30, 95}, {330, 435, 260, 120}},
        {HelpCardSide::left, {305, 305, 95, 30}, {45, 260, 260, 120}},
        {HelpCardSide::right, {520, 305, 95, 30}, {615, 260, 260, 120}},
    };
    for (const auto& expected : cases)
    {
        SCOPED_TRACE ((int) expected.side);
        const HelpBubblePlacement placement (expected.side, hole, room);
        const auto positions = placement.positionsFromMiddle();
        ASSERT_FALSE (positions.empty());
        const auto arrow = placement.arrowBox (HelpBubblePlacement::longestArrow, positions.front());
        EXPECT_EQ (arrow, expected.arrow);
        EXPECT_EQ (placement.cardAt (arrow, 260, 120), expected.card);

        // The arrow draws right up to the hole's edge and not into it, and reaches the card.
        const auto outline = placement.arrowOutline (arrow);
        EXPECT_FALSE (drawsOver (outline, hole));
        EXPECT_TRUE (drawsOver (outline, hole.expanded (1)));
        EXPECT_FALSE (drawsOver (outline, expected.card));
        EXPECT_TRUE (drawsOver (outline, expected.card.expanded (1)));
        EXPECT_TRUE (arrow.contains (outline.getBounds().getSmallestIntegerContainer()));
    }
}

TEST (HelpBubblePlacement, TheArrowSlidesFromTheMiddleOutwardsAndTheCardFollowsIt)
{
    const HelpBubblePlacement below (HelpCardSide::below, hole, room);
    const auto positions = below.positionsFromMiddle();
    // Every place where the head stays within the hole's width, each once, nearest the middle first.
    ASSERT_EQ (positions.size(), (size_t) (hole.getWidth() - HelpBubblePlacement::headSize + 1));
    EXPECT_EQ (positions[0], 445);
    EXPECT_EQ (positions[1], 446);
    EXPECT_EQ (positions[2], 444);
    EXPECT_EQ (*std::min_element (positions.begin(), positions.end()), hole.getX());
    EXPECT_EQ (*std::max_element (positions.begin(), positions.end()), hole.getRight() - 30);

    // A card narrower than the slide keeps the arrow's tail on it.
    const auto atLeftEnd = below.arrowBox (60, hole.getX());
    const auto card = below.cardAt (atLeftEnd, 250, 100);
    EXPECT_EQ (card.getY(), hole.getBottom() + 60);
    EXPECT_LE (card.getX(), atLeftEnd.getX());
    EXPECT_GE (card.getRight(), atLeftEnd.getRight());

    // A hole narrower than the head has the centred place only.
    const HelpBubblePlacement narrow (HelpCardSide::above, {100, 100, 12, 12}, room);
    EXPECT_EQ (narrow.positionsFromMiddle(), std::vector<int> ({91}));
}

TEST (HelpBubblePlacement, ASideCardIsAsWideAsTheRoomLeavesAndNoneWhereItLeavesTooLittle)
{
    const HelpBubblePlacement left (HelpCardSide::left, hole, room);
    const HelpBubblePlacement right (HelpCardSide::right, hole, room);
    const HelpBubblePlacement above (HelpCardSide::above, hole, room);
    EXPECT_EQ (left.askedCardWidth (left.arrowBox (95, 305), 220), 300);
    EXPECT_EQ (left.askedCardWidth (left.arrowBox (95, 305), 301), 301); // a long title widens it
    EXPECT_EQ (left.askedCardWidth (left.arrowBox (95, 305), 302), 0);   // wider than the room
    EXPECT_EQ (above.askedCardWidth (above.arrowBox (95, 445), 220), 250);

    const HelpBubblePlacement nearTheEdge (HelpCardSide::left, {250, 300, 100, 40}, room);
    EXPECT_EQ (nearTheEdge.askedCardWidth (nearTheEdge.arrowBox (95, 305), 220), 0);
    EXPECT_EQ (nearTheEdge.askedCardWidth (nearTheEdge.arrowBox (45, 305), 220), 0);
    EXPECT_EQ (nearTheEdge.askedCardWidth (nearTheEdge.arrowBox (45, 305), 200), 201);
    EXPECT_EQ (right.askedCardWidth (right.arrowBox (95, 305), 220), 300);
    const HelpBubblePlacement nearTheRight (HelpCardSide::right, {600, 300, 200, 40}, room);
    EXPECT_EQ (nearTheRight.askedCardWidth (nearTheRight.arrowBox (95, 305), 220), 0);
    EXPECT_EQ (nearTheRight.askedCardWidth (nearTheRight.arrowBox (45, 305), 100), 111);
}
} // namespace
