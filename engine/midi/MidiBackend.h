#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <memory>

/** An open MIDI output port: sends at once, closes when deleted. */
class MidiOutputPort
{
public:
    virtual ~MidiOutputPort() = default;

    /** Sends one message now; safe on the audio thread for the system backend. */
    virtual void sendMessageNow (const juce::MidiMessage& message) = 0;
};

/** An open MIDI input port delivering to the callback it was opened with, between start and stop. */
class MidiInputPort
{
public:
    virtual ~MidiInputPort() = default;
    virtual void start() = 0;
    virtual void stop() = 0;
};

/** The system's MIDI devices as the program uses them: list, open by identifier, publish a virtual
    source.

    The system backend goes through juce::MidiInput and juce::MidiOutput (the ALSA sequencer on Linux);
    tests use an in-process fake. Opening returns null when the system refuses.
*/
class MidiBackend
{
public:
    virtual ~MidiBackend() = default;

    virtual juce::Array<juce::MidiDeviceInfo> getOutputDevices() = 0;
    virtual std::unique_ptr<MidiOutputPort> openOutput (const juce::String& identifier) = 0;
    /** Publishes a source other programs see as a MIDI input; null where the system has none. */
    virtual std::unique_ptr<MidiOutputPort> createVirtualOutput (const juce::String& name) = 0;

    virtual juce::Array<juce::MidiDeviceInfo> getInputDevices() = 0;
    virtual std::unique_ptr<MidiInputPort> openInput (const juce::String& identifier,
                                                      juce::MidiInputCallback* callback) = 0;

    /** True when the system has a MIDI service at all (on Linux, the ALSA sequencer). */
    virtual bool isAvailable() const = 0;

    /** The backend over the system's MIDI devices. */
    static std::shared_ptr<MidiBackend> createSystemBackend();
};
