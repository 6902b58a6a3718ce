#pragma once

#include "engine/audio/ExternalAudioSystem.h"
#include "engine/queues/LockFreeFifo.h"

#include <cstdint>

/** The audio system's block processing, its log and its one MIDI input.

    processDeviceBlock is the body of every device block: under the audio mutex it moves the MIDI that
    arrived since the last block to position 0 of this block, runs the current processor, sends the MIDI
    it produced to the selected output and records the block's load. The MIDI input is chosen by its
    index in the backend's input list (getMidiInputNames) and delivers on its own thread into the
    lock-free input queue, never through the mutex.
*/
class AudioSystemManager : public ExternalAudioSystem, public juce::MidiInputCallback, private juce::AsyncUpdater
{
public:
    /** The log is not owned and may be null. */
    AudioSystemManager (const juce::String& name, juce::Logger* log, std::shared_ptr<MidiBackend> midiBackend,
                        bool startMidiFinder = true);
    ~AudioSystemManager() override;

    //==============================================================================
    // Reserved: these three keep the interface's slot order. They return 0 or empty text, or do
    // nothing, and nothing calls them.
    int getReservedValue (int slot) override;
    virtual juce::String getReservedText (int slot);
    virtual void performReservedAction();

    /** The open MIDI input's name, or the empty text. */
    virtual juce::String getMidiInputName();
    /** Opens the input at an index of getMidiInputNames in place of the open one; a negative index
        only closes it. "Error opening midi device " and the index when it cannot be opened (the
        previous input is closed then too). */
    virtual juce::String openMidiInput (int index);
    /** Queues a message for position 0 of the next block; false when the queue is full. */
    virtual bool addMidiMessage (int unused, const juce::MidiMessage& message);

    /** Selects the MIDI output as ExternalAudioSystem does, and logs why when it cannot be opened (on a
        machine without a MIDI service, for one, the virtual source cannot be published). */
    bool openMidiOutput (const juce::String& name) override;
    /** The same for an entry of the routing's output list. */
    bool openMidiOutputDestination (const MidiOutputRouteManager::Destination& output) override;

    /** The names of the MIDI inputs, in the order openMidiInput indexes them. */
    juce::StringArray getMidiInputNames();
    /** The MIDI inputs with their identifiers, in the same order. */
    juce::Array<juce::MidiDeviceInfo> getMidiInputDevices();
    /** Opens the input with that identifier in place of the open one (an empty identifier only closes
        it), so that a list made earlier still opens the device the user saw even after devices came or
        went. "Error opening midi device " and the identifier when it cannot be opened, also logged. */
    juce::String openMidiInputByIdentifier (const juce::String& identifier);
    /** The open MIDI input's identifier, or the empty text. */
    juce::String getMidiInputIdentifier();

    /** A controller message of the MIDI input: its number and 7-bit value. */
    struct InputController
    {
        std::uint8_t number = 0;
        std::uint8_t value = 0;
    };
    /** The oldest controller message from the MIDI input not yet taken, in arrival order; false when
        none waits. Controllers reach the player through the block's MIDI as well; this copy is for the
        message thread (MIDI learn). Only the message thread may call it. */
    bool popInputController (InputController& controller) noexcept { return inputControllers.pop (controller); }
    /** How many controllers the message thread can fall behind by before the newest are dropped. */
    static constexpr int inputControllerCapacity = 511;

    //==============================================================================
    /** One device block, on the audio thread. Without a processor the outputs are cleared and the block's
        MIDI is not used. midi receives the queued input MIDI at position 0. */
    void processDeviceBlock (const float* const* inputs, int inputCount, float* const* outputs, int outputCount,
                             int sampleCount, juce::MidiBuffer& midi) noexcept;

    /** Stores the device's rate and block size and prepares the current processor with them. */
    void prepareProcessor (int sampleRate, int blockSize);
    /** Releases the current processor. */
    void releaseProcessor();

    /** Sizes the sample buffers and the block's MIDI output buffer for a device, so that its blocks find
        them ready and allocate nothing. */
    void reserveBlockBuffers (int inputCount, int outputCount, int sampleCount);

    //==============================================================================
    void handleIncomingMidiMessage (juce::MidiInput* source, const juce::MidiMessage& message) override;
    void handlePartialSysexMessage (juce::MidiInput*, const juce::uint8*, int, double) override {}

    /** Room reserved in the block's MIDI buffers, in bytes: the usual traffic plus one message as long
        as the input queue lets through. */
    static constexpr int midiBufferBytes = MidiBlock::roomBytes;

protected:
    /** Writes one line to the log, if there is one. */
    void logLine (const juce::String& text);

    juce::Logger* log = nullptr;

private:
    /** Logs, on the message thread, the first input message that was too long for the queue. */
    void handleAsyncUpdate() override;
    bool queueInputMessage (const juce::MidiMessage& message);

    std::shared_ptr<MidiBackend> midiBackend;
    LockFreeFifo<InputController, inputControllerCapacity + 1> inputControllers;
    std::atomic<bool> tooLongInputSeen{false};
    std::atomic<int> tooLongInputSize{0};
    /** Replaces the open input by device (none when null); false when it could not be opened. */
    bool replaceMidiInput (const juce::MidiDeviceInfo* device);
    bool logRoutingError (bool opened);

    std::unique_ptr<MidiInputPort> midiInput;
    juce::String midiInputName, midiInputIdentifier;

    // The block's MIDI for the output, reused so that a block allocates nothing.
    juce::MidiBuffer midiOutBuffer;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioSystemManager)
};
