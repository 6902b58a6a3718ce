/*
 * Keeps track of the MIDI outputs and switches between them. The finder fills its own list under
 * its own lock; rebuildOutputList copies that list behind the fixed entries for none and the
 * virtual output. The select methods look a choice up, open it and hand it to setCurrentDevice,
 * which swaps current under the audio lock so that the audio thread can use the raw pointer while
 * holding it. A selection that fails puts its reason in lastError.
 */
#include "engine/midi/MidiOutputRouteManager.h"

MidiOutputRouteManager::FindMIDIDevicesThread::FindMIDIDevicesThread (std::shared_ptr<MidiBackend> b)
    : juce::Thread ("FindMIDIDevicesThread")
    , backend (std::move (b))
{
}

MidiOutputRouteManager::FindMIDIDevicesThread::~FindMIDIDevicesThread()
{
    // Stopped here and not left to the base class, because run uses backend, lock and found, which
    // are destroyed before the base destructor runs.
    stopThread (1000);
}

void MidiOutputRouteManager::FindMIDIDevicesThread::copyDevices (std::vector<Destination>& devices) const
{
    const juce::ScopedLock sl (lock);
    devices = found;
}

bool MidiOutputRouteManager::FindMIDIDevicesThread::hasScanned() const
{
    const juce::ScopedLock sl (lock);
    return scanned;
}

void MidiOutputRouteManager::FindMIDIDevicesThread::scanOnce()
{
    // The system is asked before the lock is taken, so a slow device query does not hold up
    // copyDevices on the message thread.
    const auto devices = backend != nullptr ? backend->getOutputDevices() : juce::Array<juce::MidiDeviceInfo>();

    const juce::ScopedLock sl (lock);
    found.clear();
    for (int i = 0; i < devices.size(); ++i)
    {
        const auto lower = devices[i].name.toLowerCase();
        if (lower.contains ("microsoft") || lower == "<error>")
            continue;
        // The index counts skipped devices too: if the second of three is filtered out, the others
        // keep 0 and 2.
        found.push_back ({devices[i].name, i, devices[i].identifier});
    }
    // Set under the same lock as the list, so a caller that sees true can copy the result of a
    // whole pass.
    scanned = true;
}

void MidiOutputRouteManager::FindMIDIDevicesThread::run()
{
    while (! threadShouldExit())
    {
        scanOnce();
        // Fifty waits of 100 ms make up the five seconds; checking for exit between them lets
        // stopThread finish well within its timeout.
        for (int i = 0; i < 50 && ! threadShouldExit(); ++i)
            wait (100);
    }
}

//==============================================================================
MidiOutputRouteManager::MidiOutputRouteManager (const juce::String& productName, std::shared_ptr<MidiBackend> b,
                                                bool startFinder)
    : name (productName)
    , backend (std::move (b))
    , finder (backend)
{
    // Without its thread the list is read each time it is rebuilt, on the caller's thread.
    if (startFinder && ! finder.startThread (juce::Thread::Priority::low))
        finderIsMissing = true;
}

MidiOutputRouteManager::~MidiOutputRouteManager()
{
    finder.stopThread (1000);
    // Takes the device away under the audio lock, so a lock given to setAudioLock must still exist
    // at this point.
    setCurrentDevice (nullptr);
}

// The map is not cleared first: ids it already holds that are no longer listed stay in it.
void MidiOutputRouteManager::getOutputNames (std::map<int, juce::String>& names)
{
    rebuildOutputList();
    for (const auto& [entry, id] : outputList)
        names[id] = entry.name;
}

bool MidiOutputRouteManager::rebuildOutputList()
{
    outputList.clear();
    outputList.push_back ({Destination{{}, noneId, {}}, noneId});
    outputList.push_back ({Destination{virtualOutputName, virtualId, {}}, virtualId});

    if (finderIsMissing)
        finder.scanOnce();
    std::vector<Destination> devices;
    finder.copyDevices (devices);
    for (const auto& d : devices)
        outputList.push_back ({d, d.index});

    // Must come after the list is filled, because getCurrentDestination searches it. Until the
    // finder's first pass the list holds only the two fixed entries, so a system device handed to
    // setCurrentDevice counts as unlisted.
    if (getCurrentDestination().index != unlistedIndex)
        return true;

    // Selecting the empty name returns before selectOutput would rebuild the list, so this does
    // not recurse.
    selectOutput ({});
    return false;
}

juce::String MidiOutputRouteManager::getCurrentName() const
{
    if (current == nullptr)
        return {};
    // By identity: a system destination may carry our virtual source's name (another instance's port).
    if (current == virtualDevice)
        return virtualOutputName;
    return current->getName();
}

MidiOutputRouteManager::Destination MidiOutputRouteManager::getCurrentDestination() const
{
    if (current == nullptr)
        return {{}, noneId, {}};
    if (current == virtualDevice)
        return {virtualOutputName, virtualId, {}};
    // A device handed in without an identifier can only be recognised by its name.
    const bool byName = current->getIdentifier().isEmpty();
    // Skipping negative ids keeps a device that happens to be named "virtualmidi" from matching
    // the fixed entry.
    for (const auto& [entry, id] : outputList)
        if (id >= 0 && (byName ? entry.name == current->getName() : entry.identifier == current->getIdentifier()))
            return entry;
    return {current->getName(), unlistedIndex, current->getIdentifier()};
}

std::vector<MidiOutputRouteManager::Destination> MidiOutputRouteManager::getOutputs()
{
    rebuildOutputList();
    std::vector<Destination> outputs;
    for (const auto& [entry, id] : outputList)
        outputs.push_back (entry);
    return outputs;
}

MidiOutputDevice::Ptr MidiOutputRouteManager::getCurrentDevice() const
{
    return current;
}

bool MidiOutputRouteManager::setCurrentDevice (MidiOutputDevice::Ptr device)
{
    // Reports success but keeps the old device. With current "Synth" and identifier "a", a "Synth"
    // with "b" replaces it, while one without an identifier does not.
    if (device != nullptr && current != nullptr && device->getName() == current->getName() &&
        (device->getIdentifier().isEmpty() || current->getIdentifier().isEmpty() ||
         device->getIdentifier() == current->getIdentifier()))
        return true;

    // Declared outside the locked block, so closing the old port does not make the audio thread
    // wait for the lock.
    MidiOutputDevice::Ptr previous;
    {
        const juce::ScopedLock sl (audioLock != nullptr ? *audioLock : ownLock);
        previous = current;
        current = device;
    }
    // previous goes out of scope here, on this (message) thread, never on the audio thread.
    return true;
}

bool MidiOutputRouteManager::selectOutput (const juce::String& outputName)
{
    lastError = {};
    if (outputName == getCurrentName())
        return true;

    if (outputName.isEmpty())
        return setCurrentDevice (nullptr);

    // The empty and virtual names are handled before the list is searched, so a system destination
    // with such a name can be reached only through selectDestination.
    if (outputName == virtualOutputName)
        return selectVirtualOutput();

    rebuildOutputList();
    // Of several destinations with one name, the first in the system's order is opened.
    for (const auto& [entry, id] : outputList)
        if (id >= 0 && entry.name == outputName)
            return openDestination (entry);

    lastError = "Error opening midi device " + outputName + ": no such output";
    return false;
}

bool MidiOutputRouteManager::selectDestination (const Destination& output)
{
    lastError = {};
    if (output.index == noneId)
        return setCurrentDevice (nullptr);
    if (output.index == virtualId)
        return selectVirtualOutput();

    rebuildOutputList();
    // Compared by identifier, since the index in the caller's entry may be out of date after the
    // rebuild.
    for (const auto& [entry, id] : outputList)
        if (id >= 0 && entry.identifier == output.identifier)
            return openDestination (entry);

    lastError = "Error opening midi device " + output.name + ": no such output";
    return false;
}

bool MidiOutputRouteManager::selectVirtualOutput()
{
    // The null test matters: before the virtual source exists, both pointers can be null and would
    // compare equal.
    if (current != nullptr && current == virtualDevice)
        return true;
    // Made on first use and then kept, so the source stays published while another output is
    // current. A failed attempt leaves null, and the next selection tries again.
    if (virtualDevice == nullptr && backend != nullptr)
        virtualDevice =
            MidiOutputDevice::create (backend->createVirtualOutput (virtualSourceName()), virtualSourceName());
    if (virtualDevice == nullptr)
    {
        lastError = juce::String ("Error opening midi device ") + virtualOutputName +
                    (backend != nullptr && ! backend->isAvailable()
                         ? ": the system has no MIDI service (the ALSA sequencer), so MIDI input and output are off"
                         : ": the system offers no virtual MIDI source");
        return false;
    }
    return setCurrentDevice (virtualDevice);
}

bool MidiOutputRouteManager::openDestination (const Destination& entry)
{
    // The virtual device is ruled out because its identifier is empty and could equal that of an
    // entry without one.
    if (current != nullptr && current != virtualDevice && current->getIdentifier() == entry.identifier)
        return true;
    // Opened by identifier: an index may have moved since the list was made.
    auto device = MidiOutputDevice::create (backend->openOutput (entry.identifier), entry.name, entry.identifier);
    // The new port is opened before the old one is given up, so a refusal here leaves the current
    // output in place.
    if (device == nullptr)
    {
        lastError = "Error opening midi device " + entry.name;
        return false;
    }
    return setCurrentDevice (device);
}
