#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** An SVG picture from the resource archive, stretched over its own bounds.
    Without a drawable (the archive lacked the skin) it is 0 x 0 and draws nothing. */
class ScalableSVG : public juce::Component
{
public:
    /** Takes ownership; the size becomes the drawable's own bounds, truncated. */
    explicit ScalableSVG (std::unique_ptr<juce::Drawable> drawable);

    void paint (juce::Graphics& g) override;

    /** Scales to width keeping the picture's proportions; the height rounds halves to even. */
    void setWidthKeepingAspect (float width);

    juce::Rectangle<float> getDrawableBounds() const noexcept { return drawableBounds; }

private:
    std::unique_ptr<juce::Drawable> drawable;
    juce::Rectangle<float> drawableBounds;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScalableSVG)
};
