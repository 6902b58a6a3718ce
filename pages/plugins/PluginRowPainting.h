#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** How the plug-in pages' lists paint a row: one line of text in "sergoe" 18 from x 0 with its
    baseline at y 14, white on the theme colour when selected, else dark grey on transparent white. */
namespace PluginRowPainting
{
constexpr juce::uint32 darkGrey = 0xff555555;
constexpr juce::uint32 clearWhite = 0x00ffffff;

juce::Font getRowFont();
void paintRow (juce::Graphics& g, const juce::String& text, bool selected);
} // namespace PluginRowPainting
