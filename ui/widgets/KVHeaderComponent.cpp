/*
 * Lays out and paints a title strip and passes clicks on its optional button to one listener. Both
 * setHeaderButton and setMargin end in resized, which places the title and button from the current
 * size, so a change shows without the strip itself being resized.
 */
#include "ui/widgets/KVHeaderComponent.h"

#include "ui/resources/ThemeColours.h"

#include <algorithm>

KVHeaderComponent::KVHeaderComponent (ResourceArchive* r, const juce::String& title, KVHeaderListener* l)
    : KVComponent (r)
    , listener (l)
{
    background = loadSVG (resources, "header_background");
    titleLabel.reset (addLabel (title, {}, ThemeColours::defaultTypefaceName));
    titleLabel->setColour (juce::Label::textColourId, juce::Colours::lightgrey);
    titleLabel->setBorderSize (titleLabelBorder);
}

KVHeaderComponent::~KVHeaderComponent() = default;

void KVHeaderComponent::setHeaderButton (std::unique_ptr<juce::Button> button)
{
    // The move deletes any previous button, and a deleted juce::Component leaves its parent by
    // itself, so nothing has to be removed first.
    headerButton = std::move (button);
    if (headerButton != nullptr)
    {
        headerButton->addListener (this);
        addAndMakeVisible (*headerButton);
    }
    resized();
}

void KVHeaderComponent::paint (juce::Graphics& g)
{
    if (background != nullptr)
        background->drawWithin (g, getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit, 1.0f);
}

void KVHeaderComponent::resized()
{
    const int w = getWidth(), h = getHeight();
    titleLabel->setJustificationType (juce::Justification::centredLeft);
    // At h 24, d is 21, so the title sits at y 1 and ends at w - 21 - margin; the button gets b 19
    // and becomes a 15 by 15 square at x w - 22, y 4.
    const int d = std::min ((int) ((float) h * 0.9f), 30);
    titleLabel->setBounds (margin, (h - d) / 2, w - d - 2 * margin, d);
    if (headerButton != nullptr)
    {
        const int b = std::min (d, 19);
        headerButton->setBounds (w - 3 - b, (h - b) / 2 + 2, b - 4, b - 4);
    }
}

void KVHeaderComponent::buttonClicked (juce::Button* button)
{
    if (button == headerButton.get() && button != nullptr && listener != nullptr)
        listener->headerButtonClicked();
}

void KVHeaderComponent::setMargin (int newMargin)
{
    margin = newMargin;
    resized();
}
