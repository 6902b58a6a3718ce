#pragma once

#include "ui/widgets/UiTick.h"
#include <juce_gui_basics/juce_gui_basics.h>

/** The tooltip of a component as the tooltip bar shows it: its own tooltip when it is a tooltip client,
    the program is in front, no mouse button is held and no modal component blocks it; otherwise "".
    Parents are not asked. */
juce::String getTooltipFor (juce::Component* component);

/** A bar inside the window that shows the tooltip of whatever is under the mouse, polled every three ticks of
    the window (about 100 ms).
    Outside the program's windows it keeps the last tooltip. */
class TooltipComponent : public juce::Component, public UiTick::Client
{
public:
    TooltipComponent();
    ~TooltipComponent() override;

    /** Shows tip when it differs from the tooltip shown. */
    void showTooltip (const juce::String& tip);
    const juce::String& getCurrentTooltip() const noexcept { return currentTooltip; }
    /** The tip as laid out in the bar. */
    const juce::TextLayout& getLayout() const noexcept { return layout; }

    void paint (juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;

private:
    juce::AttributedString text;
    juce::TextLayout layout;
    juce::String currentTooltip;
    juce::Font font{"helvetica", 15.0f, juce::Font::plain};
    static constexpr float minimumFontHeight = 11.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TooltipComponent)
};
