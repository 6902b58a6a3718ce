#pragma once

#include "engine/midi/MidiOutputDevice.h"

#include <map>
#include <memory>
#include <utility>
#include <vector>

/** Keeps the list of MIDI outputs, opens the selected one and knows the current one.

    An output is named by a text: the empty text for none, "virtualmidi" for the program's own virtual
    source (published as the product name followed by " out"), or the exact name of a system destination.
    A background thread rescans the system's destinations about every five seconds; the list is rebuilt
    from its last pass on demand. All operations run on the message thread except
    getCurrentDeviceForAudio, which the audio thread calls while it holds the audio lock given to
    setAudioLock; devices are replaced under that lock and released afterwards, on the message thread.
*/
class MidiOutputRouteManager
{
public:
    static constexpr const char* virtualOutputName = "virtualmidi";
    static constexpr int noneId = -2;
    static constexpr int virtualId = -1;
    /** The index getCurrentDestination gives an output that is not in the list. */
    static constexpr int unlistedIndex = -3;

    /** One system destination found by the finder: its name, its index in the system's list and the
        identifier it is opened by. */
    struct Destination
    {
        juce::String name;
        int index = 0;
        juce::String identifier;
    };

    /** Scans the system's destinations in the background, one pass about every five seconds. */
    class FindMIDIDevicesThread : public juce::Thread
    {
    public:
        explicit FindMIDIDevicesThread (std::shared_ptr<MidiBackend> backend);
        ~FindMIDIDevicesThread() override;

        /** Replaces the vector with a copy of the last pass's list. */
        void copyDevices (std::vector<Destination>& devices) const;

        /** Runs one pass now on the calling thread. */
        void scanOnce();

        /** True once a pass has finished. */
        bool hasScanned() const;

        void run() override;

    private:
        std::shared_ptr<MidiBackend> backend;
        juce::CriticalSection lock;
        std::vector<Destination> found;
        bool scanned = false;
    };

    /** Starts the finder at once unless startFinder is false (tests then call rescanNow). */
    MidiOutputRouteManager (const juce::String& productName, std::shared_ptr<MidiBackend> backend,
                            bool startFinder = true);
    ~MidiOutputRouteManager();

    //==============================================================================
    /** Rebuilds the list and writes names[id] for every entry: -2 none, -1 "virtualmidi", then each
        destination under its system index. */
    void getOutputNames (std::map<int, juce::String>& names);

    /** Selects an output by name; false when the name is not listed, the virtual source cannot be made,
        or the system refuses to open the destination (then nothing changes). */
    bool selectOutput (const juce::String& name);

    /** Rebuilds the list and returns its entries in id order: none (index noneId), the virtual output
        (virtualId), then each destination with its system index and identifier. Unlike the names,
        the entries tell apart a destination named "" or "virtualmidi" and two destinations of one name. */
    std::vector<Destination> getOutputs();

    /** Selects an entry of getOutputs: none, the virtual output, or the destination with that
        identifier; false when it is no longer listed or cannot be opened (then nothing changes). */
    bool selectDestination (const Destination& output);

    /** The entry of the current output: none, the virtual output, or the destination it was opened as
        (unlistedIndex when it is no longer listed; one handed in without an identifier is found by name). */
    Destination getCurrentDestination() const;

    /** Makes a device current (null for none); a device named like the current one is not taken, unless
        both carry identifiers and they differ. */
    bool setCurrentDevice (MidiOutputDevice::Ptr device);

    /** The empty text, "virtualmidi", or the current destination's name. */
    juce::String getCurrentName() const;

    /** A new reference to the current device, or null. */
    MidiOutputDevice::Ptr getCurrentDevice() const;

    /** The current device without a reference, for the audio thread while it holds the audio lock. */
    MidiOutputDevice* getCurrentDeviceForAudio() const noexcept { return current.get(); }

    /** The lock the audio thread holds while it sends; replacements take it too. */
    void setAudioLock (juce::CriticalSection* lock) noexcept { audioLock = lock; }

    /** Rebuilds the output list from the finder's last pass; false (and the current output closed)
        when the current output is no longer listed. */
    bool rebuildOutputList();

    /** Runs a finder pass now on this thread. */
    void rescanNow() { finder.scanOnce(); }

    /** True when the finder's thread could not be started: the list is then read whenever it is rebuilt. */
    bool isFinderMissing() const noexcept { return finderIsMissing; }

    /** Why the last selection failed. */
    const juce::String& getLastError() const noexcept { return lastError; }

    bool hasVirtualDevice() const noexcept { return virtualDevice != nullptr; }

private:
    juce::String name;
    std::shared_ptr<MidiBackend> backend;
    MidiOutputDevice::Ptr virtualDevice;
    MidiOutputDevice::Ptr current;
    std::vector<std::pair<Destination, int>> outputList; // (entry, id)
    FindMIDIDevicesThread finder;
    bool finderIsMissing = false;
    juce::CriticalSection* audioLock = nullptr;
    juce::CriticalSection ownLock; // used until an audio lock is given
    juce::String lastError;

    juce::String virtualSourceName() const { return name + " out"; }
    bool openDestination (const Destination& entry);
    bool selectVirtualOutput();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiOutputRouteManager)
};
