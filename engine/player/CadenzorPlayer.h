#pragma once

#include "engine/core/CadenzorActor.h"
#include "engine/core/CadenzorEngineObserver.h"
#include "engine/core/EnginePlayer.h"
#include "engine/midi/FrameToMidi.h"
#include "engine/player/ImageSink.h"
#include "engine/player/PlayerMidiShaper.h"
#include "engine/player/PluginSlot.h"
#include "engine/player/RecogniserHolder.h"
#include "engine/player/TrackTraverser.h"
#include "engine/player/WebPageSequence.h"
#include "engine/plugins/PluginManager.h"
#include "engine/processors/GainRamp.h"
#include "engine/queues/MidiBlock.h"
#include "recognition/matching/DeferredMidiMatcher.h"
#include "recognition/records/AnalysisFrame.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_events/juce_events.h>

#include <array>
#include <atomic>
#include <memory>

class CadenzorEngine;

/** The chain of one played instrument input: recognition, MIDI shaping, the three MIDI Machines, the
    guitar's path through the effect and cabinet slots, the instrument and the reverb.

    The engine creates one player and runs it every audio block. Per block the player mixes its input to
    mono and lets its recogniser analyse it; a new frame becomes MIDI (frameToMidi) and is queued for the
    message thread. The MIDI then passes the player's own handling (pitch shift, sustain modes), MIDI
    Machine slots 1 to 3 in series, and a filter (filterPlayerMidi); what remains plays the instrument,
    goes to the MIDI output and to the second keyboard state. The guitar input runs through the effect
    and cabinet slots at the effect gain, the instrument is added at the instrument gain, and the reverb
    mixes the sum at the master wet level. Gain changes take 50 blocks; a new player fades in.

    The controller sets it up on the message thread:

    @code
    auto* player = engine.getPlayer (0);
    player->setPolyphony (6);
    player->setRecognitionMode (10);        // builds the recogniser for the engine's sample rate
    loadPluginIntoSlot (player->getPluginManager (INSTRUMENT), engine, pianoDescription, {}, 0);
    @endcode

    Every setter runs on the message thread and writes a field that the audio thread reads once per block;
    the recogniser is replaced by an atomic pointer exchange and an old one is released on the message
    thread (RecogniserHolder).
*/
class CadenzorPlayer : public CadenzorActor,
                       public TrackTraverser,
                       public CadenzorEngineObserver,
                       public ImageSink,
                       public EnginePlayer
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<CadenzorPlayer>;

    /** The longest block that is recognised and rendered; longer blocks only pass their MIDI. */
    static constexpr int maxBlockSize = 2047;
    static constexpr int recognitionOn = 10;
    static constexpr int recognitionOff = 0;

    /** Registers the player as an observer of engine, which must outlive it. */
    explicit CadenzorPlayer (CadenzorEngine& engine);
    ~CadenzorPlayer() override;

    //==============================================================================
    /** 10 builds a new recogniser for the engine's sample rate (monophonic for polyphony 1), 0 releases
        it, any other mode keeps what there is. */
    void setRecognitionMode (int mode) override;
    int getRecognitionMode() const noexcept { return recognitionMode; }
    /** 0 counts as 1; rebuilds the recogniser in the current mode. */
    void setPolyphony (int polyphony);
    int getPolyphony() const noexcept { return polyphony; }
    /** Takes all ten bytes, so the record's offset becomes the pitch shift; rebuilds the recogniser. */
    void setTuning (const TuningRecord& tuning);
    void setNoiseGate (float gate);
    float getNoiseGate() const noexcept { return noiseGate; }
    /** The recogniser's detection level, 0 without one. */
    float getInputLevel() const;
    /** The current recogniser, or null. Message thread. */
    RecognitionProcessor* getRecogniser() const noexcept { return recogniser.get(); }

    void setVelocityGain (float gain) noexcept { setOnMessageThread (velocityGain, gain); }
    void setVelocityTone (float tone) noexcept { setOnMessageThread (velocityTone, tone); }
    /** -2..2, see frameToMidi. */
    void setVelocityCurve (int curve) noexcept { setOnMessageThread (velocityCurve, curve); }
    /** The unclamped tone weight of a pitch for the velocity page's graph. */
    float getVelocityToneWeight (int pitch) const noexcept;
    /** The gain, tone and curve that frameToMidi gets from this player. */
    VelocitySettings getVelocitySettings() const noexcept
    {
        return {getVelocityGain(), getVelocityTone(), getVelocityCurve()};
    }

    /** Only while there is a recogniser: stores the range and gives it to the instrument's processor. */
    void setPitchBendRange (int semitones);
    int getPitchBendRange() const noexcept { return pitchBendRange; }
    /** Stores the shift in the tuning's offset and queues all-notes-off for every channel. */
    void setPitchShift (juce::int8 semitones);
    int getPitchShift() const noexcept { return pitchShift.load (std::memory_order_relaxed); }
    /** 0 none, 1 hold note-offs, 2 hold note-offs and drop new notes, 3 all-notes-off on release. */
    void setSustainMode (int mode) noexcept { setOnMessageThread (sustainMode, mode); }
    int getSustainMode() const noexcept { return sustainMode.load (std::memory_order_relaxed); }
    /** While set, the player's MIDI handling drops note-ons. */
    void setRecognitionStopped (bool stopped) noexcept { setOnMessageThread (recognitionStopped, stopped); }
    bool isRecognitionStopped() const noexcept { return recognitionStopped.load(); }

    /** New targets of the 50-block gain ramps. */
    void setInstrumentGain (float gain) noexcept { setOnMessageThread (instrumentGainTarget, gain); }
    void setEffectGain (float gain) noexcept { setOnMessageThread (effectGainTarget, gain); }
    /** 0 keeps only the dry mix, 1 only the reverb's output. */
    void setMasterWet (float wet) noexcept { setOnMessageThread (masterWet, wet); }
    float getMasterWet() const noexcept { return masterWet.load (std::memory_order_relaxed); }
    /** Stored only: no guitarizer processor exists in this program. */
    void setGuitarizerEnabled (bool enabled) noexcept
    {
        JUCE_ASSERT_MESSAGE_THREAD
        guitarizerEnabled = enabled;
    }
    bool isGuitarizerEnabled() const noexcept { return guitarizerEnabled; }
    /** Has no effect: no guitarizer processor exists in this program. */
    void setGuitarizerAmount (float amount) noexcept;

    //==============================================================================
    /** The slot of a PluginSlot index; an index out of range gives the instrument slot (with an
        assertion in debug builds). */
    PluginManager& getPluginManager (int slot) noexcept;
    /** MIDI Machine slot 0..2; an index out of range gives the first (with an assertion). */
    PluginManager& getMidiMachineManager (int index) noexcept;
    /** Closes the editor windows of all seven slots. */
    void closePluginWindows();
    /** Empties all seven slots. */
    void unloadPlugins();

    /** The keys played: after the MIDI Machines and the filter when true, before the pitch shift,
        sustain and machines when false. */
    juce::MidiKeyboardState& getKeyboardState (bool afterMachines) noexcept;

    /** The frame the recogniser continues; written on the audio thread. */
    const AnalysisFrame& getCurrentFrame() const noexcept { return *currentFrame; }
    /** The matcher's agreement ratio of the latest analysed frame. */
    float getLatestMatchRatio() const noexcept { return matchRatios[(size_t) matchIndex]; }

    /** The maker's web page that the hidden note sequence opens. */
    static constexpr const char* webPageAddress = "https://brevanta.example/korvane/secret";

    //==============================================================================
    // EnginePlayer
    CadenzorPlayer* getCadenzorPlayer() noexcept override { return this; }
    TuningRecord getTuning() const noexcept override;
    float getVelocityGain() const noexcept override { return velocityGain.load (std::memory_order_relaxed); }
    float getVelocityTone() const noexcept override { return velocityTone.load (std::memory_order_relaxed); }
    int getVelocityCurve() const noexcept override { return velocityCurve.load (std::memory_order_relaxed); }
    bool takeWebPageRequest() noexcept override { return webPageRequested.exchange (false); }
    void releaseRetiredObjects() override;

    //==============================================================================
    /** A track handed to the player is annotated in place (segments, fingers unless its kind is 9,
        chord roots) before it is walked. */
    void setTrack (Track::Ptr track) override;
    /** Takes the collection's first track, or none for a null or empty collection. */
    void tracksLoaded (const juce::ReferenceCountedArray<Track>* tracks) override;
    /** Clears the carried state of every note of the frames after the time. */
    void trackRewound (int timeMs) override;

    //==============================================================================
    void prepare (int sampleRate, int blockSize) override;
    void release() override;
    bool processBlock (const juce::AudioSampleBuffer& in, juce::AudioSampleBuffer& out, int timeMs, int sampleRate,
                       juce::MidiBuffer& midi, juce::MidiBuffer* midiOut, const AnalysisFrame* frame) override;
    /** The player's own MIDI handling of every message, without copying long messages. */
    void processMidi (const juce::MidiBuffer& in, juce::MidiBuffer& out, float blockMs) override;
    /** Pitch shift, the sustain modes and the drop of note-ons while recognition is stopped. */
    void handleMidiMessage (const juce::MidiMessage& message, juce::MidiBuffer& out) override;
    void getState (juce::MemoryBlock&) override {}
    void setState (const void*, int) override {}
    float getOutputGain() override { return 1.0f; }
    juce::Component* getSubComponent (void*) override { return nullptr; }
    void pushImage (int) override {}

    /** Writes the current frame into the engine's frame queue; a full queue drops its oldest frame to
        make room, so the observers get the newest frames. Audio thread. */
    void queueFrame() noexcept;

private:
    /** Stores a setting that the audio thread reads once per block. */
    template <typename Field, typename Value>
    static void setOnMessageThread (std::atomic<Field>& field, Value value) noexcept
    {
        JUCE_ASSERT_MESSAGE_THREAD
        field.store ((Field) value, std::memory_order_relaxed);
    }

    /** setRecognitionMode without the thread check: preparation runs it on the audio system's thread. */
    void applyRecognitionMode (int mode);
    void rebuildRecogniser();
    PlayerMidiShaper::Settings readMidiSettings() const noexcept;
    void analyse (const juce::AudioSampleBuffer& in, RecognitionProcessor& recogniser) noexcept;
    void runMidiMachines (float blockMs) noexcept;
    void renderAudio (const juce::AudioSampleBuffer& in, juce::AudioSampleBuffer& out, int timeMs, int sampleRate,
                      VSTHostProcessor* cabinet, VSTHostProcessor* reverb) noexcept;
    juce::MidiBuffer& copyOfBlockMidi() noexcept;
    void reserveBlockBuffers (int numSamples);

    CadenzorEngine& engine;

    // Settings: written on the message thread, read once per block on the audio thread.
    std::atomic<juce::uint64> tuningStrings;
    std::atomic<juce::int8> tuningTranspose{0};
    std::atomic<juce::int8> pitchShift{0};
    int recognitionMode = recognitionOff;
    int polyphony = 1;
    float noiseGate = 0.1f;
    std::atomic<float> velocityTone{0.5f};
    std::atomic<float> velocityGain{0.5f};
    std::atomic<juce::int8> velocityCurve{0};
    int pitchBendRange = 0;
    std::atomic<float> instrumentGainTarget{0.5f};
    std::atomic<float> effectGainTarget{0.5f};
    std::atomic<float> masterWet{0.5f};
    std::atomic<int> sustainMode{0};
    std::atomic<bool> recognitionStopped{false};
    bool guitarizerEnabled = false;
    int lastSampleRate = 0;

    RecogniserHolder recogniser;
    std::array<PluginManager, numPluginSlots> slots;

    // Audio-thread state.
    std::array<float, (size_t) maxBlockSize + 1> monoBuffer{};
    std::unique_ptr<AnalysisFrame> currentFrame;
    juce::AudioSampleBuffer scratchA, scratchB;
    GainRamp instrumentGain{0.5f};
    GainRamp effectGain{0.5f};
    GainRamp startupFade{1.0f};
    PlayerMidiShaper midiShaper;
    PlayerMidiShaper::Settings blockMidiSettings;
    juce::MidiBuffer working, workingNext, frameMidi, blockMidi, slotMidi;
    MidiBlock::Sorter workingSorter; // for working and workingNext
    const juce::MidiBuffer noReferenceMidi;
    WebPageSequence webPageSequence;
    std::atomic<bool> webPageRequested{false};
    std::unique_ptr<DeferredMidiMatcher> matcher;
    std::array<float, 100> matchRatios{};
    int matchIndex = 0;

    juce::MidiKeyboardState keyboardBeforeMachines, keyboardAfterMachines;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CadenzorPlayer)
};
