#include "pages/sections/MIDIPitchComponent.h"

#include "pages/sections/BetaNotice.h"
#include "pages/sections/RowLayout.h"
#include "ui/widgets/KVSlider.h"

MIDIPitchComponent::MIDIPitchComponent (MainComponent* main, const SectionContext& context)
    : SectionComponent (context, true)
    , mainComponent (main)
{
    header.reset (addHeader ("Basic MIDI Transforms", this));

    pitchBendsTitle.reset (addTitleLabel ("Pitch Bends"));
    disabledButton.reset (
        addToggleButton (this, "Disabled", 1, "Don't send out pitch bends to the instrument.", "pitchBendsOff"));
    enabledButton.reset (addToggleButton (this, "Enabled", 1,
                                          "Send out pitch bends to the instrument. Note you need to also set the "
                                          "Pitch Bend Range to match that of your instrument.",
                                          "pitchBendsOn"));

    rangeTitle.reset (addTitleLabel ("Pitch Bend Range"));
    rangeSlider.reset (
        addSlider ("Set to the pitch bend range matching that of the synth you play.", true, "pitchBendRange"));

    shiftTitle.reset (addTitleLabel ("Pitch Shift"));
    shiftSlider.reset (addSlider ("Set number of pitches to shift", true, "pitchShift"));

    octaveTitle.reset (addTitleLabel ("Octave Shift", "octaveTitle"));
    for (int k = 0; k < numOctaveButtons; ++k)
    {
        const juce::String number (k - 2);
        octaveButtons[(size_t) k].reset (
            addTextButton (this, number, "Shift " + number + " octaves", "octave" + juce::String (k)));
    }

    sustainTitle.reset (addTitleLabel ("Sustain Pedal", "sustainTitle"));
    sustainList.reset (addList (nullptr,
                                "'Hold and switch to Guitar Amp' for holding synth pads behind a guitar lead. "
                                "'Stack' for standard piano sustain.",
                                "sustain"));
    const auto& names = PatchParameterTable::getSustainModeNames();
    for (int i = 0; i < names.size(); ++i)
        sustainList->addItem (names[i], i + 1);
    sustainList->setSelectedId (1, false);

    // Pitch bends cannot be switched on here: the pair only shows, and its clicks are this section's.
    bends = &attachments.add<RadioPairParameterAttachment> (
        parameters, pitchBendsKey, *disabledButton, *enabledButton,
        RadioPairParameterAttachment::Values{0, 1, RadioPairParameterAttachment::anyValueAboveZero},
        LearnedValuePolicy::show, false);
    bends->onShown = [this] { rangeSlider->setEnabled (bends->isOn()); };
    attachments.add<SliderParameterAttachment> (parameters, pitchBendRangeKey, *rangeSlider,
                                                LearnedValuePolicy::storeLater);
    attachments.add<SliderParameterAttachment> (parameters, pitchShiftKey, *shiftSlider,
                                                LearnedValuePolicy::storeLater);
    attachments.add<ListParameterAttachment> (parameters, sustainKey, *sustainList, LearnedValuePolicy::storeNow);

    setHelpAnchors ({{pitchBendHelp, rangeTitle.get(), rangeSlider.get(), enabledButton.get()},
                     {pitchShiftHelp, shiftTitle.get(), octaveButtons[numOctaveButtons - 1].get()},
                     {sustainPedalHelp, sustainTitle.get(), sustainList.get()}});
    attachments.refresh();
}

MIDIPitchComponent::~MIDIPitchComponent() = default;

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
    // "Defined by instrument" is wider than the control column: the short title "Sustain Pedal" gives
    // its list the rest of the row.
    const int sustainTitleWidth = roundHalfToEven ((float) grid.innerWidth * 0.36f);
    sustainTitle->setSize (sustainTitleWidth, sustainTitle->getHeight());
    sustainList->setBounds (sustainList->getBounds().withLeft (grid.margin + sustainTitleWidth));

    registerHelpAnchors();
}

void MIDIPitchComponent::headerButtonClicked()
{
    showSectionHelp ("Basic MIDI Transforms Help");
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
            bends->refresh();
        }
        return;
    }

    if (button == disabledButton.get())
    {
        // Bends switched on by a learned controller can always be switched off again.
        if (disabledButton->getToggleState() && parameters.getValue (pitchBendsKey) != 0)
        {
            parameters.set (pitchBendsKey, 0);
            bends->refresh();
        }
        return;
    }

    for (int k = 0; k < numOctaveButtons; ++k)
        if (button == octaveButtons[(size_t) k].get())
            shiftSlider->slider->setValue (12 * k - 24, juce::sendNotificationAsync);
}
