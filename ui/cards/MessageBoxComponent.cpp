#include "ui/cards/MessageBoxComponent.h"

#include "ui/resources/ThemeColours.h"

MessageBoxComponent::MessageBoxComponent (MainComponentInterface* o, const juce::String& titleText,
                                          const juce::String& bodyText, int id, DialogListener2* l, juce::Component* c,
                                          const juce::String& firstText, const juce::String& secondText)
    : owner (o)
    , dialogId (id)
    , listener (l)
    , content (c)
{
    setMessageText (bodyText);
    // Holds the keyboard focus while it is up, so that Escape and Return reach it.
    setWantsKeyboardFocus (true);
    setFocusContainerType (FocusContainerType::keyboardFocusContainer);

    if (titleText.isNotEmpty())
    {
        title = std::make_unique<juce::Label> (juce::String(), titleText);
        title->setComponentID ("cardTitle");
        title->setFont (juce::Font ("helvetica", 30.0f, juce::Font::plain));
        title->setJustificationType (juce::Justification::centred);
        addAndMakeVisible (*title);
    }

    if (firstText == "Close")
    {
        auto* resources = owner != nullptr ? owner->getResources() : nullptr;
        auto normal = loadSVG (resources, "helpclose");
        auto over = loadSVG (resources, "helpclose_over");
        auto close = std::make_unique<juce::DrawableButton> ("Close", juce::DrawableButton::ImageStretched);
        close->setImages (normal.get(), over.get(), normal.get());
        close->setTooltip ("Click here or anywhere outside the window to close it.");
        firstButton = std::move (close);
    }
    else if (firstText.isNotEmpty())
        firstButton = std::make_unique<juce::TextButton> (firstText);

    if (firstButton != nullptr)
    {
        firstButton->setComponentID ("cardFirst");
        firstButton->addListener (this);
        addAndMakeVisible (*firstButton);
        if (secondText.isNotEmpty())
        {
            secondButton = std::make_unique<juce::TextButton> (secondText);
            secondButton->setComponentID ("cardSecond");
            secondButton->addListener (this);
            addAndMakeVisible (*secondButton);
        }
    }

    if (content != nullptr)
    {
        addAndMakeVisible (*content);
        if (firstButton != nullptr)
            firstButton->toFront (false);
        content->setTopLeftPosition (0, title != nullptr ? 50 : 0);
        setSize (content->getWidth(),
                 content->getHeight() + (title != nullptr ? 50 : 0) + (firstButton != nullptr ? 40 : 0));
    }
    else
        setSize (500, (int) (layout.getHeight() + 130.0f));
}

MessageBoxComponent::~MessageBoxComponent()
{
    // The content goes before the buttons and title it may sit under.
    content.reset();
}

void MessageBoxComponent::setMessageText (const juce::String& bodyText)
{
    text = juce::AttributedString();
    text.append (bodyText, juce::Font ("helvetica", 16.0f, juce::Font::plain), juce::Colours::darkgrey);
    text.setJustification (juce::Justification::horizontallyCentred);
    layout.createLayoutWithBalancedLineLengths (text, 470.0f);
    repaint();
}

void MessageBoxComponent::paint (juce::Graphics& g)
{
    g.setColour (ThemeColours::grey);
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 10.0f);
    // The balanced layout is narrower than the card: its block is centred, as its lines are within it.
    const float x = 0.5f * ((float) getWidth() - layout.getWidth());
    layout.draw (g, {x, 70.0f, layout.getWidth(), layout.getHeight()});
}

void MessageBoxComponent::resized()
{
    if (title != nullptr)
        title->setBounds (0, 20, getWidth(), 30);
    if (firstButton == nullptr)
        return;
    if (firstButton->getName() == "Close")
        firstButton->setBounds (getWidth() - 40, 10, 30, 30);
    else
        firstButton->setBounds ((getWidth() - 100) / 2, getHeight() - 40, 100, 24);
    if (secondButton != nullptr)
    {
        const auto first = firstButton->getBounds();
        secondButton->setBounds (first.getRight() + 5, first.getY(), first.getWidth(), first.getHeight());
    }
}

bool MessageBoxComponent::keyPressed (const juce::KeyPress& key)
{
    juce::Button* pressed = nullptr;
    if (key == juce::KeyPress::escapeKey && firstButton == nullptr && content != nullptr)
    {
        // A panel with its own way out (the folder editor, a scan's progress): its Cancel, as clicked.
        auto* cancel = dynamic_cast<juce::Button*> (content->findChildWithID ("cancel"));
        if (cancel == nullptr || ! cancel->isShowing())
            return false;
        if (cancel->isEnabled())
            cancel->triggerClick();
        return true;
    }
    if (key == juce::KeyPress::escapeKey)
        pressed = secondButton != nullptr ? secondButton.get() : firstButton.get();
    // The close picture of an overlay is no default button: Return belongs to the overlay's content.
    else if (key == juce::KeyPress::returnKey && firstButton != nullptr && firstButton->getName() != "Close")
        pressed = firstButton.get();
    if (pressed == nullptr)
        return false;
    buttonClicked (pressed);
    return true;
}

void MessageBoxComponent::buttonClicked (juce::Button* button)
{
    // The card is taken off first (its deletion waits for this callback to return), so a listener that
    // puts up the next card finds the place free, and nothing below touches the card.
    auto* const told = listener;
    const auto id = dialogId;
    const bool notFirst = button != firstButton.get();
    if (owner != nullptr)
        owner->closeOverlay (this);
    if (told != nullptr)
        told->dialogFinished (id, notFirst);
}
