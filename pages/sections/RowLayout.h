#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** One column of the section grid: where the next component goes and how far a placement moves on. */
struct GridCursor
{
    int x = 0;
    int y = 0;
    int width = 0;
    int gap = 0;
    /** The y of the row placed last, so a second column can join that row. */
    int rowY = 0;

    /** Gives component this column's x and width, height h at the cursor, and moves the cursor below it. */
    void place (juce::Component& component, int h);
    /** Moves this cursor onto the row that other placed last. */
    void joinRow (const GridCursor& other) noexcept;
};

/** The row grid of a section panel: fill the inputs, call layoutRows, then place rows through the cursors.
    @code
    RowLayout grid;
    grid.width = getWidth();
    layoutRows (grid, 0);
    grid.placeHeader (header.get());
    grid.placeRow (gainTitle.get(), gainSlider.get());
    grid.full.place (*graph, 100);
    @endcode
*/
struct RowLayout
{
    int width = 0;
    int margin = 5;
    int rowGap = 5;
    int rowHeight = 21;
    int headerHeight = 21;
    /** The title column's share of the inner width; a section whose titles need more asks for it here,
        and the control column gives it up. */
    float labelShare = 0.45f;

    int innerWidth = 0;
    int labelWidth = 0;
    int halfCell = 0;

    GridCursor full;
    GridCursor label;
    GridCursor value;
    GridCursor valueHalf1;
    GridCursor valueHalf2;

    /** The standard placements every section's resized uses; a null component takes no space. */
    /** The header strip across the whole width at the label cursor; label and full move below it. */
    void placeHeader (juce::Component* header);
    /** A row: title in the label column, control in the value column beside it. */
    void placeRow (juce::Component* title, juce::Component* control);
    /** A row whose two controls share the value column. */
    void placeRow (juce::Component* title, juce::Component* left, juce::Component* right);
    /** A plug-in row's "Show" button in the label column, on the row placed last; the row's title, when
        given, ends before the button instead of running under it. */
    void placeShowButton (juce::Component* button, juce::Component* title = nullptr);

    /** The width of a row's "Show" button, which sits in the label column ending M inside it. */
    int showButtonWidth() const noexcept;
    int showButtonX() const noexcept { return labelWidth - showButtonWidth(); }
};

/** Single-precision value taken to the nearest integer, halves to the even neighbour. */
int roundHalfToEven (float value) noexcept;

/** Computes the derived widths and the five cursors of layout from its inputs, every cursor at startY. */
void layoutRows (RowLayout& layout, int startY);
