#pragma once

#include "ui/cards/MainComponentInterface.h"

/** The translucent dark layer behind an overlay. It swallows every press, so the page beneath gets
    none, and closes the topmost overlay on a press only when closeOnClick is set for that overlay. */
class KVShadeComponent : public juce::Component
{
public:
    /** The shade's colour, the same everywhere. */
    static inline const juce::Colour shadeColour{(juce::uint8) 26, (juce::uint8) 26, (juce::uint8) 26};

    explicit KVShadeComponent (MainComponentInterface* owner, float opacity = 0.6f);

    void mouseDown (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;

    float opacity;
    bool closeOnClick = false;

private:
    MainComponentInterface* owner;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KVShadeComponent)
};
