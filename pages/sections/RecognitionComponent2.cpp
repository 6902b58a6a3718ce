#include "pages/sections/RecognitionComponent2.h"

#include "app/controller/KorvaneInterface.h"
#include "app/controller/ProductIdentity.h"
#include "engine/player/CadenzorPlayer.h"
#include "pages/sections/BetaNotice.h"
#include "pages/sections/RowLayout.h"
#include "ui/widgets/KVMeterSlider.h"
#include "ui/widgets/UiTick.h"

namespace
{
constexpr int polyphonicVoices = 6;
constexpr int monophonicVoices = 1;
} // namespace

RecognitionComponent2::RecognitionComponent2 (MainComponent* main, const SectionContext& context)
    : SectionComponent (context, true)
    , mainComponent (main)
{
    header.reset (addHeader ("Recognition", this));

    if (editionIncludes (guitarEdition))
    {
        tuningTitle.reset (addTitleLabel ("Tuning"));
        tuningList.reset (addList (this,
                                   "It's important to select your actual tuning here - otherwise you "
                                   "might experience tracking issues.",
                                   "tuning"));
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
    noiseGateSlider.reset (addMeterSlider (nullptr,
                                           "Filter out background noise when you are not playing by setting "
                                           "this threshold. For good velocity sensitive instruments you can "
                                           "set it at 0.",
                                           "noiseGate"));

    typeTitle.reset (addTitleLabel ("Recognition Type"));
    polyphonicButton.reset (
        addTextButton (nullptr, "Polyphonic", "Single- and multi-note / Chords recognition", "polyphonic"));
    monophonicButton.reset (addTextButton (nullptr, "Monophonic", "Single note recognition", "monophonic"));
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
                             "connection? Also make sure you have a clean dry signal as input.",
                             "gateWarning"));

    auto& gate = attachments.add<SliderParameterAttachment> (parameters, noiseGateKey, *noiseGateSlider,
                                                             LearnedValuePolicy::storeNow);
    gate.onShown = gate.onStored = [this] { updateWarning(); };
    // A bass-edition patch may be polyphonic: the section shows Monophonic, and a learned value stores
    // what it shows.
    attachments.add<RadioPairParameterAttachment> (
        parameters, polyphonyKey, *monophonicButton, *polyphonicButton,
        RadioPairParameterAttachment::Values{monophonicVoices, polyphonicVoices}, LearnedValuePolicy::storeNow);
    // The tuning cannot be chosen in this version, so the list only shows the patch's, also after a
    // learned value (the controller has set it already, and nothing was refused).
    if (tuningList != nullptr)
        attachments.add<ListParameterAttachment> (parameters, tuningKey, *tuningList, LearnedValuePolicy::showStored,
                                                  ListParameterAttachment::Mapping::byItemId, 0, false);

    // The Settings page's tour explains the tuning in every edition; the section's own only where it has one.
    setHelpAnchors ({{noiseGateHelp, noiseGateTitle.get(), noiseGateSlider.get()},
                     {tuningHelp, tuningList != nullptr ? tuningTitle.get() : nullptr, tuningList.get()},
                     {recognitionTypeHelp, typeTitle.get(), monophonicButton.get()}});
    attachments.refresh();
    startTicking (UiTick::ticks (3));
}

RecognitionComponent2::~RecognitionComponent2()
{
    stopTicking();
}

void RecognitionComponent2::updateWarning()
{
    warning->setVisible (parameters.getFloat (noiseGateKey) > warningGate);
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
    // Half cells leave "Monophonic" no room at its edges: the pair shares the whole control column,
    // a pixel apart.
    const int half = (grid.value.width - 1) / 2;
    polyphonicButton->setBounds (grid.value.x, polyphonicButton->getY(), half, polyphonicButton->getHeight());
    monophonicButton->setBounds (grid.value.x + grid.value.width - half, monophonicButton->getY(), half,
                                 monophonicButton->getHeight());
    warning->setBounds (noiseGateSlider->getX() - 30, noiseGateTitle->getY(), 20, 20);

    registerHelpAnchors();
}

void RecognitionComponent2::parentHierarchyChanged()
{
    attachments.refresh();
}

void RecognitionComponent2::headerButtonClicked()
{
    showSectionHelp ("Recognition Help");
}

void RecognitionComponent2::timerCallback()
{
    auto* player = controller->getPlayer();
    noiseGateSlider->setLevel (player != nullptr ? player->getInputLevel() : 0.0f);
}

void RecognitionComponent2::listChanged (KVList* list)
{
    if (list != tuningList.get() || tuningList == nullptr)
        return;
    // The tuning cannot be chosen in this version: the card says so and the list goes back to the patch's.
    BetaNotice::show (mainComponent, *controller, BetaNotice::laterBetaLine);
    attachments.refresh();
}
