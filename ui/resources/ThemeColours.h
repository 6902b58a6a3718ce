#pragma once

#include <juce_graphics/juce_graphics.h>

/** The program-wide look constants that every panel shares.

    The theme colour starts transparent black; KVLookAndFeel sets it to the running edition's colour A
    when it is made, before any window paints. The rest is fixed. Message thread only.
*/
struct ThemeColours
{
    /** The running edition's darker theme colour (colour A). */
    static inline juce::Colour themeColour{};
    /** The card grey (200, 200, 200). */
    static inline const juce::Colour grey{(juce::uint8) 200, (juce::uint8) 200, (juce::uint8) 200};
    /** The light grey (236, 236, 236). */
    static inline const juce::Colour lightGrey{(juce::uint8) 236, (juce::uint8) 236, (juce::uint8) 236};
    /** The typeface name widgets use unless told otherwise. */
    static constexpr const char* defaultTypefaceName = "bebas";
};

//==============================================================================
/** The edition's theme colour: colour A (the darker one) when shade is not 0, colour B (the brighter one)
    when it is. Bass (20) and guitar (10) have their own pair; every other edition shares one. */
juce::Colour getEditionColour (int edition, float shade);

/** The colour as "#rrggbb" in lower-case hexadecimal, without alpha: the form the skins are written in. */
juce::String colourToHexText (juce::Colour colour);
