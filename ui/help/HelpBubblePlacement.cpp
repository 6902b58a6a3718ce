/*
 * Computes where a help card and its arrow go on one side of a hole, as pure geometry that changes
 * no component. A caller picks a position along the hole's edge, gets the arrow's box for it, asks
 * for a card width behind that box, and passes both to cardAt() with the height of the laid-out
 * text. The unit vector towardsCard decides each step, so opposite sides share their code and
 * differ only in its sign.
 */
#include "ui/help/HelpBubblePlacement.h"

const HelpBubblePlacement::Row HelpBubblePlacement::rows[4] = {
    {HelpCardSide::above, {0, -1}},
    {HelpCardSide::below, {0, 1}},
    {HelpCardSide::left, {-1, 0}},
    {HelpCardSide::right, {1, 0}},
};

// Searches by side, so the order of the rows is free, except that the first one also serves a
// value found in no row.
const HelpBubblePlacement::Row& HelpBubblePlacement::rowOf (HelpCardSide side)
{
    for (const auto& row : rows)
        if (row.side == side)
            return row;
    jassertfalse;
    return rows[0];
}

HelpBubblePlacement::HelpBubblePlacement (HelpCardSide s, juce::Rectangle<int> h, juce::Rectangle<int> r)
    : side (s)
    , towardsCard (rowOf (s).towardsCard)
    , hole (h)
    , room (r)
{
}

bool HelpBubblePlacement::runsVertically() const noexcept
{
    return towardsCard.x == 0;
}

std::vector<int> HelpBubblePlacement::positionsFromMiddle() const
{
    const bool vertical = runsVertically();
    const int start = vertical ? hole.getX() : hole.getY();
    const int span = vertical ? hole.getWidth() : hole.getHeight();
    const int middle = start + (span - headSize) / 2;
    std::vector<int> positions{middle};
    // The centred arrow then sticks out evenly: for a span of 20 it starts 5 before the hole.
    if (span < headSize)
        return positions;
    const int low = start, high = start + span - headSize;
    // Alternates between the two directions until both ends are reached. A hole at 100 with a span
    // of 40 gives 105, 106, 104 and so on to 110, 100.
    for (int step = 1; middle - step >= low || middle + step <= high; ++step)
    {
        if (middle + step <= high)
            positions.push_back (middle + step);
        if (middle - step >= low)
            positions.push_back (middle - step);
    }
    return positions;
}

juce::Rectangle<int> HelpBubblePlacement::arrowBox (int length, int position) const
{
    if (runsVertically())
        return {position, towardsCard.y < 0 ? hole.getY() - length : hole.getBottom(), headSize, length};
    return {towardsCard.x < 0 ? hole.getX() - length : hole.getRight(), position, length, headSize};
}

juce::Path HelpBubblePlacement::arrowOutline (juce::Rectangle<int> box) const
{
    // Drawn along the direction towards the card, from the tip on the hole's edge.
    const auto b = box.toFloat();
    const juce::Point<float> along ((float) towardsCard.x, (float) towardsCard.y);
    // Swapping the coordinates of an axis-aligned unit vector gives a perpendicular one; this
    // would not hold for a slanted direction.
    const juce::Point<float> across (along.y, along.x);
    const float length = runsVertically() ? b.getHeight() : b.getWidth();
    const auto centre = b.getCentre();
    // Half a length back from the centre, against the card's direction, lies the hole's edge.
    const auto tip = centre - along * (length / 2.0f);
    const auto headBase = tip + along * (float) headSize;
    const auto tail = tip + along * length;
    const float head = (float) headSize / 2.0f, shaft = (float) shaftWidth / 2.0f;

    juce::Path path;
    path.startNewSubPath (tip);
    path.lineTo (headBase + across * head);
    path.lineTo (headBase + across * shaft);
    path.lineTo (tail + across * shaft);
    path.lineTo (tail - across * shaft);
    path.lineTo (headBase - across * shaft);
    path.lineTo (headBase - across * head);
    path.closeSubPath();
    return path;
}

int HelpBubblePlacement::askedCardWidth (juce::Rectangle<int> arrow, int minimumWidth) const
{
    // minimumWidth plays no part here; only beside the hole can a card be refused for being too
    // narrow.
    if (runsVertically())
        return juce::jmin (room.getWidth(), juce::jlimit (250, 450, hole.getWidth()));
    const int free = towardsCard.x < 0 ? arrow.getX() - room.getX() : room.getRight() - arrow.getRight();
    // With 260 free and a minimum of 220 the width is 260; with 200 free it is 200, which the next
    // line turns into 0.
    const int width = juce::jmin (free, juce::jmax (300, minimumWidth));
    return width >= minimumWidth ? width : 0;
}

juce::Rectangle<int> HelpBubblePlacement::cardAt (juce::Rectangle<int> arrow, int cardWidth, int cardHeight) const
{
    // Centred on the hole within the room, then moved as little as keeps the arrow's tail on the card.
    const auto withinRoom = [] (int centred, int low, int high)
    { return juce::jmax (low, juce::jmin (centred, high)); };
    if (runsVertically())
    {
        int x = withinRoom (hole.getCentreX() - cardWidth / 2, room.getX(), room.getRight() - cardWidth);
        // Applied last, so the arrow's full width stays on the card even if that pushes the card
        // out of the room; a caller that cares must check the result. The card must be at least as
        // wide as the arrow, or the limits cross.
        x = juce::jlimit (arrow.getRight() - cardWidth, arrow.getX(), x);
        const int y = towardsCard.y < 0 ? arrow.getY() - cardHeight : arrow.getBottom();
        return {x, y, cardWidth, cardHeight};
    }
    int y = withinRoom (hole.getCentreY() - cardHeight / 2, room.getY(), room.getBottom() - cardHeight);
    y = juce::jlimit (arrow.getBottom() - cardHeight, arrow.getY(), y);
    const int x = towardsCard.x < 0 ? arrow.getX() - cardWidth : arrow.getRight();
    return {x, y, cardWidth, cardHeight};
}
