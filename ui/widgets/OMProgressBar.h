#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A flat progress bar: an outline and a fill in the theme colour. The owner writes progress (0 to 1)
    and calls repaint. */
class OMProgressBar : public juce::Component
{
public:
    float progress = 0.0f;

    void paint (juce::Graphics& g) override;
};
