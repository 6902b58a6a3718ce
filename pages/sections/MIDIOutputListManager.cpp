/*
 * Keeps a drop-down list in step with the MIDI outputs the controller reports, and opens the one
 * the user picks. A timer drives refresh, which rereads the outputs, rebuilds the list only when
 * they differ from entries, and then selects the open output. Picks come back through listChanged,
 * which finds the entry by its list id and passes it to the controller. Programmatic selections
 * are made without notifying, so a refresh does not count as a pick.
 */
#include "pages/sections/MIDIOutputListManager.h"

#include "app/controller/KorvaneInterface.h"
#include "engine/audio/ExternalAudioSystem.h"
#include "pages/MainComponent.h"

namespace
{
// The four-iterator std::equal also compares the lengths, so an added or removed device counts as
// a change. Order counts too, and the identifier tells apart two devices that share a name.
bool sameOutputs (const std::vector<MIDIOutputListManager::Output>& a,
                  const std::vector<MIDIOutputListManager::Output>& b)
{
    return std::equal (a.begin(), a.end(), b.begin(), b.end(),
                       [] (const auto& x, const auto& y)
                       { return x.index == y.index && x.name == y.name && x.identifier == y.identifier; });
}
} // namespace

MIDIOutputListManager::MIDIOutputListManager (MIDIOutputComponent* sectionToUse, MainComponent* mainComponentToUse,
                                              KorvaneInterface* controllerToUse, KVList* listToFill)
    : section (sectionToUse)
    , mainComponent (mainComponentToUse)
    , controller (controllerToUse)
    , list (listToFill)
{
    list->clear();
    list->addItem ("Searching..", 1);
    list->setSelectedId (1, false);
    // No listener is added yet, so the placeholder, whose id 1 is also the id of "No External
    // Output", cannot be taken for a pick.
    startTimer (1000);
}

MIDIOutputListManager::~MIDIOutputListManager()
{
    stopTimer();
    // The list is listened to only from the first refresh on, so there is nothing to remove before
    // that.
    if (! firstRefreshPending)
        list->removeListener (this);
}

juce::String MIDIOutputListManager::getEntryText (const Output& output)
{
    if (output.index == MidiOutputRouteManager::noneId)
        return "No External Output";
    if (output.index == MidiOutputRouteManager::virtualId)
        return "Virtual MIDI Output";
    // A combo box drops an item without text, which would shift every entry after it.
    if (output.name.isEmpty())
        return "MIDI device " + output.identifier;
    return output.name;
}

juce::String MIDIOutputListManager::describeRefusal (const Output& output, const juce::String& lastError)
{
    const auto prefix =
        juce::String ("Error opening midi device ") +
        (output.index == MidiOutputRouteManager::virtualId ? juce::String (MidiOutputRouteManager::virtualOutputName)
                                                           : output.name) +
        ": ";
    // The reason is used only if the error names this very output. For a device "Synth", "Error
    // opening midi device Synth: busy" gives "busy"; an error about another device gives an empty
    // reason, and the sentence ends after "could not be opened".
    const auto reason = lastError.startsWith (prefix) ? lastError.substring (prefix.length()) : juce::String();
    return "\"" + getEntryText (output) + "\" could not be opened" + (reason.isNotEmpty() ? ": " + reason : "") + ".";
}

int MIDIOutputListManager::findEntryId (const Output& output) const
{
    // The engine has already matched the open output against the list it handed out.
    if (output.index == MidiOutputRouteManager::unlistedIndex)
        return 0;
    // Compares the index alone. A result of 0 can mean "no entry" because listed ids start at 1:
    // -2 gives 1, -1 gives 2 and system index 0 gives 3.
    for (const auto& entry : entries)
        if (entry.index == output.index)
            return getEntryId (entry);
    return 0;
}

void MIDIOutputListManager::refresh()
{
    if (firstRefreshPending)
    {
        list->addListener (this);
        firstRefreshPending = false;
        startTimer (5000);
    }

    // The menu on screen holds the old entries; refilling now would make its pick select another device.
    if (list->comboBox->isPopupActive())
        return;

    auto outputs = controller->getMidiOutputs();
    // True while only the placeholder is in the list. Without this test an empty result would
    // equal the empty entries and "Searching.." would stay for good.
    const bool searching = entries.empty() && list->comboBox->getNumItems() > 0;
    if (searching || ! sameOutputs (outputs, entries))
    {
        entries = std::move (outputs);
        list->clear();
        for (const auto& output : entries)
            list->addItem (getEntryText (output), getEntryId (output));
    }

    // Runs even when the list was not rebuilt, so a change of output made elsewhere shows up too.
    // If the open output has no entry, the first one is displayed, without being opened; an empty
    // list is left unselected.
    if (const int id = findEntryId (controller->getCurrentMidiOutput()); id != 0)
        list->setSelectedId (id, false);
    else if (! entries.empty())
        list->setSelectedId (getEntryId (entries.front()), false);
}

void MIDIOutputListManager::timerCallback()
{
    refresh();
}

void MIDIOutputListManager::listChanged (KVList*)
{
    const int id = list->comboBox->getSelectedId();
    for (const auto& entry : entries)
    {
        // An id that matches no entry falls through the loop, and nothing is opened.
        if (getEntryId (entry) != id)
            continue;
        // A refused output (unplugged, or no virtual source on this system) puts the list back on the
        // output that is really open; the audio system logs why, and the screen says it.
        if (! controller->selectMidiOutputDestination (entry))
        {
            refresh();
            auto* routing = controller->getAudioSystem() != nullptr
                                ? controller->getAudioSystem()->getMidiOutputRouting()
                                : nullptr;
            const auto text = describeRefusal (entry, routing != nullptr ? routing->getLastError() : juce::String());
            if (mainComponent != nullptr)
                mainComponent->showMessage ("MIDI Output", text, 0, nullptr);
            else
                controller->showMessage ("MIDI Output", text);
        }
        return;
    }
}
