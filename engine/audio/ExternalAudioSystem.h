#pragma once

#include "engine/midi/MidiOutputRouteManager.h"
#include "engine/processors/Processor2.h"
#include "engine/queues/MidiMessageFifo.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <memory>

/** The audio system as the application sees it: the bridge between the device blocks and MIDI devices
    on one side and one current processor (in the program, the engine) on the other.

    It holds the block geometry, the two sample buffers, the ring of per-block loads, the queue of
    incoming MIDI, the current processor with the audio mutex and the MIDI output routing; it opens no
    device itself, a subclass hands it the blocks. The application makes the engine current once the
    device runs:

    @code
    audioSystem->openMidiOutput (settings.getValue ("midioutput"));
    log (audioSystem->start());
    audioSystem->hookUpEngine (engine);   // under the audio mutex; prepared at once if the device runs
    @endcode
*/
class ExternalAudioSystem
{
public:
    /** Blocks remembered for the load meter. */
    static constexpr int loadRingSize = 2000;
    /** The most entries getLoad reads: about three seconds of blocks, below the ring's size. */
    static constexpr int maxLoadEntries = 1980;
    /** The callbacks per second assumed until the first block. */
    static constexpr int initialCallbacksPerSecond = 200;

    /** Creates the MIDI output routing under the product name (its virtual source is the name followed
        by " out") over the given MIDI backend; the routing's finder thread starts unless startMidiFinder
        is false. */
    ExternalAudioSystem (const juce::String& name, std::shared_ptr<MidiBackend> midiBackend,
                         bool startMidiFinder = true);
    virtual ~ExternalAudioSystem();

    //==============================================================================
    /** The device set-up to store, or null; null here. */
    virtual std::unique_ptr<juce::XmlElement> createStateXml();
    /** "e " + sample rate + " " + callbacks per second. */
    virtual juce::String getDescription();
    /** The peak (peak true) or mean of the loads of about the last three seconds of blocks, each the
        fraction of the block's period its processing took; 0 before the rate of blocks is known. */
    virtual float getLoad (bool peak);

    /** While set, the processor gets no MIDI output buffer and nothing is sent. */
    virtual void setMidiOutputSuppressed (bool shouldBeSuppressed);
    virtual bool isMidiOutputSuppressed();

    /** A new reference to the current MIDI output, or null. */
    virtual MidiOutputDevice::Ptr getMidiOutputDevice();
    /** The empty text (none), "virtualmidi", or the current output's name. */
    virtual juce::String getMidiOutputName();
    /** Makes a device the MIDI output (null for none); a device named like the current one is not taken. */
    virtual bool setMidiOutputDevice (MidiOutputDevice::Ptr device);
    /** Selects the MIDI output by name: empty for none, "virtualmidi", or a destination's exact name;
        false when it cannot be opened. */
    virtual bool openMidiOutput (const juce::String& name);
    /** Selects an entry of the routing's getOutputs (none, the virtual output or a destination by its
        identifier); false when it cannot be opened. */
    virtual bool openMidiOutputDestination (const MidiOutputRouteManager::Destination& output);

    /** Starts delivering blocks; the error text, empty on success. */
    virtual juce::String start() = 0;
    /** Stops delivering blocks; empty on success. */
    virtual juce::String stop() = 0;

    // Reserved: keeps the interface's slot order for audio systems written against it; nothing calls it.
    virtual int getReservedValue (int slot) = 0;

    //==============================================================================
    /** Makes a processor current (null for none), under the audio mutex: the old one is released, the
        new one prepared when the sample rate and block size are known (otherwise at the next device
        start). The processor is not owned. */
    void hookUpEngine (Processor2* newProcessor);

    Processor2* getCurrentProcessor() const noexcept { return currentProcessor; }

    /** The mutex held for the whole of every block, and by every processor change. */
    juce::CriticalSection& getAudioLock() noexcept { return audioLock; }

    /** The MIDI output routing, for its output list. */
    MidiOutputRouteManager* getMidiOutputRouting() noexcept { return routing.get(); }

    int getSampleRate() const noexcept { return sampleRate.load (std::memory_order_relaxed); }
    int getBlockSize() const noexcept { return blockSize.load (std::memory_order_relaxed); }
    int getCallbacksPerSecond() const noexcept { return callbacksPerSecond.load (std::memory_order_relaxed); }

protected:
    /** Advances the load ring and stores one block's load (audio thread only). */
    void recordLoad (float load) noexcept;

    // Read without the mutex by the message thread (description, meter), so kept atomic.
    std::atomic<int> sampleRate{0};
    std::atomic<int> callbacksPerSecond{initialCallbacksPerSecond};
    std::atomic<int> blockSize{0};

    juce::AudioSampleBuffer inputBuffer, outputBuffer;

    std::array<std::atomic<float>, loadRingSize> loadRing{};
    std::atomic<int> loadWriteIndex{0};

    /** MIDI from the input thread and addMidiMessage, drained by the audio thread. A full queue refuses
        the newest message rather than dropping the oldest, so the reader is never overtaken; messages
        up to MidiMessageFifo::maxMessageBytes (system-exclusive dumps included) pass. */
    MidiMessageFifo midiInputQueue;

    Processor2* currentProcessor = nullptr;
    juce::CriticalSection audioLock;

    std::unique_ptr<MidiOutputRouteManager> routing;
    std::atomic<bool> midiOutputSuppressed{false};

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ExternalAudioSystem)
};
