/*
 * Keeps levels and brightnesses in two parallel rings that share one write index, and draws them
 * as vertical lines from the right edge leftwards. write stores a frame and updates the counters,
 * hasChangedSincePaint reads them, and paint clears the frame count and remembers whether its
 * picture was flat.
 */
#include "pages/views/WaveDisplay.h"

#include <cmath>

namespace
{
float unitOrZero (float value) noexcept
{
    return std::isfinite (value) ? juce::jlimit (0.0f, 1.0f, value) : 0.0f;
}
} // namespace

WaveDisplay::WaveDisplay (ResourceArchive* archive)
    : resources (archive)
{
}

void WaveDisplay::write (float level, float brightness) noexcept
{
    levelRing[writeIndex] = unitOrZero (level);
    brightnessRing[writeIndex] = unitOrZero (brightness);
    // The mask wraps 1023 + 1 to 0, which works only while ringLength is a power of two.
    writeIndex = (writeIndex + 1) & (ringLength - 1);
    framesSincePaint = juce::jmin (ringLength, framesSincePaint + 1);
    // Must follow the index step: entryAgo (0) is then the entry just stored.
    flatRun = levelRing[entryAgo (0)] > 0.0f ? 0 : juce::jmin (ringLength, flatRun + 1);
}

bool WaveDisplay::hasChangedSincePaint() const noexcept
{
    if (framesSincePaint == 0)
        return false;
    // A flat line draws nothing.
    return ! (paintedFlat && flatRun >= getColumns());
}

juce::Colour WaveDisplay::lineColour (juce::Colour colourA, float brightness) noexcept
{
    // Brightness 0 gives a grey of brightness 0.2; brightness 1 gives saturation 0.5 and
    // brightness 0.6.
    return colourA.withSaturation (0.5f * brightness).withBrightness (brightness / 2.5f + 0.2f);
}

void WaveDisplay::paint (juce::Graphics& g)
{
    framesSincePaint = 0;
    paintedFlat = flatRun >= getColumns();

    const int w = getWidth();
    const float h = (float) getHeight();
    if (w <= 0)
        return;

    const auto colourA = resources != nullptr ? resources->getColourA() : juce::Colours::black;
    const int columns = getColumns();
    for (int i = 1; i <= columns; ++i)
    {
        const int e = (writeIndex - i) & (ringLength - 1);
        const float halfLength = h * levelRing[e];
        // At height 100 a level of 0.25 spans 25 to 75, and from 0.5 on the line fills the height.
        const float top = juce::jmax (0.0f, h / 2.0f - halfLength);
        const float bottom = juce::jmin (h, h / 2.0f + halfLength);
        if (bottom <= top)
            continue;
        g.setColour (lineColour (colourA, brightnessRing[e]));
        g.drawVerticalLine (w - i, top, bottom);
    }
}
