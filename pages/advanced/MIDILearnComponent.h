#pragma once

#include "app/controller/KorvaneInterface.h"
#include "pages/sections/ParameterAttachment.h"
#include "ui/widgets/KVComponent.h"

#include <memory>
#include <vector>

class MainComponent;
class MidiLearnHost;

/** The button laid over one learnable control: it shows the controller assigned to the parameter
    ("CC #7", "Not Assigned"), arms the parameter when clicked on, and clears the assignment when clicked
    off. It follows its control when that moves. */
class MIDILearnButton : public juce::Button,
                        private juce::Button::Listener,
                        private juce::ComponentListener,
                        public KorvaneInterface::ControlObserver
{
public:
    MIDILearnButton (juce::Component* control, juce::Component* secondControl, int parameterKey,
                     KorvaneInterface& controller);
    ~MIDILearnButton() override;

    /** Places the button over its control(s), 1 px larger on each side. */
    void updateBounds();
    int getParameterKey() const noexcept { return parameterKey; }
    /** The text the button shows now. */
    juce::String getCaption() const;

    void paintButton (juce::Graphics& g, bool mouseOver, bool pressed) override;
    void controlValueApplied (int key, float normalised) override;

private:
    void buttonClicked (juce::Button* button) override;
    void componentMovedOrResized (juce::Component& component, bool moved, bool resized) override;
    void parentHierarchyChanged() override { updateBounds(); }

    KorvaneInterface& controller;
    juce::Component::SafePointer<juce::Component> control, secondControl;
    int parameterKey;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MIDILearnButton)
};

/** The MIDI learn overlay of the Advanced page: the page darkens and each learnable control gets a
    MIDILearnButton; at most one parameter is armed at a time; Backspace clears the armed one; the
    "MIDI Learn" toggle drawn over the project manager's button closes it.

    The page owns the overlay. Closing it disarms the controller, so nothing goes on learning unseen. */
class MIDILearnComponent : public KVComponent, private juce::Button::Listener, public juce::KeyListener
{
public:
    /** The learnable parameters, in the order their buttons are made. */
    static const std::vector<int>& getLearnableKeys();

    /** targets give the control of each learnable key (any order; keys without one get no button);
        managerLearnButton is the button whose place the close toggle takes. */
    MIDILearnComponent (MainComponent* mainComponent, MidiLearnHost* page, KorvaneInterface& controller,
                        const std::vector<MidiLearnTarget>& targets, juce::Button* managerLearnButton);
    ~MIDILearnComponent() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress& key, juce::Component* origin) override;

private:
    void buttonClicked (juce::Button* button) override;

    KorvaneInterface& controller;
    MidiLearnHost* page;
    std::unique_ptr<juce::TextButton> closeToggle;
    juce::OwnedArray<MIDILearnButton> learnButtons;
    MIDILearnButton* armedButton = nullptr;
    juce::Component::SafePointer<juce::Button> managerLearnButton;
    juce::Component::SafePointer<juce::Component> keySource;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MIDILearnComponent)
};
