#pragma once

#include "ui/resources/ResourceArchive.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** A scrolling picture of the input level: one vertical line per analysed frame, newest at the right
    edge, grey while nothing is recognised and in the edition's colour, brighter and more saturated, while
    bright recognised notes sound.

    The owner writes one entry per frame; the rings are fixed arrays written in place. Message thread only.
*/
class WaveDisplay : public juce::Component
{
public:
    static constexpr int ringLength = 1024;

    /** Draws in colour A of resources (not owned; null draws in black's hue). */
    explicit WaveDisplay (ResourceArchive* resources);

    /** Stores one frame's level and brightness, each held to 0..1 (anything not finite counts as 0). */
    void write (float level, float brightness) noexcept;

    /** True when the picture differs from the one last painted: a frame came and some line that is or
        was on screen is not flat. Silent input, once it has scrolled everything off, changes nothing. */
    bool hasChangedSincePaint() const noexcept;

    void paint (juce::Graphics& g) override;

    /** The colour of a line for the brightness of its frame's notes. */
    static juce::Colour lineColour (juce::Colour colourA, float brightness) noexcept;

    int getWriteIndex() const noexcept { return writeIndex; }
    /** The entry written ago frames before the newest (0 = newest). */
    float getLevel (int ago) const noexcept { return levelRing[entryAgo (ago)]; }
    float getBrightness (int ago) const noexcept { return brightnessRing[entryAgo (ago)]; }

private:
    int entryAgo (int ago) const noexcept { return (writeIndex - 1 - ago) & (ringLength - 1); }
    /** The number of lines drawn, newest first. */
    int getColumns() const noexcept { return juce::jlimit (0, ringLength - 1, getWidth() - 1); }

    ResourceArchive* resources;
    float levelRing[ringLength] = {};
    float brightnessRing[ringLength] = {};
    int writeIndex = 0;
    /** Frames written since the last paint, and flat (zero-level) frames in a row at the newest end,
        both held at ringLength. */
    int framesSincePaint = 0;
    int flatRun = ringLength;
    bool paintedFlat = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WaveDisplay)
};
