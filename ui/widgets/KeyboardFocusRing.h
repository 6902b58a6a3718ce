#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The visible keyboard focus: a ring drawn over the control that has the focus, inside the component
    that owns the ring, once the user moves the focus with Tab. A mouse press anywhere in the owner hides it again,
    as desktops do, so clicking never leaves a ring behind.
    @code
    focusRing = std::make_unique<KeyboardFocusRing> (*this);   // a child of this, above everything
    focusRing->showForKeyboard();                               // on Tab
    @endcode
    Message thread only. */
class KeyboardFocusRing : public juce::Component, private juce::FocusChangeListener
{
public:
    /** Adds itself to owner (on top, never taking a click). */
    explicit KeyboardFocusRing (juce::Component& owner);
    ~KeyboardFocusRing() override;

    /** From now until the next mouse press the ring follows the focused control. */
    void showForKeyboard();
    bool isFollowingFocus() const noexcept { return following; }

    void paint (juce::Graphics& g) override;

    /** How far the ring lies outside the control's bounds. */
    static constexpr int gap = 3;

private:
    void globalFocusChanged (juce::Component* focused) override;
    /** Heard as a global mouse listener: the ring itself takes no clicks. */
    void mouseDown (const juce::MouseEvent&) override;
    void follow (juce::Component* focused);

    juce::Component& owner;
    juce::Component::SafePointer<juce::Component> target;
    bool following = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KeyboardFocusRing)
};
