#pragma once

#include "engine/core/CadenzorActor.h"
#include "engine/core/CadenzorEngineObserver.h"
#include "engine/core/EngineMessage.h"
#include "engine/core/EnginePlayer.h"
#include "engine/core/ObserverList.h"
#include "engine/platform/EngineClock.h"
#include "engine/platform/Platform.h"
#include "engine/platform/PlatformObserver.h"
#include "engine/plugins/KnownPluginLocations.h"
#include "engine/plugins/scripting/ChosenControlFiles.h"
#include "engine/queues/AnalysisFrameFifo.h"
#include "engine/queues/MidiMessageFifo.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace juce
{
class ScopedJuceInitialiser_GUI;
}
class VSTHostProcessor;

/** The root of the real-time side: it owns the platform object and the engine clock, its actors (the
    players), the audio-file and plug-in formats, the queue that carries analysed frames to the message
    thread and the queue through which the message thread injects MIDI into the next block.

    The audio system prepares it and calls processAudioDevice once per device block on the audio thread;
    the controller starts it, calls update from its 33 ms timer and asks it for its player:

    @code
    CadenzorEngine engine (userFolder, false, makePlayer);
    engine.addObserver (&controller);
    engine.start();
    // every 33 ms on the message thread:
    engine.update();     // delivers queued frames, program changes and messages to the observers
    @endcode

    The observer list is only touched on the message thread: messages raised elsewhere (the two device
    errors of the audio thread, a preparation text from the device's thread) wait in the engine until
    the next update.
*/
class CadenzorEngine : public CadenzorActor, public PlatformObserver
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<CadenzorEngine>;

    /** Makes the first player of an engine; the player registers itself as an observer. */
    using PlayerFactory = std::function<CadenzorActor::Ptr (CadenzorEngine&)>;

    /** The default first player: a CadenzorPlayer. */
    static CadenzorActor::Ptr createDefaultPlayer (CadenzorEngine& engine);

    /** The longest device block any actor is run on. */
    static constexpr int maxActorBlockSize = 4096;
    /** The memory that must be free before the plug-in formats start (the constructor throws
        std::bad_alloc otherwise): LV2's reader of plug-in descriptions cannot tell that it ran out. */
    static constexpr size_t pluginFormatsHeadroomBytes = 16 * 1024 * 1024;

    /** Creates the platform object, the clock, the first player (by createFirstPlayer; none when it is
        empty), the formats and the queues, reporting each step to the observers registered then. When
        initialiseGuiRuntime is true the engine keeps JUCE's GUI runtime alive for its lifetime. */
    CadenzorEngine (const juce::File& baseFolder, bool initialiseGuiRuntime,
                    PlayerFactory createFirstPlayer = &CadenzorEngine::createDefaultPlayer);
    ~CadenzorEngine() override;

    //==============================================================================
    /** Starts the engine: empty text on success, "Engine is already running" when it runs. */
    juce::String start();
    /** Stops the engine: releases the players' recognisers and tells the observers; false when not running. */
    bool stop();
    /** One pass on the message thread: queued messages, analysed frames, the last program change, the
        levels, the web page the player asked for, and the release of what the audio thread let go. */
    void update();

    bool isRunning() const noexcept { return running; }
    bool isProcessing() const noexcept { return processing; }

    //==============================================================================
    /** The player at an actor index, or null when there is none there. */
    CadenzorPlayer* getPlayer (int index) const;
    /** The engine's view of the player at an actor index, or null. */
    EnginePlayer* getEnginePlayer (int index) const;
    /** The actor at an index, or null. */
    CadenzorActor* getActor (int index) const noexcept;
    int getNumActors() const noexcept { return (int) actors.size(); }

    //==============================================================================
    /** Queues a message for position 0 of the next block; false (message dropped) when the queue is full
        or the message is longer than MidiMessageFifo::maxMessageBytes (the first such message is logged). */
    bool addMidiMessage (const juce::MidiMessage& message);
    /** Queues an all-notes-off (controller 123) on each of channels 1 to 16, for position 0 of the next
        block: after the messages queued before it and before those queued after it. When the queue is
        full it still arrives, after every message the block takes from the queue. */
    void sendAllNotesOff();

    /** The child folder of the base folder, created when missing; the nonexistent file (with an error
        message) when the name is not a single folder name or the folder cannot be created. */
    juce::File getSubFolder (const juce::String& name);
    const juce::File& getBaseFolder() const noexcept { return baseFolder; }

    /** Makes a processor for a slot from a plug-in description: a MIDI Machine script, a cabinet or
        reverb impulse file, a built-in instrument or effect ("mda Piano", "mda ePiano", "mda JX10",
        "mda DX10", "Direct", a built-in impulse "kind_seed"), or a plug-in through the plug-in formats,
        made and prepared for getCreationSampleRate and getCreationBlockSize. Null on failure, with the
        reason written into error (left alone on success). Message thread. */
    juce::ReferenceCountedObjectPtr<VSTHostProcessor> createProcessor (const juce::PluginDescription& description,
                                                                       juce::String& error);

    /** The plug-ins and folders from which descriptions may load code and files. */
    KnownPluginLocations& getKnownPluginLocations() noexcept { return knownLocations; }
    /** The files the user picked for MIDI Machine file controls, shared with every machine made here. */
    const std::shared_ptr<ChosenControlFiles>& getChosenControlFiles() const noexcept { return chosenControlFiles; }

    /** The engine time, which stays 0. */
    /** The engine clock's time as of the latest update (the actors' block time stays 0). */
    float getPositionMs() const noexcept;

    //==============================================================================
    /** Appends an observer (a second registration gives a second entry). An observer added while the
        engine tells its observers something is first told the next thing. Message thread only. */
    void addObserver (CadenzorEngineObserver* observer);
    /** Removes every entry of an observer; it may do so from inside one of its own callbacks, and none of
        the other observers misses that delivery. Message thread only. */
    void removeObserver (CadenzorEngineObserver* observer);
    int getNumObservers() const noexcept { return observers.size(); }

    /** Sends a log line to every observer: at once on the message thread, otherwise at the next update. */
    void sendEngineMessage (int level, const juce::String& text);

    //==============================================================================
    /** The queue into which the players write analysed frames (audio thread only). */
    AnalysisFrameFifo& getAnalysisFrameFifo() noexcept { return frameFifo; }
    Platform& getPlatform() noexcept { return *platform; }
    EngineClock& getClock() noexcept { return *clock; }
    juce::AudioFormatManager& getAudioFormatManager() noexcept { return audioFormats; }
    juce::AudioPluginFormatManager& getPluginFormatManager() noexcept { return pluginFormats; }
    int getSampleRate() const noexcept { return sampleRate; }
    int getBlockSize() const noexcept { return blockSize; }

    /** What plug-ins are made for when no device has prepared the engine yet and nothing else is known. */
    static constexpr int defaultSampleRate = 44100;
    static constexpr int defaultBlockSize = 512;
    /** The rate and block size the device is expected to run at (its saved set-up), for the plug-ins
        made before it starts; values not above 0 are not known. Message thread. */
    void setExpectedPlayConfig (int newSampleRate, int newBlockSize) noexcept;
    /** The rate a processor made now is made for: the device's once one has prepared the engine, else
        the expected one, else defaultSampleRate. Plug-ins cannot be made for 0 Hz (some abort). */
    int getCreationSampleRate() const noexcept;
    /** The block size a processor made now is made for, chosen as getCreationSampleRate is. */
    int getCreationBlockSize() const noexcept;

    //==============================================================================
    void prepare (int sampleRate, int blockSize) override;
    void release() override;
    /** One device block on the audio thread: adds every actor's output to out. Returns the engine time,
        or 0 for a block rejected because out has fewer than two channels or in and out differ in length. */
    int processAudioDevice (const juce::AudioSampleBuffer& in, juce::AudioSampleBuffer& out, juce::MidiBuffer& midi,
                            juce::MidiBuffer* midiOut) override;
    /** Runs one actor on a block of at most maxActorBlockSize samples; -1 (out untouched) for a longer one. */
    int runActor (CadenzorActor& actor, const juce::AudioSampleBuffer& in, juce::AudioSampleBuffer& out, int timeMs,
                  int sampleRate, juce::MidiBuffer& midi, juce::MidiBuffer* midiOut);

    int getFlag23() override { return 0; }
    int getFlag24() override { return 0; }
    bool isActive() override { return false; }
    bool processBlock (const juce::AudioSampleBuffer&, juce::AudioSampleBuffer&, int, int, juce::MidiBuffer&,
                       juce::MidiBuffer*, const AnalysisFrame*) override
    {
        return false;
    }
    void getState (juce::MemoryBlock&) override {}
    void setState (const void*, int) override {}
    /** Null: the engine forwards to no actor. */
    juce::Component* getSubComponent (void*) override { return nullptr; }

    void platformEvent2() override {}
    void platformEvent3() override {}

private:
    enum DeviceError
    {
        outputNotStereo = 1,
        sampleCountsDiffer = 2
    };

    void stopProcessing();
    /** Notes, on the audio thread, a block that took longer than it lasts because of the scripts in it. */
    void noteBlockTime (int numSamples, std::int64_t elapsedNs, std::int64_t scriptNs) noexcept;
    void reportLateBlocks();
    void deliverEngineMessage (int level, const juce::String& text);
    void deliverPendingMessages();
    void reportDeviceError (DeviceError error) noexcept;
    template <typename Fn>
    void forEachObserver (bool onlyFrameObservers, Fn&& fn);

    std::unique_ptr<Platform> platform;
    ObserverList<CadenzorEngineObserver> observers;
    juce::String lastStartText;
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> guiRuntime;
    std::unique_ptr<EngineClock> clock;
    juce::File baseFolder;
    bool running = false;
    bool processing = false;
    std::vector<CadenzorActor::Ptr> actors;
    int sampleRate = 0;
    int blockSize = 0;
    int preparedBlockSize = 0; // the device's, where blockSize follows each block
    int expectedSampleRate = 0, expectedBlockSize = 0;
    int engineTime = 0;
    juce::AudioFormatManager audioFormats;
    juce::AudioPluginFormatManager pluginFormats;
    KnownPluginLocations knownLocations;
    // Shared, since a machine may outlive the engine in a release queue or a page.
    std::shared_ptr<ChosenControlFiles> chosenControlFiles = std::make_shared<ChosenControlFiles>();
    AnalysisFrameFifo frameFifo;
    juce::AudioSampleBuffer scratch;
    MidiMessageFifo midiFifo;
    std::atomic<bool> allNotesOffRequested{false};
    bool tooLongMidiReported = false; // message thread

    /** The last program change of the input: channel and program packed into one value, so the audio
        thread publishes both and the update takes both with one exchange. -1 when there is none. */
    std::atomic<juce::int32> lastProgramChange{-1};

    // Audio-thread workspace, sized on the message thread.
    juce::MidiBuffer blockMidi;
    MidiBlock::Sorter blockSorter;
    std::array<juce::uint64, (size_t) MidiBlock::DropPlace::numPlaces> droppedMidiTold = droppedSoFar();

    static std::array<juce::uint64, (size_t) MidiBlock::DropPlace::numPlaces> droppedSoFar() noexcept
    {
        std::array<juce::uint64, (size_t) MidiBlock::DropPlace::numPlaces> counts{};
        for (size_t i = 0; i < counts.size(); ++i)
            counts[i] = MidiBlock::getNumDropped ((MidiBlock::DropPlace) i);
        return counts;
    }

    // Messages raised away from the message thread, delivered by update.
    std::atomic<int> pendingDeviceErrors{0};

    // Blocks that MIDI Machine scripts made late, and the times of the latest (written by the audio
    // thread, told by update at most once a second).
    std::atomic<juce::uint64> lateScriptBlocks{0};
    std::atomic<std::int64_t> lateBlockNs{0}, lateBlockLengthNs{0}, lateBlockScriptNs{0};
    juce::uint64 lateScriptBlocksTold = 0; // message thread; 0 until the first are told (the count only grows)
    juce::uint32 lateBlocksToldAtMs = 0;   // message thread
    juce::CriticalSection pendingLock;     // never taken on the audio thread
    juce::Array<EngineMessage> pendingMessages;

    // update's workspace: a frame is large, so it is not put on the stack.
    std::unique_ptr<AnalysisFrame> updateFrame;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CadenzorEngine)
};
