#include "pages/advanced/AdvancedControlComponent.h"

#include "app/KorvaneInterface.h"
#include "pages/MainComponent.h"
#include "pages/advanced/MIDILearnComponent.h"
#include "pages/devices/AudioDeviceSettingsComponent.h"
#include "pages/sections/MIDIMachineComponent.h"
#include "pages/sections/MIDIOutputComponent.h"
#include "pages/sections/MIDIOutputListManager.h"
#include "pages/sections/MIDIPitchComponent.h"
#include "pages/sections/MIDIVelocityComponent.h"
#include "pages/sections/OutputSections.h"
#include "pages/sections/RecognitionComponent2.h"
#include "pages/views/OutputVisualisationComponent.h"
#include "ui/help/HelpRegistry.h"

namespace
{
constexpr int rowPitch = 26, stripHeight = 45, flashMs = 500;

juce::Component& addTo (juce::Component& column, juce::Component& panel)
{
    column.addAndMakeVisible (panel);
    return panel;
}
} // namespace

const std::vector<int>& AdvancedControlComponent::getColumnHeights (int column)
{
    static const std::vector<int> heights[3] = {
        {263, 332},
        {4 * rowPitch - 2, 6 * rowPitch - 2, 6 * rowPitch - 2, 5 * rowPitch - 2},
        {4 * rowPitch - 2, 6 * rowPitch - 2, 4 * rowPitch - 2, 4 * rowPitch - 2},
    };
    return heights[juce::jlimit (0, 2, column)];
}

AdvancedControlComponent::AdvancedControlComponent (MainComponent* main, KorvaneInterface& controllerToUse)
    : KVComponent (controllerToUse.getResourceArchive(), false)
    , mainComponent (main)
    , controller (controllerToUse)
{
    column1 = std::make_unique<juce::Component>();
    column2 = std::make_unique<juce::Component>();
    column3 = std::make_unique<juce::Component>();
    for (auto* column : {column1.get(), column2.get(), column3.get()})
        addAndMakeVisible (column);

    projectManager = std::make_unique<ProjectManagerComponent> (mainComponent, this, controller);
    addAndMakeVisible (*projectManager);

    deviceSection = std::make_unique<AudioDeviceSettingsComponent> (mainComponent, resources, controller);
    addTo (*column1, *deviceSection);
    visualisationSection = std::make_unique<OutputVisualisationComponent> (controller);
    addTo (*column1, *visualisationSection);

    recognitionSection = std::make_unique<RecognitionComponent2> (mainComponent, controller);
    addTo (*column2, *recognitionSection);
    velocitySection = std::make_unique<MIDIVelocityComponent> (mainComponent, controller);
    addTo (*column2, *velocitySection);
    pitchSection = std::make_unique<MIDIPitchComponent> (mainComponent, controller);
    addTo (*column2, *pitchSection);
    machinesSection = std::make_unique<MIDIMachineComponent> (mainComponent, controller);
    addTo (*column2, *machinesSection);

    instrumentSection = std::make_unique<InstrumentOutputComponent> (mainComponent, controller);
    addTo (*column3, *instrumentSection);
    guitarOutputSection = std::make_unique<EffectOutputComponent> (mainComponent, controller);
    addTo (*column3, *guitarOutputSection);
    reverbSection = std::make_unique<MasterOutputComponent> (mainComponent, controller);
    addTo (*column3, *reverbSection);
    midiOutputSection = std::make_unique<MIDIOutputComponent> (mainComponent, controller);
    addTo (*column3, *midiOutputSection);

    controller.addObserver (this);
    controller.setProgramChangeEnabled (true);

    statusOverlay = std::make_unique<MessageOverlay>();
    addChildComponent (*statusOverlay);

    if (mainComponent != nullptr)
        mainComponent->checkForUpdatesAtStart();
    refresh();
}

AdvancedControlComponent::~AdvancedControlComponent()
{
    // The overlay listens to the panels' controls and may have a parameter armed: it goes first.
    midiLearnOverlay.reset();
    controller.removeObserver (this);
    controller.log ("Close Advanced Control");
    statusOverlay.reset();
    projectManager.reset();
    deviceSection.reset();
    visualisationSection.reset();
    recognitionSection.reset();
    velocitySection.reset();
    pitchSection.reset();
    machinesSection.reset();
    instrumentSection.reset();
    guitarOutputSection.reset();
    reverbSection.reset();
    midiOutputSection.reset();
    column1.reset();
    column2.reset();
    column3.reset();
}

//==============================================================================
void AdvancedControlComponent::refresh()
{
    projectManager->resetForPatchLoad();
    recognitionSection->refresh();
    velocitySection->refresh();
    pitchSection->refresh();
    machinesSection->refresh();
    instrumentSection->refresh();
    guitarOutputSection->refresh();
    reverbSection->refresh();
    midiOutputSection->getListManager().refresh();
}

void AdvancedControlComponent::patchLoaded()
{
    refresh();
}

void AdvancedControlComponent::patchChangePending (const juce::String& patchName)
{
    statusOverlay->show (patchName, flashMs);
    statusOverlay->toFront (false);
}

//==============================================================================
std::vector<MidiLearnTarget> AdvancedControlComponent::getMidiLearnTargets()
{
    return {
        {0, &recognitionSection->getNoiseGateSlider(), nullptr},
        {1, &recognitionSection->getPolyphonicButton(), &recognitionSection->getMonophonicButton()},
        {4, &velocitySection->getToneSlider(), nullptr},
        {3, &velocitySection->getGainSlider(), nullptr},
        {5, &velocitySection->getCurveList(), nullptr},
        {6, &pitchSection->getDisabledButton(), &pitchSection->getEnabledButton()},
        {7, &pitchSection->getRangeSlider(), nullptr},
        {8, &pitchSection->getShiftSlider(), nullptr},
        {10, &instrumentSection->getLevelSlider(), nullptr},
        {13, &guitarOutputSection->getLevelSlider(), nullptr},
        {14, &reverbSection->getLevelSlider(), nullptr},
    };
}

void AdvancedControlComponent::showMidiLearn()
{
    if (midiLearnOverlay != nullptr)
        return;
    midiLearnOverlay = std::make_unique<MIDILearnComponent> (mainComponent, this, controller, getMidiLearnTargets(),
                                                             &projectManager->getLearnButton());
    addAndMakeVisible (*midiLearnOverlay);
    midiLearnOverlay->setBounds (getLocalBounds());
}

void AdvancedControlComponent::closeMidiLearn()
{
    deleteAfterCallback (std::move (midiLearnOverlay));
}

//==============================================================================
void AdvancedControlComponent::resized()
{
    const int w = getWidth(), h = getHeight(), a = w / 3;

    // Three columns of a - 2 with gaps of 4 are one pixel wider than the page when w is a multiple of
    // three: the last column and the patch bar end at the page's edge instead of one past it.
    projectManager->setBounds (a + 2, 0, juce::jmin (2 * a, w - (a + 2)), stripHeight);
    const int t = projectManager->getBottom() + 4;
    column1->setBounds (0, 0, a - 2, h);
    column2->setBounds (a + 2, t, a - 2, h - t);
    column3->setBounds (juce::jmin (2 * a + 4, w - (a - 2)), t, a - 2, h - t);

    layoutColumn (*column1, getColumnHeights (0));
    layoutColumn (*column2, getColumnHeights (1));
    layoutColumn (*column3, getColumnHeights (2));

    registerHelp (6, column1.get(), {}, this);
    registerHelp (7, column2.get(), {}, this);
    HelpRegistry::getInstance().registerHelp (8, instrumentSection.get(), midiOutputSection.get(), nullptr, this);

    if (midiLearnOverlay != nullptr)
        midiLearnOverlay->setBounds (getLocalBounds());
    if (statusOverlay->isVisible())
        statusOverlay->setBounds (getLocalBounds());
}

std::vector<int> AdvancedControlComponent::getHelpPageIds()
{
    std::vector<int> ids{0, 6, 7, 8, 23};
    deviceSection->registerHelpAnchors (ids);
    for (int id : {22, 18, 20, 24, 31, 33, 32, 34, 28, 29, 26, 30, 40, 39, 43, 44, 42, 49, 35, 38, 3, 5})
        ids.push_back (id);
    return ids;
}

void AdvancedControlComponent::showHelp()
{
    ::showHelpPages (resources, this, controller.getProductName() + ", Advanced Mode, Interactive Help Pages",
                     getHelpPageIds());
}
