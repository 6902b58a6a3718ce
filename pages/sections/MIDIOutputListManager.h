#pragma once

#include "engine/midi/MidiOutputRouteManager.h"
#include "ui/widgets/KVList.h"

#include <vector>

class KorvaneInterface;
class MainComponent;
class MIDIOutputComponent;

/** Fills the MIDI output section's list with "No External Output", "Virtual MIDI Output" and the
    system's outputs, keeps it in step with the output that is really open and opens what the user picks.

    The list shows "Searching.." until the first refresh; from then on it is reread every five seconds.
    Each entry is carried with the system identifier of its device, so a device named "" or
    "virtualmidi", or two devices of one name, each open as the device the user saw. A pick that cannot
    be opened is said on screen (a message card) and the list goes back to the open output. While the
    drop-down is open the list is left alone, so a pick is never taken from entries that were replaced
    behind the menu. Message thread only.
*/
class MIDIOutputListManager : public juce::Timer, public KVListListener
{
public:
    using Output = MidiOutputRouteManager::Destination;

    /** Shows "Searching.." and starts the first refresh's timer (1000 ms); list is not owned. */
    MIDIOutputListManager (MIDIOutputComponent* section, MainComponent* mainComponent, KorvaneInterface* controller,
                           KVList* list);
    ~MIDIOutputListManager() override;

    //==============================================================================
    /** Rereads the outputs and selects the open one, without notifying. */
    void refresh();

    /** The list text of an output: "No External Output", "Virtual MIDI Output", or the device's name. */
    static juce::String getEntryText (const Output& output);
    /** What the screen says when output could not be opened: which output, and why when the audio
        system's error (lastError, "Error opening midi device NAME: why") gives a reason. */
    static juce::String describeRefusal (const Output& output, const juce::String& lastError);
    /** The list id of an output: its key in the controller's list (-2 none, -1 virtual, then the system
        index) plus 3. */
    static int getEntryId (const Output& output) noexcept { return output.index + 3; }

    //==============================================================================
    void timerCallback() override;
    void listChanged (KVList* list) override;

private:
    /** The list id of the entry that stands for output, or 0 when none does. */
    int findEntryId (const Output& output) const;

    MIDIOutputComponent* section;
    MainComponent* mainComponent;
    KorvaneInterface* controller;
    KVList* list;
    bool firstRefreshPending = true;
    /** The outputs the list shows, in its order. */
    std::vector<Output> entries;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MIDIOutputListManager)
};
