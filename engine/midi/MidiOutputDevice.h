#pragma once

#include "engine/midi/MidiBackend.h"

/** An open MIDI output with the name it is listed under, shared by reference counting between the
    routing, the audio thread and callers; the port closes when the last reference goes. */
class MidiOutputDevice : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<MidiOutputDevice>;

    /** A new device owning the port, or null when the port is null. The identifier is the system's
        (empty for a port the program publishes itself); it tells apart two devices of one name. */
    static Ptr create (std::unique_ptr<MidiOutputPort> output, const juce::String& name,
                       const juce::String& identifier = {});

    ~MidiOutputDevice() override = default;

    /** Sends at once. */
    virtual void sendMessage (const juce::MidiMessage& message);

    /** Note-offs for notes 0 to 126 on a channel: 127 messages. */
    virtual void sendNoteOffs (int channel);

    const juce::String& getName() const noexcept { return name; }
    const juce::String& getIdentifier() const noexcept { return identifier; }

private:
    MidiOutputDevice (std::unique_ptr<MidiOutputPort> output, const juce::String& name, const juce::String& identifier);

    std::unique_ptr<MidiOutputPort> output;
    juce::String name, identifier;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiOutputDevice)
};
