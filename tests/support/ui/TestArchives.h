#pragma once

#include "ui/resources/ResourceArchive.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <utility>
#include <vector>

/** A zip archive built in memory from (entry name, text) pairs: for archives the program never ships,
    such as one that lacks an entry or holds a broken one. */
inline juce::MemoryBlock makeZipArchive (const std::vector<std::pair<juce::String, juce::String>>& entries)
{
    juce::ZipFile::Builder builder;
    for (auto& [name, text] : entries)
        builder.addEntry (new juce::MemoryInputStream (text.toRawUTF8(), text.getNumBytesAsUTF8(), true), 9, name,
                          juce::Time());
    juce::MemoryOutputStream out;
    builder.writeToStream (out, nullptr);
    return out.getMemoryBlock();
}

/** The program's packed archive with the theme colours of an edition, as the application opens it. */
inline std::unique_ptr<ResourceArchive> openPackedArchive (int edition)
{
    size_t size = 0;
    const void* data = ResourceArchive::getPackedArchiveData (size);
    return std::make_unique<ResourceArchive> (data, size, getEditionColour (edition, 1.0f),
                                              getEditionColour (edition, 0.0f));
}

/** A drawable painted into a transparent image of the given size, stretched to fill it. */
inline juce::Image paintDrawable (const juce::Drawable& drawable, int width, int height)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    drawable.drawWithin (g, {0.0f, 0.0f, (float) width, (float) height}, juce::RectanglePlacement::stretchToFit, 1.0f);
    return image;
}

/** True when both images have the same size and pixels. */
inline bool haveSamePixels (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return false;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;
    return true;
}

/** The pixels of area that differ from expected by more than tolerance in a channel, described for a
    failure message ("" when all match). */
inline juce::String describeMismatches (const juce::Image& image, juce::Rectangle<int> area, juce::Colour expected,
                                        int tolerance = 2)
{
    if (! image.getBounds().contains (area))
        return "area " + area.toString() + " lies outside the image " + image.getBounds().toString();

    int mismatches = 0;
    juce::String first;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto actual = image.getPixelAt (x, y);
            const bool close =
                std::abs (actual.getAlpha() - expected.getAlpha()) <= tolerance &&
                (expected.getAlpha() == 0 || (std::abs (actual.getRed() - expected.getRed()) <= tolerance &&
                                              std::abs (actual.getGreen() - expected.getGreen()) <= tolerance &&
                                              std::abs (actual.getBlue() - expected.getBlue()) <= tolerance));
            if (! close && mismatches++ == 0)
                first = "(" + juce::String (x) + ", " + juce::String (y) + ") is " + actual.toDisplayString (true);
        }
    if (mismatches == 0)
        return {};
    return juce::String (mismatches) + " pixels differ from " + expected.toDisplayString (true) + ", first " + first;
}
