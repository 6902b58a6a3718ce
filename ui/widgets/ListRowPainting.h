#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** How the pages' file and plug-in lists paint a row: one line of text in "sergoe" 18 with its baseline at
    y 14, dark grey on transparent white; a selected row is white text on the theme colour in a plain list,
    on grey in a table. */
namespace ListRowPainting
{
constexpr juce::uint32 darkGrey = 0xff555555;
constexpr juce::uint32 clearWhite = 0x00ffffff;
constexpr juce::uint32 selectedTableGrey = 0xff808080;

juce::Font getRowFont();
/** A plain list's row: its background and text from x 0. */
void paintRow (juce::Graphics& g, const juce::String& text, bool selected);
/** A table row's background. */
void paintTableRowBackground (juce::Graphics& g, bool selected);
/** A table cell's text from x. */
void paintTableCell (juce::Graphics& g, const juce::String& text, int x, bool selected);
} // namespace ListRowPainting
