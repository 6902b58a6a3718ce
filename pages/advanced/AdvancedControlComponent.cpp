/*
 * Builds the page that holds all setup panels and keeps it in step with the controller. The
 * constructor creates the project strip and the panels, registers the page as an observer and then
 * reads the current patch once through refresh. From then on a loaded patch runs the same refresh,
 * while a pending program change only flashes a name over the page. Layout, MIDI learn and the
 * help tour all walk the same panels, so the panels have to exist before any of them runs and must
 * outlive the learn overlay.
 */
#include "pages/advanced/AdvancedControlComponent.h"

#include "app/controller/KorvaneInterface.h"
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

/** Puts a section into its column under the component id tests find it by. */
juce::Component& addTo (juce::Component& column, juce::Component& panel, const juce::String& componentID)
{
    panel.setComponentID (componentID);
    // The column only refers to the panel; the page's unique_ptr member keeps owning it.
    column.addAndMakeVisible (panel);
    return panel;
}
} // namespace

const std::vector<int>& AdvancedControlComponent::getColumnHeights (int column)
{
    // One height per panel, in the order the constructor adds them to the column, so a panel added
    // or moved there needs the same change here. Four rows make 4 * 26 - 2 = 102 pixels, five make
    // 128 and six make 154.
    static const std::vector<int> heights[3] = {
        {263, 332},
        {4 * rowPitch - 2, 6 * rowPitch - 2, 6 * rowPitch - 2, 5 * rowPitch - 2},
        {4 * rowPitch - 2, 6 * rowPitch - 2, 4 * rowPitch - 2, 4 * rowPitch - 2},
    };
    // An index out of range is clamped, so 5 gives the third column's heights.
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
    // The columns are plain containers for the panels; the project strip and the overlays are
    // children of the page itself.
    for (auto* column : {column1.get(), column2.get(), column3.get()})
    {
        column->setComponentID ("column");
        addAndMakeVisible (column);
    }

    projectManager = std::make_unique<ProjectManagerComponent> (mainComponent, this, controller);
    projectManager->setComponentID ("projectManager");
    addAndMakeVisible (*projectManager);

    deviceSection = std::make_unique<AudioDeviceSettingsComponent> (mainComponent, resources, controller);
    addTo (*column1, *deviceSection, "devices");
    visualisationSection = std::make_unique<OutputVisualisationComponent> (controller);
    addTo (*column1, *visualisationSection, "visualisation");

    recognitionSection = std::make_unique<RecognitionComponent2> (mainComponent, controller);
    addTo (*column2, *recognitionSection, "recognition");
    velocitySection = std::make_unique<MIDIVelocityComponent> (mainComponent, controller);
    addTo (*column2, *velocitySection, "velocity");
    pitchSection = std::make_unique<MIDIPitchComponent> (mainComponent, controller);
    addTo (*column2, *pitchSection, "pitch");
    machinesSection = std::make_unique<MIDIMachineComponent> (mainComponent, controller);
    addTo (*column2, *machinesSection, "machines");

    instrumentSection = std::make_unique<InstrumentOutputComponent> (mainComponent, controller);
    addTo (*column3, *instrumentSection, "instrument");
    guitarOutputSection = std::make_unique<EffectOutputComponent> (mainComponent, controller);
    addTo (*column3, *guitarOutputSection, "guitarOutput");
    reverbSection = std::make_unique<MasterOutputComponent> (mainComponent, controller);
    addTo (*column3, *reverbSection, "reverb");
    midiOutputSection = std::make_unique<MIDIOutputComponent> (mainComponent, controller);
    addTo (*column3, *midiOutputSection, "midiOutput");

    // Registration waits until the panels exist, because a patch load calls refresh, which uses
    // them without null checks.
    controller.addObserver (this);
    controller.setProgramChangeEnabled (true);

    statusOverlay = std::make_unique<MessageOverlay>();
    statusOverlay->setComponentID ("statusOverlay");
    // Added without being made visible; it stays hidden until a program change shows it.
    addChildComponent (*statusOverlay);

    // The main component may be null, and the page then works without the update check.
    if (mainComponent != nullptr)
        mainComponent->checkForUpdatesAtStart();
    refresh();
}

AdvancedControlComponent::~AdvancedControlComponent()
{
    // The overlay listens to the panels' controls and may have a parameter armed: it goes first.
    midiLearnOverlay.reset();
    // Unregistering comes before the panels go, so that no patch notification can reach a panel
    // that has been deleted.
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
    // The columns go after their panels, so each panel still has a living parent to detach from.
    column1.reset();
    column2.reset();
    column3.reset();
}

//==============================================================================
void AdvancedControlComponent::refresh()
{
    // The parameters' controls show a patch load by themselves; this is the rest of what a patch holds.
    projectManager->resetForPatchLoad();
    // Recognition, velocity and pitch are left out of this list, as are the devices and the
    // visualisation; a panel that shows patch data other than parameters has to be added here.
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
    // Brings the name above the panels; false leaves the keyboard focus where it is.
    statusOverlay->toFront (false);
}

//==============================================================================
std::vector<MidiLearnTarget> AdvancedControlComponent::getMidiLearnTargets()
{
    // Machines and MIDI output offer no targets here. The order is the second column from top to
    // bottom, then the third.
    SectionComponent* const sections[] = {recognitionSection.get(), velocitySection.get(),     pitchSection.get(),
                                          instrumentSection.get(),  guitarOutputSection.get(), reverbSection.get()};
    std::vector<MidiLearnTarget> targets;
    for (auto* section : sections)
        for (const auto& target : section->getMidiLearnTargets())
            targets.push_back (target);
    return targets;
}

void AdvancedControlComponent::showMidiLearn()
{
    // A second request while the overlay is up changes nothing.
    if (midiLearnOverlay != nullptr)
        return;
    // The targets are gathered once, when the overlay opens, and it also gets the strip's learn
    // button. Both belong to panels of this page.
    midiLearnOverlay = std::make_unique<MIDILearnComponent> (this, controller, getMidiLearnTargets(),
                                                             &projectManager->getLearnButton());
    addAndMakeVisible (*midiLearnOverlay);
    midiLearnOverlay->setBounds (getLocalBounds());
}

void AdvancedControlComponent::closeMidiLearn()
{
    // The overlay is handed on instead of being reset here, because the request may come from one
    // of its own handlers, which has to return before the object is destroyed.
    deleteAfterCallback (std::move (midiLearnOverlay));
}

//==============================================================================
void AdvancedControlComponent::resized()
{
    // With w = 900, a is 300 and column two covers 302 to 600. Column three would start at 604 and
    // end at 902, so the limit moves it to 602 and it ends at 900. With w = 902 the limit is 604
    // as well, and the full gap of 4 remains.
    const int w = getWidth(), h = getHeight(), a = w / 3;

    // Three columns of a - 2 with gaps of 4 are one pixel wider than the page when w is a multiple of
    // three: the last column and the patch bar end at the page's edge instead of one past it.
    projectManager->setBounds (a + 2, 0, juce::jmin (2 * a, w - (a + 2)), stripHeight);
    // The second and third columns start at 45 + 4 = 49, below the strip; the first uses the full
    // height because the strip begins to its right.
    const int t = projectManager->getBottom() + 4;
    column1->setBounds (0, 0, a - 2, h);
    column2->setBounds (a + 2, t, a - 2, h - t);
    column3->setBounds (juce::jmin (2 * a + 4, w - (a - 2)), t, a - 2, h - t);

    layoutColumn (*column1, getColumnHeights (0));
    layoutColumn (*column2, getColumnHeights (1));
    layoutColumn (*column3, getColumnHeights (2));

    // Registered again on each resize. The first two pages are tied to a whole column, the output
    // page to the first and last panels of the third.
    registerHelp (setupHelp, column1.get(), {}, this);
    registerHelp (midiStackHelp, column2.get(), {}, this);
    HelpRegistry::getInstance().registerHelp (outputStackHelp, instrumentSection.get(), midiOutputSection.get(),
                                              nullptr, this);

    // The learn overlay exists only while it is open, so it needs the null check; the status
    // overlay lives as long as the page and is tested for visibility instead.
    if (midiLearnOverlay != nullptr)
        midiLearnOverlay->setBounds (getLocalBounds());
    if (statusOverlay->isVisible())
        statusOverlay->setBounds (getLocalBounds());
}

std::vector<HelpPageId> AdvancedControlComponent::getHelpPageIds()
{
    // The order of the ids is the order of the tour: general pages first, then the devices, the
    // visualisation and the panels column by column, with two closing topics at the end.
    std::vector<HelpPageId> ids{introductionHelp, setupHelp, midiStackHelp, outputStackHelp, patchHelp};
    deviceSection->registerHelpAnchors (ids);
    ids.push_back (visualisationsHelp);

    // Unlike the MIDI learn list, this one includes the machines and the MIDI output, since they
    // have help pages too.
    const SectionComponent* const sections[] = {
        recognitionSection.get(), velocitySection.get(),     pitchSection.get(),  machinesSection.get(),
        instrumentSection.get(),  guitarOutputSection.get(), reverbSection.get(), midiOutputSection.get()};
    for (const auto* section : sections)
        for (auto id : section->getHelpPageIds())
            ids.push_back (id);

    ids.push_back (pluginInWorkstationHelp);
    ids.push_back (trackingIssuesHelp);
    return ids;
}

// The tour is put together anew on each call, from whatever ids the panels report at that moment.
void AdvancedControlComponent::showHelp()
{
    ::showHelpPages (resources, this, controller.getProductName() + ", Advanced Mode, Interactive Help Pages",
                     getHelpPageIds());
}
