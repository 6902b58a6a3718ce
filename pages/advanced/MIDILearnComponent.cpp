#include "pages/advanced/MIDILearnComponent.h"

#include "app/controller/KorvaneInterface.h"
#include "app/controller/PatchParameters.h"
#include "pages/MainComponent.h"
#include "pages/advanced/ProjectManagerComponent.h"
#include "ui/help/HelpComponent.h"
#include "ui/lookandfeel/KVLookAndFeel.h"
#include "ui/resources/ThemeColours.h"
#include "ui/widgets/KVList.h"
#include "ui/widgets/KVMeterSlider.h"
#include "ui/widgets/KVSlider.h"

#include <cmath>

namespace
{
const char* const idleTooltip = "Click to assign a MIDI control to this action";
const char* const armedTooltip =
    "Use a MIDI control to assign to this action. Click or press Backspace to clear the assigned MIDI control.";

/** Space between a badge's edges and its texts, and between its two texts. */
constexpr int textMargin = 2;

/** The widget of a learnable control that holds its value: the slider of a stepper or a meter slider,
    the combo box of a list (which keeps its selector face in step); sliders and buttons hold their own. */
juce::Component* valueWidgetOf (juce::Component* control)
{
    if (auto* stepper = dynamic_cast<KVSlider*> (control))
        return stepper->slider.get();
    if (auto* meter = dynamic_cast<KVMeterSlider*> (control))
        return meter->slider;
    if (auto* list = dynamic_cast<KVList*> (control))
        return list->comboBox.get();
    return control;
}

/** The value text the widget shows: a slider's number, a list's chosen item, a button's caption while it
    is on (the other button of its pair shows the value then). */
juce::String shownValueOf (juce::Component* control)
{
    auto* widget = valueWidgetOf (control);
    if (auto* slider = dynamic_cast<juce::Slider*> (widget))
        return KVLookAndFeel::getSliderValueText (*slider);
    if (auto* box = dynamic_cast<juce::ComboBox*> (widget))
        return box->getText();
    if (auto* button = dynamic_cast<juce::Button*> (widget))
        return button->getToggleState() ? button->getButtonText() : juce::String();
    return {};
}

/** The value object behind that text, to be told of every change, notified or not. */
juce::Value valueObjectOf (juce::Component* control)
{
    auto* widget = valueWidgetOf (control);
    if (auto* slider = dynamic_cast<juce::Slider*> (widget))
        return slider->getValueObject();
    if (auto* box = dynamic_cast<juce::ComboBox*> (widget))
        return box->getSelectedIdAsValue();
    if (auto* button = dynamic_cast<juce::Button*> (widget))
        return button->getToggleStateValue();
    return {};
}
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
    controller.getParameters().addControlObserver (this);
    // Refer to the controls' own value sources, so a change shown without notification repaints too.
    controlValue.referTo (valueObjectOf (control));
    secondValue.referTo (valueObjectOf (secondControl));
    controlValue.addListener (this);
    secondValue.addListener (this);

    setClickingTogglesState (true);
    addListener (this);
}

MIDILearnButton::~MIDILearnButton()
{
    controlValue.removeListener (this);
    secondValue.removeListener (this);
    removeListener (this);
    controller.getParameters().removeControlObserver (this);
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

juce::String MIDILearnButton::getValueText() const
{
    const auto text = shownValueOf (control);
    return text.isNotEmpty() || secondControl == nullptr ? text : shownValueOf (secondControl);
}

int MIDILearnButton::getSplitX() const
{
    // The assignment takes the room its text needs; the value takes the rest (at least a third), so long
    // values such as "No Compression" show whole in the text face.
    const auto captionFont = getCaptionFont();
    const auto roomFor = [&captionFont] (const juce::String& text)
    { return (int) std::ceil (captionFont.getStringWidthFloat (text)) + 2 * textMargin + 4; };
    return juce::jmax (getWidth() / 3, getWidth() - roomFor (getCaption()));
}

juce::Rectangle<int> MIDILearnButton::getValueArea() const
{
    return getLocalBounds().removeFromLeft (getSplitX()).reduced (textMargin, 0);
}

juce::Rectangle<int> MIDILearnButton::getCaptionArea() const
{
    return getLocalBounds().withTrimmedLeft (getSplitX()).reduced (textMargin, 0);
}

juce::Font MIDILearnButton::getValueFont()
{
    // The text face in the value's own case, as the assignment beside it: in half a badge the display
    // face's capitals stood only 7 pixels high.
    return getCaptionFont();
}

juce::Font MIDILearnButton::getCaptionFont()
{
    return juce::Font ("sergoe", 11.0f, juce::Font::plain);
}

void MIDILearnButton::paintButton (juce::Graphics& g, bool mouseOver, bool)
{
    const auto base = getToggleState() ? juce::Colour ((juce::uint8) 0, (juce::uint8) 128, (juce::uint8) 0)
                                       : ThemeColours::themeColour.darker (0.4f);
    // Opaque: the control's own texts would otherwise run through the badge's.
    const auto fill = (mouseOver ? base.darker (0.4f) : base).withAlpha (1.0f);
    const auto bounds = getLocalBounds().toFloat();
    juce::Path shape;
    shape.addRoundedRectangle (bounds, 4.0f);
    g.setColour (fill);
    g.fillPath (shape);
    {
        // The value half a shade darker, so the badge reads as the control's value and its assignment.
        juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (shape);
        g.setColour (fill.darker (0.6f));
        g.fillRect (bounds.withWidth ((float) getSplitX()));
    }

    g.setColour (juce::Colours::white.withAlpha (0.85f));
    g.setFont (getValueFont());
    g.drawText (getValueText(), getValueArea(), juce::Justification::centred, true);
    g.setColour (juce::Colours::white);
    g.setFont (getCaptionFont());
    g.drawText (getCaption(), getCaptionArea(), juce::Justification::centred, true);
}

juce::String MIDILearnButton::getTooltip()
{
    return getToggleState() ? armedTooltip : idleTooltip;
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
    // The badge's own value repaints through its control's value; what is left is a learn ending here,
    // which may also take the controller from another parameter's badge, so every caption is redrawn.
    if (key == parameterKey && getToggleState())
    {
        setToggleState (false, juce::dontSendNotification);
        controller.armMidiLearn (noParameter);
        if (auto* overlay = getParentComponent())
            overlay->repaint();
        else
            repaint();
    }
}

//==============================================================================
MIDILearnComponent::MIDILearnComponent (MidiLearnHost* hostPage, KorvaneInterface& controllerToUse,
                                        const std::vector<MidiLearnTarget>& targets, juce::Button* managerButton)
    : KVComponent (controllerToUse.getResourceArchive(), false)
    , controller (controllerToUse)
    , page (hostPage)
    , managerLearnButton (managerButton)
{
    // The tour's cards and dimming would lie over the learn buttons.
    closeHelpWindow();

    closeToggle.reset (addTextButton (this, "MIDI Learn", "Disable MIDI Learn", "closeLearn"));
    closeToggle->setClickingTogglesState (true);
    closeToggle->setToggleState (true, juce::dontSendNotification);

    for (const auto* row : PatchParameterTable::getLearnOrder())
        for (const auto& target : targets)
            if (target.key == row->key && target.control != nullptr)
            {
                auto* button =
                    learnButtons.add (new MIDILearnButton (target.control, target.secondControl, row->key, controller));
                button->addListener (this);
                addAndMakeVisible (button);
                break;
            }
}

MIDILearnComponent::~MIDILearnComponent()
{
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

bool MIDILearnComponent::keyPressed (const juce::KeyPress& key)
{
    if (key == juce::KeyPress::escapeKey && page != nullptr)
    {
        page->closeMidiLearn();
        return true;
    }
    if (key.getKeyCode() != juce::KeyPress::backspaceKey || armedButton == nullptr || ! armedButton->getToggleState())
        return false;
    auto* button = armedButton;
    armedButton = nullptr;
    button->setToggleState (false, juce::sendNotificationSync);
    return true;
}
