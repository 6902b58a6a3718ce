#pragma once

#include "pages/sections/ParameterAttachment.h"
#include "ui/widgets/KVComponent.h"

#include <memory>
#include <vector>

class KorvaneInterface;
class MainComponent;
class MidiLearnHost;

/** The badge laid over one learnable control: it shows the controller assigned to the parameter
    ("CC #7", "Not Assigned"), arms the parameter when clicked on, and clears the assignment when clicked
    off. It follows its control when that moves.

    The badge hides the control, so it shows the control's value itself: on its left half the value as
    the control shows it, on its right half the assignment. */
class MIDILearnButton : public juce::Button,
                        private juce::Button::Listener,
                        private juce::ComponentListener,
                        private juce::Value::Listener,
                        public PatchParameterStore::ControlObserver
{
public:
    MIDILearnButton (juce::Component* control, juce::Component* secondControl, int parameterKey,
                     KorvaneInterface& controller);
    ~MIDILearnButton() override;

    //==============================================================================
    /** Places the button over its control(s), 1 px larger on each side. */
    void updateBounds();
    int getParameterKey() const noexcept { return parameterKey; }
    /** The assignment the button shows now ("CC #7", "Not Assigned", "Waiting for CC.."). */
    juce::String getCaption() const;
    /** The covered control's value as the control shows it (for a pair, the button that is on). */
    juce::String getValueText() const;

    /** Where the value and the assignment are written: the left and the right half, inside a margin. */
    /** Where the value's part of the badge ends and the assignment's begins. */
    int getSplitX() const;
    juce::Rectangle<int> getValueArea() const;
    juce::Rectangle<int> getCaptionArea() const;
    static juce::Font getValueFont();
    static juce::Font getCaptionFont();

    //==============================================================================
    void paintButton (juce::Graphics& g, bool mouseOver, bool pressed) override;
    /** What a click does now: arm the parameter, or clear its controller while it waits. */
    juce::String getTooltip() override;
    void controlValueApplied (int key, float normalised) override;

private:
    void buttonClicked (juce::Button* button) override;
    void componentMovedOrResized (juce::Component& component, bool moved, bool resized) override;
    void valueChanged (juce::Value&) override { repaint(); }
    void parentHierarchyChanged() override { updateBounds(); }

    KorvaneInterface& controller;
    juce::Component::SafePointer<juce::Component> control, secondControl;
    int parameterKey;
    /** The values of the covered controls, watched so the badge repaints whenever they change, also
        when a patch is loaded under it. */
    juce::Value controlValue, secondValue;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MIDILearnButton)
};

/** The MIDI learn overlay of the Advanced page: the page darkens and each learnable control gets a
    MIDILearnButton; at most one parameter is armed at a time; Backspace clears the armed one; the
    "MIDI Learn" toggle drawn over the project manager's button closes it.

    The page owns the overlay. Closing it disarms the controller, so nothing goes on learning unseen. */
class MIDILearnComponent : public KVComponent, private juce::Button::Listener
{
public:
    /** targets give the control of each learnable key (any order; keys without one get no button);
        managerLearnButton is the button whose place the close toggle takes. */
    MIDILearnComponent (MidiLearnHost* page, KorvaneInterface& controller, const std::vector<MidiLearnTarget>& targets,
                        juce::Button* managerLearnButton);
    ~MIDILearnComponent() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    /** Escape closes the overlay and Backspace clears the armed parameter. Heard here while a badge holds
        the focus; otherwise the main component hands the keys on after its cards. */
    bool keyPressed (const juce::KeyPress& key) override;

private:
    void buttonClicked (juce::Button* button) override;

    KorvaneInterface& controller;
    MidiLearnHost* page;
    std::unique_ptr<juce::TextButton> closeToggle;
    juce::OwnedArray<MIDILearnButton> learnButtons;
    MIDILearnButton* armedButton = nullptr;
    juce::Component::SafePointer<juce::Button> managerLearnButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MIDILearnComponent)
};
