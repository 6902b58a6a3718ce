/*
 * Paints list and table rows with one shared text style. A table row needs its background first
 * and then its cells, while paintRow does both.
 */
#include "ui/widgets/ListRowPainting.h"

#include "ui/resources/ThemeColours.h"

namespace ListRowPainting
{
juce::Font getRowFont()
{
    return juce::Font ("sergoe", 18.0f, juce::Font::plain);
}

void paintRow (juce::Graphics& g, const juce::String& text, bool selected)
{
    g.fillAll (selected ? ThemeColours::themeColour : juce::Colour (clearWhite));
    paintTableCell (g, text, 0, selected);
}

void paintTableRowBackground (juce::Graphics& g, bool selected)
{
    // clearWhite has zero alpha, so an unselected row leaves whatever is behind it visible.
    g.fillAll (juce::Colour (selected ? selectedTableGrey : clearWhite));
}

void paintTableCell (juce::Graphics& g, const juce::String& text, int x, bool selected)
{
    g.setColour (selected ? juce::Colours::white : juce::Colour (darkGrey));
    g.setFont (getRowFont());
    g.drawSingleLineText (text, x, 14, juce::Justification::left);
}
} // namespace ListRowPainting
