#include "ui/widgets/KeyboardFocusRing.h"

#include "ui/resources/ThemeColours.h"

KeyboardFocusRing::KeyboardFocusRing (juce::Component& ownerToUse)
    : owner (ownerToUse)
{
    setComponentID ("keyboardFocusRing");
    setInterceptsMouseClicks (false, false);
    setWantsKeyboardFocus (false);
    setVisible (false);
    owner.addChildComponent (this);
    juce::Desktop::getInstance().addFocusChangeListener (this);
    // The owner's presses, of every component under it: a global mouse listener would make JUCE poll the
    // pointer position ten times a second for as long as the window is open.
    owner.addMouseListener (this, true);
}

KeyboardFocusRing::~KeyboardFocusRing()
{
    owner.removeMouseListener (this);
    juce::Desktop::getInstance().removeFocusChangeListener (this);
}

void KeyboardFocusRing::showForKeyboard()
{
    following = true;
    follow (juce::Component::getCurrentlyFocusedComponent());
}

void KeyboardFocusRing::globalFocusChanged (juce::Component* focused)
{
    if (following)
        follow (focused);
}

void KeyboardFocusRing::mouseDown (const juce::MouseEvent&)
{
    following = false;
    follow (nullptr);
}

void KeyboardFocusRing::follow (juce::Component* focused)
{
    target =
        focused != nullptr && focused != this && owner.isParentOf (focused) && focused->isShowing() ? focused : nullptr;
    if (target == nullptr)
    {
        setVisible (false);
        return;
    }
    setBounds (owner.getLocalArea (focused, focused->getLocalBounds()).expanded (gap));
    setVisible (true);
    toFront (false);
    repaint();
}

void KeyboardFocusRing::paint (juce::Graphics& g)
{
    // The theme colour, with a dark edge inside it, so the ring shows on light cards and dark pages alike.
    const auto area = getLocalBounds().toFloat().reduced (1.0f);
    g.setColour (juce::Colours::black.withAlpha (0.6f));
    g.drawRoundedRectangle (area.reduced (2.0f), 3.0f, 1.0f);
    g.setColour (ThemeColours::themeColour.isTransparent() ? juce::Colours::orange : ThemeColours::themeColour);
    g.drawRoundedRectangle (area, 4.0f, 2.0f);
}
