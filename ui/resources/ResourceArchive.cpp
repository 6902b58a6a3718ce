/*
 * Finds entries by name in a zip held in memory and turns them into streams, drawables or images.
 * Skins have their placeholder colours replaced as text before they are parsed, and pictures go
 * through decodeCheckedPNG. The free functions at the end forward to an archive that may be null,
 * so callers need no test of their own.
 */
#include "ui/resources/ResourceArchive.h"

#include "ui/resources/CheckedPNG.h"

namespace korvane::resources
{
// Written at build time by korvane_pack_resources.
extern const unsigned char packedArchive[];
extern const std::size_t packedArchiveSize;
} // namespace korvane::resources

// The zip reads through stream without owning it, so stream must stay declared before zip: it is
// then built first and destroyed last. Null data becomes an empty stream and so an archive without
// entries.
ResourceArchive::ResourceArchive (const void* data, size_t size, juce::Colour a, juce::Colour b)
    : stream (data, data != nullptr ? size : 0, false)
    , zip (stream)
    , colourA (a)
    , colourB (b)
    , colourAText (colourToHexText (a))
    , colourBText (colourToHexText (b))
{
}

const void* ResourceArchive::getPackedArchiveData (size_t& size)
{
    size = korvane::resources::packedArchiveSize;
    return korvane::resources::packedArchive;
}

std::unique_ptr<juce::InputStream> ResourceArchive::openResourceStream (const juce::String& entryName)
{
    const int index = zip.getIndexOfFileName (entryName, false);
    if (index < 0)
        return {};
    return std::unique_ptr<juce::InputStream> (zip.createStreamForEntry (index));
}

std::unique_ptr<juce::Drawable> ResourceArchive::loadSVG (const juce::String& name)
{
    auto in = openResourceStream (name + ".svg");
    if (in == nullptr)
        return {};

    auto text = in->readEntireStreamAsString();
    // Replacing in the raw text reaches a colour wherever the skin writes it, in an attribute or
    // in a style. With colour A 0xff00467a, "#ffff00" becomes "#00467a".
    if (substituteColours)
        text = text.replace ("#FFFF00", colourAText, true).replace ("#FF00FF", colourBText, true);

    auto xml = juce::parseXML (text);
    if (xml == nullptr)
        return {};
    return juce::Drawable::createFromSVG (*xml);
}

juce::Image ResourceArchive::loadPNG (const juce::String& name)
{
    auto in = openResourceStream (name + ".png");
    if (in == nullptr)
        return {};
    juce::MemoryBlock data;
    in->readIntoMemoryBlock (data);
    // The check needs the whole file in one block, hence the copy out of the stream. A damaged
    // picture gives the null image, just as a missing one does.
    return decodeCheckedPNG (data.getData(), data.getSize());
}

//==============================================================================
std::unique_ptr<juce::InputStream> openResourceStream (ResourceArchive* archive, const juce::String& entryName)
{
    return archive != nullptr ? archive->openResourceStream (entryName) : nullptr;
}

std::unique_ptr<juce::Drawable> loadSVG (ResourceArchive* archive, const juce::String& name)
{
    return archive != nullptr ? archive->loadSVG (name) : nullptr;
}

juce::Image loadPNG (ResourceArchive* archive, const juce::String& name)
{
    return archive != nullptr ? archive->loadPNG (name) : juce::Image();
}
