#pragma once

#include "ui/resources/ThemeColours.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** The zip archive of every skin, picture and typeface of the user interface, read in place from the
    program's own constant data.

    The application makes one, with its edition's two theme colours, and every panel keeps a pointer to it.
    SVG skins are drawn once for all editions with two placeholder colours, "#FFFF00" for colour A and
    "#FF00FF" for colour B, which loadSVG replaces (in either letter case) as it reads a skin.

    @code
    size_t size = 0;
    auto* data = ResourceArchive::getPackedArchiveData (size);
    ResourceArchive resources (data, size, getEditionColour (edition, 1.0f), getEditionColour (edition, 0.0f));
    std::unique_ptr<juce::Drawable> arrow (loadSVG (&resources, "downarrow_normal"));
    @endcode

    Not thread-safe: every reader runs on the message thread.
*/
class ResourceArchive
{
public:
    /** Opens the zip archive over data, which is not copied and must outlive this object. */
    ResourceArchive (const void* data, size_t size, juce::Colour colourA, juce::Colour colourB);

    /** The archive built into the program; size receives its length in bytes. */
    static const void* getPackedArchiveData (size_t& size);

    //==============================================================================
    /** A new stream over the uncompressed entry with exactly this name (case included), or null. */
    std::unique_ptr<juce::InputStream> openResourceStream (const juce::String& entryName);

    /** The skin name + ".svg" with the placeholders replaced by the theme colours; null when the archive
        lacks it or it is not an SVG document. */
    std::unique_ptr<juce::Drawable> loadSVG (const juce::String& name);

    /** The picture name + ".png", or the null image when the archive lacks it. */
    juce::Image loadPNG (const juce::String& name);

    //==============================================================================
    /** The edition's darker theme colour, which replaces "#FFFF00". */
    juce::Colour getColourA() const noexcept { return colourA; }
    /** The edition's brighter theme colour, which replaces "#FF00FF". */
    juce::Colour getColourB() const noexcept { return colourB; }
    /** The number of entries in the archive. */
    int getNumEntries() const noexcept { return zip.getNumEntries(); }

private:
    juce::MemoryInputStream stream;
    juce::ZipFile zip;
    bool substituteColours = true;
    juce::Colour colourA, colourB;
    juce::String colourAText, colourBText;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ResourceArchive)
};

//==============================================================================
/** ResourceArchive::openResourceStream on archive; null when archive is null. */
std::unique_ptr<juce::InputStream> openResourceStream (ResourceArchive* archive, const juce::String& entryName);
/** ResourceArchive::loadSVG on archive; null when archive is null. */
std::unique_ptr<juce::Drawable> loadSVG (ResourceArchive* archive, const juce::String& name);
/** ResourceArchive::loadPNG on archive; the null image when archive is null. */
juce::Image loadPNG (ResourceArchive* archive, const juce::String& name);
