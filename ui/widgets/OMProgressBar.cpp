/*
 * Draws the outline, then a fill rounded to the nearest pixel: progress 0.5 of width 101 fills 51.
 */
#include "ui/widgets/OMProgressBar.h"

#include "ui/resources/ThemeColours.h"

#include <cmath>

void OMProgressBar::paint (juce::Graphics& g)
{
    g.setColour (ThemeColours::themeColour);
    g.drawRect (0, 0, getWidth(), getHeight(), 1);
    const int w = (int) std::floor ((float) getWidth() * progress + 0.5f);
    g.fillRect (0, 0, w, getHeight());
}
