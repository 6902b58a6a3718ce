#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

/** The side of a lit hole on which a help card stands; its arrow points from the card to the hole. */
enum class HelpCardSide
{
    above,
    below,
    left,
    right
};

/** Where a help card and its arrow stand on one side of a lit hole. The arrow's tip touches the hole's
    edge and its tail the card, so the arrow's length is the gap between them; the arrow may slide along
    that edge (and shorten) to find a path over nothing else of the window, and the card follows it.

    Each side is one row of data: the direction from the hole to the card. Everything else (where the
    arrow starts and ends, where the card goes, how wide it may be) follows from that row, the hole and
    the room the cards may use.
    @code
    const HelpBubblePlacement below (HelpCardSide::below, hole, room);
    const auto arrow = below.arrowBox (HelpBubblePlacement::longestArrow, below.positionsFromMiddle().front());
    const auto card = below.cardAt (arrow, below.askedCardWidth (arrow, 220), 120);
    @endcode */
class HelpBubblePlacement
{
public:
    /** The arrow's head is as long as it is wide; its shaft is narrower. */
    static constexpr int headSize = 30;
    static constexpr int shaftWidth = 10;
    /** The arrow's usual length, the gap between the hole and its card, and the least it shortens to. */
    static constexpr int longestArrow = 95;
    static constexpr int shortestArrow = 45;

    HelpBubblePlacement (HelpCardSide side, juce::Rectangle<int> hole, juce::Rectangle<int> room);

    HelpCardSide getSide() const noexcept { return side; }

    /** True for a card above or below the hole, whose arrow runs up or down. */
    bool runsVertically() const noexcept;

    /** The arrow's places along the hole's edge (its box's x for a vertical arrow, else its y), from the
        one centred on the hole outwards; a hole narrower than the arrow's head gives the centred one only. */
    std::vector<int> positionsFromMiddle() const;
    /** The arrow's box for a length, at a place along the hole's edge: its tip on the edge. */
    juce::Rectangle<int> arrowBox (int length, int position) const;
    /** What the arrow in that box draws: head at the hole, shaft to the card. */
    juce::Path arrowOutline (juce::Rectangle<int> box) const;

    /** The width the card asks for behind that arrow: the hole's width within 250 to 450 above or below;
        beside it what the room leaves, at most 300 unless minimumWidth needs more. 0 when the room leaves
        less than minimumWidth. */
    int askedCardWidth (juce::Rectangle<int> arrow, int minimumWidth) const;
    /** The card of that size at the arrow's tail, centred on the hole as far as the room allows, and
        moved only as far as it must to stay at the arrow's tail. */
    juce::Rectangle<int> cardAt (juce::Rectangle<int> arrow, int cardWidth, int cardHeight) const;

private:
    struct Row
    {
        HelpCardSide side;
        /** From the hole towards the card. */
        juce::Point<int> towardsCard;
    };
    static const Row rows[4];
    static const Row& rowOf (HelpCardSide side);

    HelpCardSide side;
    juce::Point<int> towardsCard;
    juce::Rectangle<int> hole, room;
};
