/*
 * Paints one list row: the selection flag picks both colours, the background is filled first, and
 * the text goes over it in the shared row font.
 */
#include "pages/plugins/PluginRowPainting.h"
#include "ui/resources/ThemeColours.h"

namespace PluginRowPainting
{
juce::Font getRowFont()
{
    return juce::Font ("sergoe", 18.0f, juce::Font::plain);
}

void paintRow (juce::Graphics& g, const juce::String& text, bool selected)
{
    g.fillAll (selected ? ThemeColours::themeColour : juce::Colour (clearWhite));
    g.setColour (selected ? juce::Colours::white : juce::Colour (darkGrey));
    g.setFont (getRowFont());
    g.drawSingleLineText (text, 0, 14, juce::Justification::left);
}
} // namespace PluginRowPainting
