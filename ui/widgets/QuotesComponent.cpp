/*
 * Runs a strip of rotating lines from a tick counter that goes from 0 to 999. Tick 0 loads the
 * next line, ticks 0 to 10 slide it in, ticks 11 to 989 only count, and ticks 990 to 999 slide it
 * out. The slides change offset, which resized applies to the label.
 */
#include "ui/widgets/QuotesComponent.h"

#include "ui/widgets/UiTick.h"

#include <cmath>

QuotesComponent::QuotesComponent()
{
    lineLabel = std::make_unique<juce::Label> ("quote", juce::String());
    lineLabel->setComponentID ("quote");
    // Light enough to read on the window's dark strip.
    lineLabel->setColour (juce::Label::textColourId, juce::Colour (0xffa8a8a8));
    lineLabel->setJustificationType (juce::Justification::centred);
    // The whole strip is the line's: JUCE's label border would cut the longest lines.
    lineLabel->setBorderSize ({});
    lineLabel->setFont (getFontFor ("BREVANTA"));
    addAndMakeVisible (*lineLabel);
    startTicking (UiTick::ticks (3));
}

QuotesComponent::~QuotesComponent()
{
    stopTicking();
}

void QuotesComponent::setQuotes (const juce::StringArray& newLines)
{
    lines = newLines;
    // The line now showing stays until the counter returns to 0; only then does the first new line
    // appear.
    index = 0;
}

juce::Font QuotesComponent::getFontFor (const juce::String& line)
{
    if (line.contains ("BREVANTA") && line.length() < 20)
        return juce::Font ("prosto", 30.0f, juce::Font::plain);
    return juce::Font ("helvetica", 18.0f, juce::Font::plain);
}

void QuotesComponent::timerCallback()
{
    // Without lines the counter stands still too.
    if (lines.isEmpty() || index >= lines.size())
        return;

    const int w = getWidth();
    if (tick <= 10)
    {
        if (tick == 0)
        {
            const auto& line = lines[index];
            if (line.isNotEmpty())
                lineLabel->setFont (getFontFor (line));
            lineLabel->setText (line, juce::dontSendNotification);
            index = (index + 1) % lines.size();
        }
        // At width 800 the offset is -800 at tick 0, -234 at tick 5 and 0 at tick 10, so the line
        // slows down as it arrives.
        offset = (int) std::floor ((double) w * (std::sqrt (tick / 10.0) - 1.0) + 0.5);
        resized();
        repaint();
    }
    else if (tick >= 990)
    {
        // At width 800 this runs from 0 at tick 990 to 759 at tick 999.
        offset = (int) std::floor ((double) w * std::sqrt ((tick - 990) / 10.0) + 0.5);
        resized();
        repaint();
    }
    tick = tick >= 999 ? 0 : tick + 1;
}

void QuotesComponent::resized()
{
    const auto text = lineLabel->getText();
    if (text.containsIgnoreCase ("BREVANTA") && text.length() < 20)
        lineLabel->setBounds (offset, 0, getWidth(), getHeight());
    else
        lineLabel->setBounds (offset, 2, getWidth(), 18);
}
