/*
 * Divides a section panel into a label column and a value column and stacks rows down them.
 * layoutRows must run first, since it derives the widths and sets the cursors that the placements
 * use. The label cursor leads: each row advances it, and the value cursors then join the row it
 * placed last. Only placeHeader moves the full-width cursor along with it.
 */
#include "pages/sections/RowLayout.h"

#include <cmath>

void GridCursor::place (juce::Component& component, int h)
{
    // setBounds clamps a negative width (a panel too narrow for its grid) to 0.
    component.setBounds (x, y, width, h);
    // Kept before y moves on, because joinRow and placeShowButton need the top of this row.
    rowY = y;
    y = y + h + gap;
}

void GridCursor::joinRow (const GridCursor& other) noexcept
{
    y = other.rowY;
    rowY = other.rowY;
}

int roundHalfToEven (float value) noexcept
{
    // nearbyint follows the default rounding mode, which is to nearest with ties to even.
    return (int) std::nearbyint (value);
}

int RowLayout::showButtonWidth() const noexcept
{
    return roundHalfToEven ((float) halfCell * 0.6f);
}

void layoutRows (RowLayout& layout, int startY)
{
    // With width 310 and the default inputs, innerWidth is 300, labelWidth 135 and halfCell (300 -
    // 135 - 10) / 2 = 77. The value column starts at 140 and is 160 wide; its halves start at 140
    // and 222.
    const int w = layout.width;
    const int m = layout.margin;
    const int v = layout.rowGap;

    layout.innerWidth = w - 2 * m;
    const int c = layout.innerWidth;
    layout.labelWidth = roundHalfToEven ((float) c * layout.labelShare);
    const int e = layout.labelWidth;
    layout.halfCell = (c - e - 2 * m) / 2; // C++ division truncates toward zero, also for negatives
    const int f = layout.halfCell;

    auto cursor = [startY] (int x, int width, int gap) { return GridCursor{x, startY, width, gap, 0}; };
    layout.full = cursor (0, w, m);
    layout.label = cursor (m, e, v);
    layout.value = cursor (e + m, c - e - m, v);
    layout.valueHalf1 = cursor (e + m, f, v);
    layout.valueHalf2 = cursor (e + f + 2 * m, f, v);
}

void RowLayout::placeHeader (juce::Component* header)
{
    if (header == nullptr)
        return;
    header->setBounds (0, label.y, width, headerHeight);
    label.rowY = label.y;
    label.y += headerHeight + label.gap;
    full.rowY = label.rowY;
    full.y = label.y;
}

namespace
{
/** Puts title (or, without one, an empty row) in the label column; false when the row has nothing. */
bool startRow (RowLayout& layout, juce::Component* title, bool hasControls)
{
    if (title == nullptr && ! hasControls)
        return false;
    if (title != nullptr)
        layout.label.place (*title, layout.rowHeight);
    else
    {
        // Moves the cursor as place would, 21 + 5 = 26 pixels by default, so an untitled control
        // still gets its own row.
        layout.label.rowY = layout.label.y;
        layout.label.y += layout.rowHeight + layout.label.gap;
    }
    return true;
}

void placeBeside (GridCursor& cursor, const GridCursor& row, juce::Component* component, int height)
{
    if (component == nullptr)
        return;
    // Joining first discards the column's own y, which lags behind when earlier rows did not use
    // that column.
    cursor.joinRow (row);
    cursor.place (*component, height);
}
} // namespace

void RowLayout::placeRow (juce::Component* title, juce::Component* control)
{
    if (startRow (*this, title, control != nullptr))
        placeBeside (value, label, control, rowHeight);
}

void RowLayout::placeRow (juce::Component* title, juce::Component* left, juce::Component* right)
{
    if (! startRow (*this, title, left != nullptr || right != nullptr))
        return;
    placeBeside (valueHalf1, label, left, rowHeight);
    placeBeside (valueHalf2, label, right, rowHeight);
}

void RowLayout::placeShowButton (juce::Component* button, juce::Component* title)
{
    if (button == nullptr)
        return;
    button->setBounds (showButtonX(), label.rowY, showButtonWidth(), rowHeight);
    // A hidden button leaves the title its full width. At width 310 a visible one starts at 135 -
    // 46 = 89, so a title at x 5 shrinks to 82.
    if (title != nullptr && button->isVisible())
        title->setSize (juce::jmax (0, showButtonX() - 2 - title->getX()), title->getHeight());
}
