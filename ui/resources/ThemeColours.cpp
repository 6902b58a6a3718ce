/*
 * Maps an edition code to its pair of theme colours and formats colours as text for the skins.
 */
#include "ui/resources/ThemeColours.h"

#include "ui/resources/Edition.h"

namespace
{
struct EditionColours
{
    int edition;
    juce::uint32 colourA;
    juce::uint32 colourB;
};

const EditionColours editionColourTable[] = {
    {bassEdition, 0xff00467a, 0xff0088a8},
    {guitarEdition, 0xff682941, 0xffa64165},
};
const EditionColours otherEditionColours{0, 0xffba5536, 0xffda6a48};
} // namespace

juce::Colour getEditionColour (int edition, float shade)
{
    // Starts from the shared pair, so a code without a row, such as violinEdition, keeps it.
    auto row = otherEditionColours;
    for (auto& candidate : editionColourTable)
        if (candidate.edition == edition)
            row = candidate;

    // The shade is a switch, not a blend: 0.5 gives colour A just as 1.0 does.
    return juce::Colour (shade != 0.0f ? row.colourA : row.colourB);
}

juce::String colourToHexText (juce::Colour colour)
{
    // Two padded digits per channel keep the text at seven characters: 0xff00467a gives "#00467a".
    return juce::String::formatted ("#%02x%02x%02x", (int) colour.getRed(), (int) colour.getGreen(),
                                    (int) colour.getBlue());
}
