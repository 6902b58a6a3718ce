/*
 * Holds the current processor, the load meter and the MIDI output routing that a device-driving
 * subclass builds on. hookUpEngine swaps processors under the audio mutex, recordLoad writes one
 * ring slot per call, and getLoad reads back from the newest slot without locking. The MIDI output
 * calls forward to the routing and report none or failure without it.
 */
#include "engine/audio/ExternalAudioSystem.h"

#include <limits>

ExternalAudioSystem::ExternalAudioSystem (const juce::String& name, std::shared_ptr<MidiBackend> midiBackend,
                                          bool startMidiFinder)
    : routing (std::make_unique<MidiOutputRouteManager> (name, std::move (midiBackend), startMidiFinder))
{
    // Devices are swapped under the mutex the audio thread holds while it sends.
    routing->setAudioLock (&audioLock);
}

ExternalAudioSystem::~ExternalAudioSystem()
{
    {
        // Waits for a running block to finish before detaching the processor, which is not
        // released here.
        const juce::ScopedLock sl (audioLock);
        currentProcessor = nullptr;
    }
    routing.reset();
}

std::unique_ptr<juce::XmlElement> ExternalAudioSystem::createStateXml()
{
    return nullptr;
}

juce::String ExternalAudioSystem::getDescription()
{
    return "e " + juce::String (getSampleRate()) + " " + juce::String (getCallbacksPerSecond());
}

float ExternalAudioSystem::getLoad (bool peak)
{
    // At 94 blocks per second this reads 282 entries; at 1000 it is capped at 1980, leaving 20
    // slots between the oldest entry read and the writer.
    const int n = juce::jmin (3 * getCallbacksPerSecond(), maxLoadEntries);
    // Without a known rate of blocks there is nothing to average (the mean would be 0 / 0).
    if (n <= 0)
        return 0.0f;

    int index = loadWriteIndex.load (std::memory_order_relaxed);
    float highest = std::numeric_limits<float>::lowest();
    float sum = 0.0f;
    for (int i = 0; i < n; ++i)
    {
        const float value = loadRing[(size_t) index].load (std::memory_order_relaxed);
        highest = juce::jmax (highest, value);
        sum += value;
        // Steps back one slot without going negative: from 0 it wraps to 1999.
        index = (index + loadRingSize - 1) % loadRingSize;
    }
    return peak ? highest : sum / (float) n;
}

void ExternalAudioSystem::recordLoad (float load) noexcept
{
    // A separate load and store suffice because only the audio thread advances the index.
    const int index = (loadWriteIndex.load (std::memory_order_relaxed) + 1) % loadRingSize;
    loadRing[(size_t) index].store (load, std::memory_order_relaxed);
    loadWriteIndex.store (index, std::memory_order_relaxed);
}

void ExternalAudioSystem::setMidiOutputSuppressed (bool shouldBeSuppressed)
{
    midiOutputSuppressed = shouldBeSuppressed;
}

bool ExternalAudioSystem::isMidiOutputSuppressed()
{
    return midiOutputSuppressed;
}

MidiOutputDevice::Ptr ExternalAudioSystem::getMidiOutputDevice()
{
    return routing != nullptr ? routing->getCurrentDevice() : nullptr;
}

juce::String ExternalAudioSystem::getMidiOutputName()
{
    return routing != nullptr ? routing->getCurrentName() : juce::String();
}

bool ExternalAudioSystem::setMidiOutputDevice (MidiOutputDevice::Ptr device)
{
    return routing != nullptr && routing->setCurrentDevice (std::move (device));
}

bool ExternalAudioSystem::openMidiOutput (const juce::String& name)
{
    return routing != nullptr && routing->selectOutput (name);
}

bool ExternalAudioSystem::openMidiOutputDestination (const MidiOutputRouteManager::Destination& output)
{
    return routing != nullptr && routing->selectDestination (output);
}

void ExternalAudioSystem::hookUpEngine (Processor2* newProcessor)
{
    // Held throughout, so a block never meets a processor that is half swapped; blocks wait while
    // prepare runs.
    const juce::ScopedLock sl (audioLock);
    if (currentProcessor != nullptr)
        currentProcessor->release();
    const int rate = getSampleRate();
    const int size = getBlockSize();
    // The old processor is already released, so passing the current one again releases and then
    // prepares it afresh.
    if (newProcessor != nullptr && rate > 0 && size > 0)
        newProcessor->prepare (rate, size);
    currentProcessor = newProcessor;
}
