/*
 * Builds the section that chooses, opens and creates the processors of the player's MIDI machine
 * slots. Machine index i ties together a label, a list, a show button, a PluginListManager and the
 * player slot slotOf (i). The managers fill the lists in refresh, while buttonClicked deals with
 * the buttons, either opening a slot's editor or handing over to the script editor page. The
 * controls must exist before the managers and outlive them, because each manager is given raw
 * pointers to its list and button.
 */
#include "pages/sections/MIDIMachineComponent.h"

#include "app/controller/KorvaneInterface.h"
#include "engine/player/PluginSlot.h"
#include "engine/plugins/ProcessorFactory.h"
#include "pages/MainComponent.h"
#include "pages/editor/AudioProcessorEditorMode2.h"
#include "pages/sections/RowLayout.h"

namespace
{
constexpr int machineEditorWidth = 500;

// Indexed by machine number in the constructor, so it needs at least numMachines entries, in chain
// order.
const char* const machineTooltips[] = {
    "Select a Midi Machine processor. This will process the midi output of your guitar.",
    "Select a Midi Machine processor. This will process the output of Midi Machine 1.",
    "Select a Midi Machine processor. This will process the output of Midi Machine 2.",
};
} // namespace

int MIDIMachineComponent::slotOf (int machine) noexcept
{
    // Relies on the machine slots being numbered consecutively: machine 2 is MIDI_MACHINE_1 + 2.
    // The argument is not range checked, so callers keep it within 0..numMachines - 1.
    return MIDI_MACHINE_1 + machine;
}

MIDIMachineComponent::MIDIMachineComponent (MainComponent* mainComponentToUse, const SectionContext& context)
    : SectionComponent (context, true)
    , mainComponent (mainComponentToUse)
{
    header.reset (addHeader ("Advanced MIDI Transforms", this));

    for (int i = 0; i < numMachines; ++i)
    {
        machineLabels[(size_t) i].reset (
            addTitleLabel ("Machine " + juce::String (i + 1), "machineTitle" + juce::String (i)));
        machineLists[(size_t) i].reset (addList (nullptr, machineTooltips[i], "machine" + juce::String (i)));
        machineLists[(size_t) i]->setName ("Machine " + juce::String (i + 1));
    }
    for (int i = 0; i < numMachines; ++i)
        showButtons[(size_t) i].reset (
            addTextButton (this, "Show", "Show the user interface for this MIDI Machine", "show" + juce::String (i)));

    createTitleLabel.reset (addTitleLabel ({}, "createTitle"));
    createButton.reset (
        addTextButton (this, "Create Midi Machines", "Create any MIDI effect you can think of", "create"));

    // Comes after both loops above, since the list and button pointers passed here must already be
    // set. The controller is dereferenced, so the section needs one.
    for (int i = 0; i < numMachines; ++i)
        managers[(size_t) i] = std::make_unique<PluginListManager> (
            mainComponent, *controller, slotOf (i), KorvaneInterface::midiMachinePlugins, showButtons[(size_t) i].get(),
            machineLists[(size_t) i].get(), nullptr);

    // The help anchor runs from the create row down to the last machine's list, so one help entry
    // covers all the machine rows.
    setHelpAnchors ({{midiMachineHelp, createTitleLabel.get(), machineLists.back().get()}});
    refresh();
}

MIDIMachineComponent::~MIDIMachineComponent()
{
    // The managers go, last to first, while the lists and buttons they were given still exist.
    for (int i = numMachines; --i >= 0;)
        managers[(size_t) i].reset();
}

void MIDIMachineComponent::refresh()
{
    for (auto& manager : managers)
    {
        manager->fillPluginList();
        manager->fillProgramList();
    }
}

MainComponent* MIDIMachineComponent::getMainComponent()
{
    // Falls back to a search starting from this component when no main component was passed in.
    // The result can still be null, which buttonClicked tests before using the services.
    return mainComponent != nullptr ? mainComponent : findMainComponent (this);
}

//==============================================================================
void MIDIMachineComponent::resized()
{
    RowLayout grid;
    grid.width = getWidth();
    layoutRows (grid, 0);
    grid.placeHeader (header.get());
    grid.placeRow (createTitleLabel.get(), createButton.get());
    for (int i = 0; i < numMachines; ++i)
    {
        grid.placeRow (machineLabels[(size_t) i].get(), machineLists[(size_t) i].get());
        grid.placeShowButton (showButtons[(size_t) i].get(), machineLabels[(size_t) i].get());
    }

    registerHelpAnchors();
}

void MIDIMachineComponent::buttonClicked (juce::Button* button)
{
    if (button == createButton.get())
    {
        auto* main = getMainComponent();
        // Leaves before any slot is touched, so a missing script editor service costs the user no
        // loaded machine.
        if (main == nullptr || ! main->getServices().makeScriptEditor)
            return;

        // The slots are emptied before the page is made, since the page puts the script it opens into the
        // first one; a page that is refused (a card is up) is destroyed, and the machines go back.
        std::array<VSTHostProcessor::Ptr, numMachines> kept;
        for (int i = 0; i < numMachines; ++i)
            if (auto* slot = controller->getPluginSlot (slotOf (i)))
            {
                // Must come before clearProcessor: the pointer kept here is what the restore below
                // puts back.
                kept[(size_t) i] = controller->getSlotProcessor (slotOf (i));
                slot->clearProcessor();
            }

        auto page = main->getServices().makeScriptEditor (*main, *controller);
        if (page != nullptr && main->showExternalPage (std::move (page)))
            return;

        // Reached when no page was made or the page was refused. The null test on kept comes first
        // because the pitch bend range is read from the kept processor itself.
        for (int i = 0; i < numMachines; ++i)
            if (auto* slot = controller->getPluginSlot (slotOf (i)); slot != nullptr && kept[(size_t) i] != nullptr)
                slot->setProcessor (kept[(size_t) i], kept[(size_t) i]->getPitchBendRange());
        return;
    }

    for (int i = 0; i < numMachines; ++i)
        if (button == showButtons[(size_t) i].get())
            showSlotEditor (getMainComponent(), *controller, slotOf (i), machineEditorWidth);
}

void MIDIMachineComponent::headerButtonClicked()
{
    showSectionHelp ("MIDI Machine Help");
}
