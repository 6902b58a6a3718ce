#include "pages/sections/RecognitionComponent2.h"

#include "app/ProductIdentity.h"
#include "engine/player/CadenzorPlayer.h"
#include "pages/sections/BetaNotice.h"
#include "pages/sections/RowLayout.h"
#include "ui/help/HelpRegistry.h"
#include "ui/widgets/KVMeterSlider.h"

namespace
{
constexpr int polyphonicVoices = 6;
constexpr int monophonicVoices = 1;
} // namespace

RecognitionComponent2::RecognitionComponent2 (MainComponent* main, KorvaneInterface& controllerToUse)
    : SectionComponent (controllerToUse, true)
    , mainComponent (main)
{
    header.reset (addHeader ("Recognition", this));

    if (editionIncludes (guitarEdition))
    {
        tuningTitle.reset (addTitleLabel ("Tuning"));
        tuningList.reset (addList (this, "It's important to select the your actual tuning here - otherwise you "
                                         "might experience tracking issues."));
        tuningList->addItem ("Standard tuning", 40);
        tuningList->addItem ("Drop D# tuning", 39);
        tuningList->addItem ("Drop D tuning", 38);
        tuningList->setSelectedIndex (0, false);
    }
    else if (editionIncludes (bassEdition))
    {
        // The bass has one tuning; the label has no row of its own, so it is kept off the screen.
        tuningTitle.reset (addTitleLabel ("Standard E tuning"));
        tuningTitle->setVisible (false);
    }

    noiseGateTitle.reset (addTitleLabel ("Noise Gate"));
    noiseGateSlider.reset (addMeterSlider (this, "Filter out background noise when you are not playing by setting "
                                                 "this threshold. For good velocity sensitive instruments you can "
                                                 "set it at 0."));

    typeTitle.reset (addTitleLabel ("Recognition Type"));
    polyphonicButton.reset (addTextButton (this, "Polyphonic", "Single- and multi-note / Chords recognition"));
    monophonicButton.reset (addTextButton (this, "Monophonic", "Single note recogition"));
    for (auto* button : {polyphonicButton.get(), monophonicButton.get()})
    {
        button->setRadioGroupId (1);
        button->setClickingTogglesState (true);
    }
    if (getEdition() == bassEdition)
    {
        polyphonicButton->setEnabled (false);
        polyphonicButton->setTooltip ("This early version is monophonic only. We will improve its polyphonic "
                                      "abilities in future updates. We are up against physics, so no promises...");
    }

    warning.reset (addImage (loadPNG (resources, "Warning"),
                             "Your noise gate is very high. Maybe there is some electric interference or noisy "
                             "connection? Also make sure you have a clean dry signal as input."));

    refresh();
    controller->addControlObserver (this);
    startTimer (100);
}

RecognitionComponent2::~RecognitionComponent2()
{
    stopTimer();
    controller->removeControlObserver (this);
}

void RecognitionComponent2::showPatchTuning()
{
    if (tuningList == nullptr)
        return;
    // A tuning the list does not have shows as nothing in both faces, never as another tuning.
    const int id = controller->getTuning();
    int index = -1;
    for (int i = 0; i < tuningList->comboBox->getNumItems(); ++i)
        if (tuningList->comboBox->getItemId (i) == id)
            index = i;
    tuningList->setSelectedIndex (index, false);
}

void RecognitionComponent2::updateWarning()
{
    warning->setVisible (controller->getNoiseGate() > warningGate);
}

void RecognitionComponent2::refresh()
{
    const bool polyphonic = controller->getPolyphony() > 1 && polyphonicButton->isEnabled();
    (polyphonic ? polyphonicButton : monophonicButton)->setToggleState (true, juce::dontSendNotification);
    noiseGateSlider->slider->setValue (controller->getNoiseGate() * 100.0, juce::dontSendNotification);
    updateWarning();
    showPatchTuning();
}

void RecognitionComponent2::resized()
{
    RowLayout grid;
    grid.width = getWidth();
    layoutRows (grid, 0);
    grid.placeHeader (header.get());
    grid.placeRow (noiseGateTitle.get(), noiseGateSlider.get());
    if (tuningList != nullptr)
        grid.placeRow (tuningTitle.get(), tuningList.get());
    grid.placeRow (typeTitle.get(), polyphonicButton.get(), monophonicButton.get());
    warning->setBounds (noiseGateSlider->getX() - 30, noiseGateTitle->getY(), 20, 20);

    auto& help = HelpRegistry::getInstance();
    help.registerHelp (18, noiseGateTitle.get(), noiseGateSlider.get(), nullptr, this);
    if (tuningList != nullptr)
        help.registerHelp (20, tuningTitle.get(), tuningList.get(), nullptr, this);
    help.registerHelp (24, typeTitle.get(), monophonicButton.get(), nullptr, this);
}

void RecognitionComponent2::parentHierarchyChanged()
{
    refresh();
}

void RecognitionComponent2::headerButtonClicked()
{
    if (tuningList != nullptr)
        showHelpPages ("Recognition Help", {18, 20, 24, helpListEnd});
    else
        showHelpPages ("Recognition Help", {18, 24, helpListEnd});
}

void RecognitionComponent2::timerCallback()
{
    auto* player = controller->getPlayer();
    noiseGateSlider->setLevel (player != nullptr ? player->getInputLevel() : 0.0f);
}

void RecognitionComponent2::sliderValueChanged (juce::Slider* slider)
{
    if (slider != noiseGateSlider->slider)
        return;
    controller->setNoiseGate ((float) (slider->getValue() / 100.0));
    updateWarning();
}

void RecognitionComponent2::buttonClicked (juce::Button* button)
{
    // The radio group also reports the button it turned off; only the one now on is stored.
    if (! button->getToggleState())
        return;
    if (button == polyphonicButton.get())
        controller->setPolyphony (polyphonicVoices);
    else if (button == monophonicButton.get())
        controller->setPolyphony (monophonicVoices);
}

void RecognitionComponent2::listChanged (KVList* list)
{
    if (list != tuningList.get() || tuningList == nullptr)
        return;
    // The tuning cannot be chosen in this version: the card says so and the list goes back to the patch's.
    BetaNotice::show (mainComponent, *controller, BetaNotice::laterBetaLine);
    showPatchTuning();
}

void RecognitionComponent2::controlValueApplied (int key, float x)
{
    switch (key)
    {
    case noiseGateKey:
        noiseGateSlider->slider->setValue (x * 100.0f, juce::sendNotificationSync);
        break;
    case polyphonyKey:
    {
        const bool polyphonic = x >= 0.5f && polyphonicButton->isEnabled();
        (polyphonic ? polyphonicButton : monophonicButton)->setToggleState (true, juce::dontSendNotification);
        // Stored even when the button was on already: the bass edition shows a polyphonic patch as
        // Monophonic, and the recogniser must then become what the section shows.
        controller->setPolyphony (polyphonic ? polyphonicVoices : monophonicVoices);
        break;
    }
    case tuningKey:
        // The controller has already set the tuning the value stands for: show it, with no card, since
        // nothing was refused.
        showPatchTuning();
        break;
    default:
        break;
    }
}
