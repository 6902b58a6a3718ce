#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

/** A short status text in large white letters over the whole of its parent, dimmed beneath, that hides
    itself again: the Advanced page flashes the name of a patch that a program change chose. */
class MessageOverlay : public juce::Component, private juce::Timer
{
public:
    MessageOverlay();

    /** Shows text for milliseconds; a second show replaces the text and restarts the time. */
    void show (const juce::String& text, int milliseconds);

    const juce::String& getText() const noexcept { return text; }
    /** The height the text is drawn at for the overlay's current height. */
    float getFontHeight() const noexcept;

    void paint (juce::Graphics& g) override;
    void parentHierarchyChanged() override;

private:
    void timerCallback() override;
    void fillParent();

    juce::String text;
    juce::Font font{"sergoe", 14.0f, juce::Font::plain};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MessageOverlay)
};

/** Places column's children top to bottom at its full width with 4 px between them, child i
    heights[i] tall; children beyond the list keep their place. */
void layoutColumn (juce::Component& column, const std::vector<int>& heights);
