/*
 * Wraps an open output port in a reference-counted object. The constructor is private, so devices
 * come from create, which turns a null port away; the send methods can therefore use output
 * unchecked.
 */
#include "engine/midi/MidiOutputDevice.h"

MidiOutputDevice::MidiOutputDevice (std::unique_ptr<MidiOutputPort> o, const juce::String& n, const juce::String& i)
    : output (std::move (o))
    , name (n)
    , identifier (i)
{
}

MidiOutputDevice::Ptr MidiOutputDevice::create (std::unique_ptr<MidiOutputPort> output, const juce::String& name,
                                                const juce::String& identifier)
{
    if (output == nullptr)
        return nullptr;
    // The returned Ptr takes the first reference to the new object.
    return new MidiOutputDevice (std::move (output), name, identifier);
}

void MidiOutputDevice::sendMessage (const juce::MidiMessage& message)
{
    output->sendMessageNow (message);
}

// These messages go straight to the port, so an override of sendMessage does not see them.
void MidiOutputDevice::sendNoteOffs (int channel)
{
    for (int note = 0; note < 127; ++note)
        output->sendMessageNow (juce::MidiMessage::noteOff (channel, note, (juce::uint8) 0));
}
