/*
 * Keeps a plug-in drop-down, an optional program drop-down and an optional Show button in step
 * with one plug-in slot. A user's choice arrives in listChanged, which selects a program directly
 * or passes a plug-in id to choosePlugin; that loads or clears the slot through the controller and
 * brings the lists in line. Changes from outside come in through slotListsChanged and
 * pluginProgramChanged and end in the same two fill methods. A plug-in's item id is its index in
 * the controller's list plus an offset, so ids hold only while that list keeps its order.
 */
#include "pages/sections/PluginListManager.h"

#include "app/controller/KorvaneInterface.h"
#include "app/controller/OrderedPlugins.h"
#include "app/controller/PluginNames.h"
#include "engine/plugins/PluginDisplayName.h"
#include "engine/plugins/PluginFormats.h"
#include "engine/plugins/PluginManager.h"
#include "pages/MainComponent.h"

namespace
{
const char* const moreEntryWords[] = {"Instruments", "Amp Sims", "MIDI Machines", "Amp Cabinets", "Reverbs"};
} // namespace

PluginListManager::PluginListManager (MainComponent* mainComponentToUse, KorvaneInterface& controllerToUse, int slot,
                                      int kindToUse, juce::Component* showButtonToUse, KVList* pluginListToUse,
                                      KVList* programListToUse)
    : mainComponent (mainComponentToUse)
    , controller (&controllerToUse)
    , kind (kindToUse)
    , slotManager (controllerToUse.getPluginSlot (slot))
    , showButton (showButtonToUse)
    , pluginList (pluginListToUse)
    , programList (programListToUse)
{
    pluginList->addListener (this);
    if (programList != nullptr)
        programList->addListener (this);
    setShowButtonVisible (false);
    // The slot may be null; the list then shows None, and choosing a plug-in ends in the internal
    // error.
    if (slotManager != nullptr)
        slotManager->addObserver (this);
    controller->getPluginLists().addListener (this);
    fillPluginList();
    fillProgramList();
}

PluginListManager::~PluginListManager()
{
    // Undoes the constructor's registrations, so that neither the slot nor the lists call this
    // object after its end.
    controller->getPluginLists().removeListener (this);
    if (slotManager != nullptr)
        slotManager->removeObserver (this);
    pluginList->removeListener (this);
    if (programList != nullptr)
        programList->removeListener (this);
}

//==============================================================================
juce::String PluginListManager::getMoreEntryWord (int pluginKind)
{
    // The position in the table is the kind: 1 gives "Amp Sims", while a kind outside it, such as
    // -1 or 5, falls back to "Instruments".
    return juce::isPositiveAndBelow (pluginKind, (int) std::size (moreEntryWords)) ? moreEntryWords[pluginKind]
                                                                                   : moreEntryWords[0];
}

juce::String PluginListManager::getMoreEntryText (int pluginKind)
{
    return "Where to get more " + getMoreEntryWord (pluginKind) + " ?";
}

VSTHostProcessor::Ptr PluginListManager::getCurrentProcessor() const
{
    return slotManager != nullptr ? slotManager->getProcessor() : nullptr;
}

bool PluginListManager::instanceHasEditor() const
{
    const auto processor = getCurrentProcessor();
    return processor != nullptr && processor->getEditorKind() != 0;
}

bool PluginListManager::isCurrentPlugin (const juce::PluginDescription& description) const
{
    const auto processor = getCurrentProcessor();
    if (processor == nullptr)
        return false;

    // Two plug-ins may share a shown name; only the identifier tells which of them is loaded.
    return pluginDisplayName (description) == processor->getDisplayName() &&
           processor->getPluginDescription().isDuplicateOf (description);
}

void PluginListManager::setShowButtonVisible (bool visible)
{
    // An unchanged state returns early, so refilling the lists does not lay out the section each
    // time.
    if (showButton == nullptr || showButton->isVisible() == visible)
        return;
    // Must come before resized: a layout that asks isVisible, as RowLayout::placeShowButton does,
    // has to see the new state.
    showButton->setVisible (visible);
    // The row's title makes room for the button, or takes the room back.
    if (auto* section = showButton->getParentComponent())
        section->resized();
}

void PluginListManager::showError (const juce::String& text)
{
    if (mainComponent != nullptr)
        mainComponent->showMessage ("Error", text, 0, nullptr);
    else
        controller->showMessage ("Error", text);
}

//==============================================================================
void PluginListManager::fillPluginList()
{
    const auto& descriptions = controller->getPluginList (kind);

    pluginList->clear();
    pluginList->addItem ("None", noneId);
    pluginList->comboBox->addSeparator();
    pluginList->addItem (getMoreEntryText (kind), moreId);
    pluginList->comboBox->addSeparator();

    // A list holds no two duplicates, so the loaded plug-in's entry is found by its key alone.
    const auto processor = getCurrentProcessor();
    const int current = processor != nullptr ? descriptions.indexOf (processor->getPluginDescription()) : -1;
    // The entry counts as selected only if its shown name matches too; otherwise the list shows
    // None.
    const int selected = current >= 0 && isCurrentPlugin (descriptions.getType (current)) ? current : -1;
    bool hostedMet = false;

    // Twins (the LV2 and the LADSPA build of one plug-in, a built-in synthesizer and its LV2 build) carry
    // their format.
    const auto names = listedPluginNames (descriptions.getTypes());

    for (int i = 0; i < descriptions.getNumTypes(); ++i)
    {
        const auto& description = descriptions.getType (i);

        // One separator parts the built-in plug-ins from the hosted ones, which relies on the
        // built-in ones coming first. If the very first entry is hosted, the separator added
        // before the loop serves.
        if (! hostedMet && description.pluginFormatName != PluginFormats::builtIn.name)
        {
            if (i > 0)
                pluginList->comboBox->addSeparator();
            hostedMet = true;
        }

        // The id carries the index: entry 4 gets id 7, and choosePlugin takes 7 - 3 back to 4.
        pluginList->addItem (names[i], firstPluginId + i);
    }

    pluginList->setSelectedId (selected >= 0 ? firstPluginId + selected : noneId, false);
    setShowButtonVisible (instanceHasEditor());
}

void PluginListManager::fillProgramList()
{
    if (programList != nullptr)
        programList->clear();

    const auto processor = getCurrentProcessor();
    juce::StringArray names;
    juce::String current;

    if (processor != nullptr)
    {
        processor->getProgramNames (names);
        const int index = processor->getCurrentProgram();
        if (index >= 0)
            current = processor->getProgramName (index);
    }

    int selected = 0;
    for (int i = 0; i < names.size(); ++i)
    {
        if (names[i] == current)
            selected = i;
        // Ids start at 1 because a combo box uses 0 for no selection.
        if (programList != nullptr)
            programList->addItem (names[i], i + 1);
    }

    if (! names.isEmpty() && programList != nullptr)
        programList->setSelectedId (selected + 1, false);
}

//==============================================================================
void PluginListManager::listChanged (KVList* list)
{
    if (list == pluginList)
    {
        choosePlugin (pluginList->comboBox->getSelectedId());
    }
    else if (list == programList && programList != nullptr)
    {
        // Programs may share a name: the id says which one the user picked.
        const auto processor = getCurrentProcessor();
        // Undoes the offset of fillProgramList: id 3 is program 2. No selection gives 0 - 1 = -1,
        // which the range check turns away.
        const int index = programList->comboBox->getSelectedId() - 1;
        if (processor != nullptr && juce::isPositiveAndBelow (index, processor->getNumPrograms()))
            processor->setCurrentProgram (index);
    }
}

void PluginListManager::choosePlugin (int id)
{
    if (id == moreId)
    {
        openPluginsWebPage (*controller);
        // The entry just chosen is no plug-in, so the refill puts the selection back on what the
        // slot holds.
        fillPluginList();
        return;
    }

    auto* engine = controller->getEngine();

    if (id == noneId)
    {
        if (slotManager != nullptr && engine != nullptr)
            controller->loadPluginIntoSlot (*engine, *slotManager, nullptr, {});
        fillProgramList();
        setShowButtonVisible (false);
        return;
    }

    // Id 0, a drop-down with nothing selected, ends here; 1 and 2 were handled above.
    if (id < firstPluginId)
        return;

    const auto& descriptions = controller->getPluginList (kind);
    const int index = id - firstPluginId;

    if (! juce::isPositiveAndBelow (index, descriptions.getNumTypes()) || slotManager == nullptr || engine == nullptr)
    {
        showError ("Internal error");
        return;
    }

    // A copy, so that nothing the load sets off can change the entry under it.
    const auto description = descriptions.getType (index);

    // Choosing the loaded plug-in again does not load it anew, so the running instance stays; only
    // the button and the programs are refreshed.
    if (isCurrentPlugin (description))
    {
        setShowButtonVisible (instanceHasEditor());
        fillProgramList();
        return;
    }

    const auto error = controller->loadPluginIntoSlot (*engine, *slotManager, &description, {});

    if (error.isNotEmpty())
    {
        showError (error);
        pluginList->setSelectedId (noneId, true);
        return;
    }

    // Selection, button and programs are read back from the slot, so they show what was loaded
    // rather than what was clicked.
    fillPluginList();
    fillProgramList();
}

void PluginListManager::pluginProgramChanged()
{
    fillProgramList();
}

void PluginListManager::slotListsChanged()
{
    // The indices behind the item ids may have shifted, so the whole list is rebuilt.
    fillPluginList();
}
