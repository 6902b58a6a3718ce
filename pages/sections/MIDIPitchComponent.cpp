#include "pages/sections/MIDIPitchComponent.h"

#include "pages/sections/BetaNotice.h"
#include "pages/sections/ListIndex.h"
#include "pages/sections/RowLayout.h"
#include "ui/help/HelpRegistry.h"
#include "ui/widgets/KVSlider.h"

#include <cmath>

MIDIPitchComponent::MIDIPitchComponent (MainComponent* main, KorvaneInterface& controllerToUse)
    : SectionComponent (controllerToUse, true)
    , mainComponent (main)
{
    header.reset (addHeader ("Basic MIDI Transforms", this));

    pitchBendsTitle.reset (addTitleLabel ("Pitch Bends"));
    disabledButton.reset (addToggleButton (this, "Disabled", 1, "Don't send out pitch bends to the instrument."));
    enabledButton.reset (addToggleButton (this, "Enabled", 1,
                                          "Send out pitch bends to the instrument. Note you need to also set the "
                                          "Pitch Bend Range to match that of your instrument."));

    rangeTitle.reset (addTitleLabel ("Pitch Bend Range"));
    rangeSlider.reset (
        addSlider (this, 1, 12, 1, "Set to the pitch bend range matching that of the synth you play.", true));

    shiftTitle.reset (addTitleLabel ("Pitch Shift"));
    shiftSlider.reset (addSlider (this, -24, 24, 1, "Set number of pitches to shift", true));

    octaveTitle.reset (addTitleLabel ("Octave Shift"));
    for (int k = 0; k < numOctaveButtons; ++k)
    {
        const juce::String number (k - 2);
        octaveButtons[(size_t) k].reset (addTextButton (this, number, "Shift " + number + " octaves"));
    }

    sustainTitle.reset (addTitleLabel ("Sustain Pedal"));
    sustainList.reset (addList (this, "'Hold and switch to Guitar Amp' for holding synth pads behind a guitar lead. "
                                      "'Stack' for standard piano sustain."));
    const auto& names = controller->getSustainModeNames();
    for (int i = 0; i < names.size(); ++i)
        sustainList->addItem (names[i], i + 1);
    sustainList->setSelectedId (1, false);

    refresh();
    controller->addControlObserver (this);
}

MIDIPitchComponent::~MIDIPitchComponent()
{
    controller->removeControlObserver (this);
}

void MIDIPitchComponent::showPitchBendState (bool bendsOn)
{
    (bendsOn ? enabledButton : disabledButton)->setToggleState (true, juce::dontSendNotification);
    rangeSlider->setEnabled (bendsOn);
}

void MIDIPitchComponent::refresh()
{
    showPitchBendState (controller->getPitchBendsEnabled() != 0);
    rangeSlider->slider->setValue (controller->getPitchBendRange(), juce::dontSendNotification);
    shiftSlider->slider->setValue (controller->getPitchShift(), juce::dontSendNotification);
    sustainList->setSelectedIndex (
        ListIndex::clamped (sustainList->comboBox->getNumItems(), controller->getSustainMode()), false);
}

void MIDIPitchComponent::resized()
{
    RowLayout grid;
    grid.width = getWidth();
    layoutRows (grid, 0);
    grid.placeHeader (header.get());
    grid.placeRow (pitchBendsTitle.get(), disabledButton.get(), enabledButton.get());
    grid.placeRow (rangeTitle.get(), rangeSlider.get());
    grid.placeRow (shiftTitle.get(), shiftSlider.get());
    grid.placeRow (octaveTitle.get(), nullptr);

    // The five shortcuts share the control column, 5 px apart.
    const int buttonWidth = (grid.value.width - 20) / numOctaveButtons;
    int x = grid.value.x;
    for (auto& button : octaveButtons)
    {
        button->setBounds (x, grid.label.rowY, buttonWidth, grid.rowHeight);
        x = button->getRight() + 5;
    }

    grid.placeRow (sustainTitle.get(), sustainList.get());

    auto& help = HelpRegistry::getInstance();
    help.registerHelp (28, rangeTitle.get(), rangeSlider.get(), enabledButton.get(), this);
    help.registerHelp (29, shiftTitle.get(), octaveButtons[numOctaveButtons - 1].get(), nullptr, this);
    help.registerHelp (26, sustainTitle.get(), sustainList.get(), nullptr, this);
}

void MIDIPitchComponent::headerButtonClicked()
{
    showHelpPages ("Basic MIDI Transforms Help", {28, 29, 26, helpListEnd});
}

void MIDIPitchComponent::buttonClicked (juce::Button* button)
{
    // The radio group also reports the button it turned off; only the one now on means anything.
    if (button == enabledButton.get())
    {
        // Pitch bends are not for this version: the card says so and the buttons go back to what the
        // patch really does (a learned controller may have switched bends on).
        if (enabledButton->getToggleState())
        {
            BetaNotice::show (mainComponent, *controller, BetaNotice::laterVersionLine);
            showPitchBendState (controller->getPitchBendsEnabled() != 0);
        }
        return;
    }

    if (button == disabledButton.get())
    {
        // Bends switched on by a learned controller can always be switched off again.
        if (disabledButton->getToggleState() && controller->getPitchBendsEnabled() != 0)
        {
            controller->setPitchBendsEnabled (0);
            showPitchBendState (false);
        }
        return;
    }

    for (int k = 0; k < numOctaveButtons; ++k)
        if (button == octaveButtons[(size_t) k].get())
            shiftSlider->slider->setValue (12 * k - 24, juce::sendNotificationAsync);
}

void MIDIPitchComponent::sliderValueChanged (juce::Slider* slider)
{
    const int value = (int) std::floor (slider->getValue() + 0.5);
    if (slider == rangeSlider->slider.get())
        controller->setPitchBendRange (value);
    else if (slider == shiftSlider->slider.get())
        controller->setPitchShift (value);
}

void MIDIPitchComponent::listChanged (KVList* list)
{
    const int index = list->comboBox->getSelectedItemIndex();
    if (list == sustainList.get() && index >= 0)
        controller->setSustainMode (index);
}

void MIDIPitchComponent::controlValueApplied (int key, float x)
{
    switch (key)
    {
    case pitchBendsKey:
        showPitchBendState (x > 0.0f);
        break;
    case pitchBendRangeKey:
        rangeSlider->slider->setValue (x * 11.0f + 1.0f, juce::sendNotificationAsync);
        break;
    case pitchShiftKey:
        shiftSlider->slider->setValue (x * 48.0f - 24.0f, juce::sendNotificationAsync);
        break;
    case sustainKey:
        sustainList->setSelectedIndex (ListIndex::fromNormalised (sustainList->comboBox->getNumItems(), x), true);
        break;
    default:
        break;
    }
}
