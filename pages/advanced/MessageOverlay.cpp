/*
 * Covers the parent with a dimmed message that a timer hides again. Showing it and changing its
 * parent both refit it to the parent's bounds. layoutColumn is separate and stacks a component's
 * children.
 */
#include "pages/advanced/MessageOverlay.h"

MessageOverlay::MessageOverlay()
{
    // Clicks pass through to whatever lies beneath.
    setInterceptsMouseClicks (false, false);
}

void MessageOverlay::show (const juce::String& newText, int milliseconds)
{
    text = newText;
    stopTimer();
    startTimer (milliseconds);
    setVisible (true);
    fillParent();
    repaint();
}

float MessageOverlay::getFontHeight() const noexcept
{
    // The integer division comes first: height 600 gives a band of 75 and a font height of 60.
    return (float) (getHeight() / 8) * 0.8f;
}

void MessageOverlay::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black.withAlpha (0.9f));
    const int w = getWidth(), h = getHeight(), band = h / 8;
    font.setHeight (getFontHeight());
    g.setFont (font);
    g.setColour (juce::Colours::white);
    g.drawText (text, 0, (h - band) / 2, w, band, juce::Justification::centred, true);
}

void MessageOverlay::parentHierarchyChanged()
{
    fillParent();
}

void MessageOverlay::fillParent()
{
    if (auto* parent = getParentComponent())
        setBounds (parent->getLocalBounds());
}

void MessageOverlay::timerCallback()
{
    // A JUCE timer repeats until stopped.
    stopTimer();
    setVisible (false);
}

void layoutColumn (juce::Component& column, const std::vector<int>& heights)
{
    int y = 0;
    // Surplus heights are ignored too.
    const int n = juce::jmin (column.getNumChildComponents(), (int) heights.size());
    for (int i = 0; i < n; ++i)
    {
        column.getChildComponent (i)->setBounds (0, y, column.getWidth(), heights[(size_t) i]);
        y += heights[(size_t) i] + 4;
    }
}
