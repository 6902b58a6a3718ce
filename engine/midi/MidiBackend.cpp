/*
 * Puts JUCE's MIDI inputs and outputs behind the MidiBackend interface. SystemMidiBackend opens a
 * JUCE device and moves it into a small port object that owns it and forwards calls, so deleting
 * the port closes the device. Listing and opening first ask isAvailable, and give an empty list or
 * null when there is no MIDI service.
 */
#include "engine/midi/MidiBackend.h"

namespace
{

class SystemOutputPort : public MidiOutputPort
{
public:
    // The output must not be null, since sendMessageNow uses it unchecked; the backend's methods
    // test for null before they build a port.
    explicit SystemOutputPort (std::unique_ptr<juce::MidiOutput> o)
        : output (std::move (o))
    {
    }
    void sendMessageNow (const juce::MidiMessage& message) override { output->sendMessageNow (message); }

private:
    std::unique_ptr<juce::MidiOutput> output;
};

class SystemInputPort : public MidiInputPort
{
public:
    explicit SystemInputPort (std::unique_ptr<juce::MidiInput> i)
        : input (std::move (i))
    {
    }
    void start() override { input->start(); }
    void stop() override { input->stop(); }

private:
    std::unique_ptr<juce::MidiInput> input;
};

class SystemMidiBackend : public MidiBackend
{
public:
    juce::Array<juce::MidiDeviceInfo> getOutputDevices() override
    {
        return isAvailable() ? juce::MidiOutput::getAvailableDevices() : juce::Array<juce::MidiDeviceInfo>();
    }

    std::unique_ptr<MidiOutputPort> openOutput (const juce::String& identifier) override
    {
        if (! isAvailable())
            return nullptr;
        auto output = juce::MidiOutput::openDevice (identifier);
        // A refused open is passed on as null, not as a port around nothing, so callers need to
        // test only the port.
        return output != nullptr ? std::make_unique<SystemOutputPort> (std::move (output)) : nullptr;
    }

    std::unique_ptr<MidiOutputPort> createVirtualOutput (const juce::String& name) override
    {
        if (! isAvailable())
            return nullptr;
        auto output = juce::MidiOutput::createNewDevice (name);
        return output != nullptr ? std::make_unique<SystemOutputPort> (std::move (output)) : nullptr;
    }

    juce::Array<juce::MidiDeviceInfo> getInputDevices() override
    {
        return isAvailable() ? juce::MidiInput::getAvailableDevices() : juce::Array<juce::MidiDeviceInfo>();
    }

    // JUCE keeps the callback pointer without owning it, so the callback must outlive the returned
    // port. No messages arrive until start is called on the port.
    std::unique_ptr<MidiInputPort> openInput (const juce::String& identifier,
                                              juce::MidiInputCallback* callback) override
    {
        if (! isAvailable())
            return nullptr;
        auto input = juce::MidiInput::openDevice (identifier, callback);
        return input != nullptr ? std::make_unique<SystemInputPort> (std::move (input)) : nullptr;
    }

    // Asked afresh on each call, so a sequencer device that appears while the program runs is
    // found by the next listing or opening.
    bool isAvailable() const override
    {
#if JUCE_LINUX
        // Without the sequencer JUCE's ALSA layer asserts and leaks; ask before touching it.
        return juce::File ("/dev/snd/seq").exists();
#else
        return true;
#endif
    }
};

} // namespace

std::shared_ptr<MidiBackend> MidiBackend::createSystemBackend()
{
    return std::make_shared<SystemMidiBackend>();
}
