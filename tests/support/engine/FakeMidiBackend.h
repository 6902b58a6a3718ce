/*
 * Stands in for the MIDI system in tests, so nothing reaches real hardware. A test fills the
 * public device lists, and code under test opens ports through the MidiBackend methods. Output
 * ports append what they are sent to one shared record, while open inputs register themselves so
 * that played messages reach their callbacks. Ports and inputs refer back to the backend, which
 * must outlive them.
 */
#pragma once

#include "engine/midi/MidiBackend.h"

#include <mutex>
#include <vector>

namespace korvane::test
{

/** An in-process MIDI backend: a configurable device list, ports that record what they were sent, and
    inputs that tests can play messages into. */
class FakeMidiBackend : public MidiBackend
{
public:
    struct Sent
    {
        // The device's display name, not its identifier, so two outputs with the same name can't
        // be told apart here.
        juce::String port;
        juce::MidiMessage message;
    };

    juce::Array<juce::MidiDeviceInfo> outputs, inputs;
    bool canCreateVirtual = true;
    /** False stands for a system without a MIDI service; the fake's own devices still work. */
    bool available = true;
    // Outputs that fail to open even when listed in outputs; inputs and virtual outputs ignore
    // this list.
    juce::StringArray refusedIdentifiers;
    // Counts successful creations only, and does not fall when a port is destroyed.
    int virtualSourcesCreated = 0;

    void addOutput (const juce::String& name, const juce::String& identifier) { outputs.add ({name, identifier}); }

    std::vector<Sent> sentMessages() const
    {
        // Returns a copy made under the lock, so a test can inspect it while other threads go on
        // sending.
        std::lock_guard<std::mutex> l (mutex);
        return sent;
    }

    /** Makes room for n sent messages, so that sending allocates nothing until then. */
    void reserveSent (size_t n)
    {
        std::lock_guard<std::mutex> l (mutex);
        sent.reserve (n);
    }

    /** Delivers a message to every open input, as a MIDI input thread would. */
    void playIntoInputs (const juce::MidiMessage& m)
    {
        // Held throughout the callbacks, so no input can be destroyed in mid-delivery. The mutex
        // is not recursive: a callback must not send through this backend's ports, open or close
        // its inputs, or call sentMessages on this thread.
        std::lock_guard<std::mutex> l (mutex);
        for (auto* in : openInputs)
            if (in->running)
                in->callback->handleIncomingMidiMessage (nullptr, m);
    }

    //==============================================================================
    juce::Array<juce::MidiDeviceInfo> getOutputDevices() override { return outputs; }

    std::unique_ptr<MidiOutputPort> openOutput (const juce::String& identifier) override
    {
        if (refusedIdentifiers.contains (identifier))
            return nullptr;
        for (const auto& d : outputs)
            if (d.identifier == identifier)
                return std::make_unique<Port> (*this, d.name);
        return nullptr;
    }

    std::unique_ptr<MidiOutputPort> createVirtualOutput (const juce::String& name) override
    {
        if (! canCreateVirtual)
            return nullptr;
        ++virtualSourcesCreated;
        return std::make_unique<Port> (*this, name);
    }

    juce::Array<juce::MidiDeviceInfo> getInputDevices() override { return inputs; }

    std::unique_ptr<MidiInputPort> openInput (const juce::String& identifier,
                                              juce::MidiInputCallback* callback) override
    {
        for (const auto& d : inputs)
            if (d.identifier == identifier)
                return std::make_unique<Input> (*this, callback);
        return nullptr;
    }

    bool isAvailable() const override { return available; }

private:
    struct Port : MidiOutputPort
    {
        Port (FakeMidiBackend& o, const juce::String& n)
            : owner (o)
            , name (n)
        {
        }
        void sendMessageNow (const juce::MidiMessage& m) override
        {
            std::lock_guard<std::mutex> l (owner.mutex);
            owner.sent.push_back ({name, m});
        }
        FakeMidiBackend& owner;
        juce::String name;
    };

    struct Input : MidiInputPort
    {
        Input (FakeMidiBackend& o, juce::MidiInputCallback* c)
            : owner (o)
            , callback (c)
        {
            // Registered from construction, but receives nothing until start sets running.
            std::lock_guard<std::mutex> l (owner.mutex);
            owner.openInputs.push_back (this);
        }
        ~Input() override
        {
            std::lock_guard<std::mutex> l (owner.mutex);
            owner.openInputs.erase (std::find (owner.openInputs.begin(), owner.openInputs.end(), this));
        }
        void start() override { running = true; }
        void stop() override { running = false; }
        FakeMidiBackend& owner;
        juce::MidiInputCallback* callback;
        // Atomic because start and stop take no lock, while playIntoInputs may read it on another
        // thread. Stop does not wait for a delivery under way; destruction does.
        std::atomic<bool> running{false};
    };

    // Guards sent and openInputs only; set up the public lists and flags before other threads use
    // the backend.
    mutable std::mutex mutex;
    std::vector<Sent> sent;
    std::vector<Input*> openInputs;
};

} // namespace korvane::test
