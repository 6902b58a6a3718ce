#include "pages/advanced/MIDILearnComponent.h"

#include "pages/MainComponent.h"
#include "pages/advanced/ProjectManagerComponent.h"
#include "ui/help/HelpComponent.h"
#include "ui/resources/ThemeColours.h"

namespace
{
const char* const idleTooltip = "Click to assign a MIDI control to this action";
const char* const armedTooltip =
    "Use a MIDI control to assign to this action. Click or press Backspace to clear the assigned MIDI control.";
} // namespace

//==============================================================================
MIDILearnButton::MIDILearnButton (juce::Component* controlToCover, juce::Component* second, int key,
                                  KorvaneInterface& controllerToUse)
    : juce::Button ("midilearnbutton")
    , controller (controllerToUse)
    , control (controlToCover)
    , secondControl (second)
    , parameterKey (key)
{
    if (control != nullptr)
        control->addComponentListener (this);
    controller.addControlObserver (this);

    setTooltip (idleTooltip);
    setClickingTogglesState (true);
    addListener (this);
}

MIDILearnButton::~MIDILearnButton()
{
    removeListener (this);
    controller.removeControlObserver (this);
    if (control != nullptr)
        control->removeComponentListener (this);
}

void MIDILearnButton::updateBounds()
{
    auto* parent = getParentComponent();
    if (parent == nullptr || control == nullptr)
        return;

    const auto topLeft = control->getScreenPosition() - parent->getScreenPosition() - juce::Point<int> (1, 1);
    if (secondControl != nullptr)
    {
        const auto secondBottomRight = secondControl->getScreenBounds().getBottomRight() - control->getScreenPosition();
        setBounds (topLeft.x, topLeft.y, secondBottomRight.x + 2, secondBottomRight.y + 2);
    }
    else
    {
        setBounds (topLeft.x, topLeft.y, control->getWidth() + 2, control->getHeight() + 2);
    }
}

juce::String MIDILearnButton::getCaption() const
{
    if (getToggleState())
        return "Waiting for CC..";
    const int number = controller.getLearnedController (parameterKey);
    return number >= 0 ? "CC #" + juce::String (number) : juce::String ("Not Assigned");
}

void MIDILearnButton::paintButton (juce::Graphics& g, bool mouseOver, bool)
{
    const auto base = getToggleState() ? juce::Colour ((juce::uint8) 0, (juce::uint8) 128, (juce::uint8) 0)
                                       : ThemeColours::themeColour.darker (0.4f);
    g.setColour (mouseOver ? base.darker (0.4f).withAlpha (0.95f) : base.withAlpha (0.75f));
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 4.0f);

    g.setColour (juce::Colours::white);
    g.setFont (juce::Font ("sergoe", 14.0f, juce::Font::plain));
    g.drawText (getCaption(), getLocalBounds(), juce::Justification::centred, false);
    setTooltip (getToggleState() ? armedTooltip : idleTooltip);
}

void MIDILearnButton::buttonClicked (juce::Button*)
{
    if (getToggleState())
    {
        controller.armMidiLearn (parameterKey);
        return;
    }
    const int number = controller.getLearnedController (parameterKey);
    if (number >= 0)
        controller.forgetMidiLearn (number);
    controller.armMidiLearn (noParameter);
    repaint();
}

void MIDILearnButton::componentMovedOrResized (juce::Component&, bool, bool)
{
    updateBounds();
}

void MIDILearnButton::controlValueApplied (int key, float)
{
    if (key != parameterKey)
    {
        repaint(); // the controller may have moved from that parameter's button to this one
        return;
    }
    if (getToggleState())
    {
        setToggleState (false, juce::dontSendNotification);
        controller.armMidiLearn (noParameter);
        repaint();
    }
}

//==============================================================================
const std::vector<int>& MIDILearnComponent::getLearnableKeys()
{
    static const std::vector<int> keys{noiseGateKey,      polyphonyKey,  velocityToneKey,   velocityGainKey,
                                       velocityCurveKey,  pitchBendsKey, pitchBendRangeKey, pitchShiftKey,
                                       instrumentGainKey, effectGainKey, masterWetKey};
    return keys;
}

MIDILearnComponent::MIDILearnComponent (MainComponent* mainComponent, MidiLearnHost* hostPage,
                                        KorvaneInterface& controllerToUse, const std::vector<MidiLearnTarget>& targets,
                                        juce::Button* managerButton)
    : KVComponent (controllerToUse.getResourceArchive(), false)
    , controller (controllerToUse)
    , page (hostPage)
    , managerLearnButton (managerButton)
    , keySource (mainComponent)
{
    // The tour's cards and dimming would lie over the learn buttons.
    closeHelpWindow();

    closeToggle.reset (addTextButton (this, "MIDI Learn", "Disable MIDI Learn", "closeLearn"));
    closeToggle->setClickingTogglesState (true);
    closeToggle->setToggleState (true, juce::dontSendNotification);

    for (int key : getLearnableKeys())
        for (const auto& target : targets)
            if (target.key == key && target.control != nullptr)
            {
                auto* button =
                    learnButtons.add (new MIDILearnButton (target.control, target.secondControl, key, controller));
                button->addListener (this);
                addAndMakeVisible (button);
                break;
            }

    if (keySource != nullptr)
        keySource->addKeyListener (this);
}

MIDILearnComponent::~MIDILearnComponent()
{
    if (keySource != nullptr)
        keySource->removeKeyListener (this);
    // Closing while a parameter waits for its controller would leave the controller learning unseen.
    if (armedButton != nullptr || controller.getArmedMidiLearnKey() != noParameter)
        controller.armMidiLearn (noParameter);
    for (auto* button : learnButtons)
        button->removeListener (this);
    learnButtons.clear();
}

void MIDILearnComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black.withAlpha (0.7f));
}

void MIDILearnComponent::resized()
{
    if (getParentComponent() == nullptr)
        return;
    if (managerLearnButton != nullptr)
    {
        closeToggle->setButtonText (managerLearnButton->getButtonText());
        closeToggle->setBounds (managerLearnButton->getBounds().withPosition (managerLearnButton->getScreenPosition() -
                                                                              getScreenPosition()));
    }
    for (auto* button : learnButtons)
        button->updateBounds();
}

void MIDILearnComponent::buttonClicked (juce::Button* button)
{
    if (button == closeToggle.get())
    {
        // The page owns the overlay and deletes it once this click has been handled.
        if (page != nullptr)
            page->closeMidiLearn();
        return;
    }

    auto* learnButton = dynamic_cast<MIDILearnButton*> (button);
    if (learnButton == nullptr)
        return;
    armedButton = learnButton->getToggleState() ? learnButton : nullptr;
    if (armedButton != nullptr)
        for (auto* other : learnButtons)
            if (other != learnButton && other->getToggleState())
            {
                other->setToggleState (false, juce::dontSendNotification);
                other->repaint();
            }
}

bool MIDILearnComponent::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    if (key.getKeyCode() != juce::KeyPress::backspaceKey || armedButton == nullptr || ! armedButton->getToggleState())
        return false;
    auto* button = armedButton;
    armedButton = nullptr;
    button->setToggleState (false, juce::sendNotificationSync);
    return true;
}
