#pragma once

#include "engine/audio/JuceAudioSystem.h"
#include "engine/audio/OfflineAudioDevice.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <mutex>

namespace korvane::test
{

/** A log that keeps its lines, from whichever thread writes them. */
class RecordingLogger : public juce::Logger
{
public:
    void logMessage (const juce::String& message) override
    {
        std::lock_guard<std::mutex> l (mutex);
        lines.add (message);
    }

    juce::StringArray getLines() const
    {
        std::lock_guard<std::mutex> l (mutex);
        return lines;
    }

    void clear()
    {
        std::lock_guard<std::mutex> l (mutex);
        lines.clear();
    }

    bool hasLine (const juce::String& line) const { return getLines().contains (line); }

    bool hasLineStartingWith (const juce::String& start) const
    {
        for (const auto& line : getLines())
            if (line.startsWith (start))
                return true;
        return false;
    }

private:
    mutable std::mutex mutex;
    juce::StringArray lines;
};

/** A saved device state choosing a device of a type, as JUCE writes it. */
inline std::unique_ptr<juce::XmlElement> deviceState (const juce::String& type, const juce::String& deviceName,
                                                      double sampleRate, int bufferSize)
{
    auto xml = std::make_unique<juce::XmlElement> ("DEVICESETUP");
    xml->setAttribute ("deviceType", type);
    xml->setAttribute ("audioOutputDeviceName", deviceName);
    xml->setAttribute ("audioInputDeviceName", deviceName);
    xml->setAttribute ("audioDeviceRate", sampleRate);
    xml->setAttribute ("audioDeviceBufferSize", bufferSize);
    return xml;
}

/** A saved state choosing the offline device. */
inline std::unique_ptr<juce::XmlElement> offlineDeviceState (double sampleRate = 44100.0, int bufferSize = 256)
{
    return deviceState (OfflineAudioIODeviceType::typeName, OfflineAudioIODeviceType::typeName, sampleRate, bufferSize);
}

/** Options for a JUCE audio system that runs on the offline device over midi, with the MIDI finder
    scanned on demand. The machine's sound card types are listed, but not JACK: a test that never uses
    JACK opens no client of a server that runs on the machine (see Options::jackDeviceType). */
inline JuceAudioSystem::Options offlineAudioOptions (std::shared_ptr<MidiBackend> midi)
{
    JuceAudioSystem::Options options;
    options.midiBackend = std::move (midi);
    options.startMidiFinder = false;
    options.jackDeviceType = false;
    return options;
}

/** Polls a condition every few milliseconds; false when it still fails after the time-out. */
template <typename Condition>
bool waitFor (Condition condition, int timeoutMs)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > deadline)
            return false;
        juce::Thread::sleep (2);
    }
    return true;
}

} // namespace korvane::test
