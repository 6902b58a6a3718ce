#include "ui/widgets/TooltipComponent.h"

#include "ui/widgets/UiTick.h"

juce::String getTooltipFor (juce::Component* component)
{
    auto* client = dynamic_cast<juce::TooltipClient*> (component);
    if (client == nullptr || ! juce::Process::isForegroundProcess() ||
        juce::ModifierKeys::getCurrentModifiers().isAnyMouseButtonDown() ||
        component->isCurrentlyBlockedByAnotherModalComponent())
        return {};
    return client->getTooltip();
}

TooltipComponent::TooltipComponent()
{
    startTicking (UiTick::ticks (3));
}

TooltipComponent::~TooltipComponent()
{
    stopTicking();
}

void TooltipComponent::timerCallback()
{
    auto* under = juce::Desktop::getInstance().getMainMouseSource().getComponentUnderMouse();
    if (under != nullptr)
        showTooltip (getTooltipFor (under));
}

void TooltipComponent::showTooltip (const juce::String& tip)
{
    if (tip == currentTooltip)
        return;
    currentTooltip = tip;
    resized();
}

void TooltipComponent::resized()
{
    // The bar is one line high: a tip too long for it is set smaller (down to a size still read with
    // ease) rather than wrapped onto a second line that the bar would cut off.
    for (float height = font.getHeight();; height -= 1.0f)
    {
        text = juce::AttributedString();
        text.append (currentTooltip, font.withHeight (height), juce::Colours::lightgrey);
        text.setJustification (juce::Justification::topLeft);
        layout.createLayoutWithBalancedLineLengths (text, (float) getWidth());
        if (layout.getNumLines() <= 1 || height <= minimumFontHeight)
            break;
    }
    repaint();
}

void TooltipComponent::paint (juce::Graphics& g)
{
    layout.draw (g, {2.0f, 2.0f, layout.getWidth() - 4.0f, layout.getHeight() - 4.0f});
}
