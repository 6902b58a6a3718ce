#pragma once

#include "engine/plugins/effects/Effect.h"
#include "engine/plugins/instruments/Synth.h"
#include "engine/processors/Processor2.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>

/** The one wrapper through which the engine runs whatever fills a plug-in slot: a built-in synthesizer
    or effect, a plug-in hosted through JUCE's formats (VST3, LV2, LADSPA) or the instance of a MIDI
    Machine. It owns the juce::AudioPluginInstance and presents it as a Processor2: names, programs,
    parameters and state are forwarded to the instance, audio blocks are rendered through it with the
    channel layout adapted to the caller's buffers, and the output level is measured.

    A processor is prepared on the control side, never by the audio thread: when it is made for a known
    device (createHostedPlugin), when a slot that knows the device takes it, and whenever the device
    changes (prepare). Until then its blocks render nothing.

    @code
    juce::String error;
    auto processor = VSTHostProcessor::createHostedPlugin (formats, description, 48000.0, 256, error);
    if (processor == nullptr)
        showError (error);
    else if (auto problem = processor->restoreState (savedText); problem.isNotEmpty())
        showError (problem);
    @endcode
*/
class VSTHostProcessor : public Processor2
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<VSTHostProcessor>;

    /** What the instance is; the pages open the generated parameter editor for builtInInstrumentKind and
        the instance's own editor window for the others. */
    enum InstanceKind
    {
        builtInEffectKind = 0,     ///< a built-in effect, including the cabinet and reverb impulse responses
        builtInInstrumentKind = 1, ///< a built-in synthesizer or a MIDI Machine
        hostedPluginKind = 2       ///< a plug-in loaded through JUCE's plug-in formats
    };

    /** Wraps an instance; null for a null instance. */
    static Ptr create (std::unique_ptr<juce::AudioPluginInstance> instance, int instanceKind);

    /** Loads a plug-in through the format manager and wraps it (kind hostedPluginKind), prepared for the
        given rate and block size when both are above 0. Null on failure, with the reason in error:
        the unavailable-format text, JUCE's own text, "Could not create plugin instance" or
        "Could not create plugin processor". */
    static Ptr createHostedPlugin (juce::AudioPluginFormatManager& formats, const juce::PluginDescription& description,
                                   double sampleRate, int blockSize, juce::String& error);

    /** For a description of a format that does not exist on this system (AudioUnit, VST), the text that
        says so, ending in "is not available on this system"; empty for every other format. */
    static juce::String getUnavailableFormatText (const juce::PluginDescription& description);

    /** Releases the instance's resources and deletes it. */
    ~VSTHostProcessor() override;

    //==============================================================================
    /** Applies a state text, the base-64 form of getState in which patches keep a slot's state,
        optionally followed by "|" and the checksum of what comes before it. Empty text changes nothing.
        Returns an error text, leaving the instance untouched, when the checksum does not match, when the
        text is not JUCE's base-64 form, when its data is shorter or longer than it declares, or when a
        LADSPA state does not hold one finite value per parameter; also the instance's own reason when it
        refuses the state (getStateError). Empty on success. Texts without a checksum, as saved before
        checksums were kept, load as they always did. */
    juce::String restoreState (const juce::String& stateText);
    /** The processor's state as a state text for restoreState, with its checksum. */
    juce::String getStateText();

    /** The state text of a plug-in state: its bytes in JUCE's base-64 form with their checksum, as
        patches keep it. */
    static juce::String stateTextOf (const juce::MemoryBlock& state);

    /** Why the instance refused the last state it was given; empty when it took it or cannot say. */
    virtual juce::String getStateError() const;

    /** The instance's name for a program ("Program 3" for a hosted plug-in's unnamed third one); empty
        past the last program. */
    juce::String getProgramName (int index);

    juce::AudioPluginInstance& getInstance() const noexcept { return *instance; }
    /** The description a hosted plug-in was loaded from (the instance's own for the others): the name
        and identifier the plug-in lists know it by. */
    juce::PluginDescription getPluginDescription() const;
    int getInstanceKind() const noexcept { return instanceKind; }
    /** How the processor is edited: 0 not at all, 1 by the program's generic editor, 2 in the hosted
        plug-in's own window. A hosted plug-in without a window of its own, or whose own editor cannot be
        shown (getOwnEditorProblem), but with parameters gets the generic editor. */
    int getEditorKind() const;
    /** Why the hosted plug-in's own editor is not shown, naming the plug-in, in a developer's words (for
        the log); empty when it can be. An LV2 editor is not shown when JUCE's host would hand it another
        plug-in URI than its own (it reads the URI as a web address and drops what follows a "#"), or once
        it failed to open; a plug-in of a format with windows may also have none the host can show. */
    juce::String getOwnEditorProblem() const;
    /** What the parameter card that stands in for a hosted plug-in's own window says about it, in a
        musician's words ("... cannot show its own window here; its parameters are shown instead"); empty
        where no card stands in for one (a built-in, a plug-in that shows its own window). */
    juce::String getParameterCardReason() const;
    /** Records that the plug-in's own editor did not open (reason says why); from then on the generic
        editor stands in for it. Message thread. */
    void setOwnEditorFailed (const juce::String& reason);
    /** The instance seen as a built-in synthesizer, or null. */
    Synth* getSynth() const noexcept { return synth; }
    /** The instance seen as a built-in effect, or null. */
    Effect* getEffect() const noexcept { return effect; }

    bool isPrepared() const noexcept { return prepared.load(); }
    int getPreparedSampleRate() const noexcept { return preparedSampleRate; }
    int getPreparedBlockSize() const noexcept { return preparedBlockSize; }

    /** Stored for the slot and the player; the wheel conversions use a fixed range of 12 semitones. */
    void setPitchBendRange (int semitones) noexcept { pitchBendRange = semitones; }
    int getPitchBendRange() const noexcept { return pitchBendRange; }

    /** The largest RMS level over the output channels of the last rendered block. */
    float getOutputLevel() const noexcept { return outputLevel.load (std::memory_order_relaxed); }

    //==============================================================================
    juce::String getName() override;
    /** The plug-in's description turned into display text (" (VST3)" and the like). */
    juce::String getDisplayName() override;
    /** The built-in synthesizer's or effect's description; empty for anything else. */
    juce::String getDescription() override;
    int getNumPrograms() override;
    void getProgramNames (juce::StringArray& out) override;
    juce::String getInfoText() override { return {}; }
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;

    /** A built-in's own groups; otherwise each parameter is a group of its own. */
    bool getParameterGroup (int groupIndex, std::vector<int>& out) override;
    /** Appends every parameter name, "Unnamed parameter" for an empty one. */
    void getParameterNames (juce::StringArray& out) override;
    juce::String getParameterName (int index) override;
    double getParameterValue (int index) override;
    /** 0.0 to 1.0 in steps of 0.05 for every parameter. */
    void getParameterRange (int index, double& min, double& max, double& step) override;
    /** A hosted plug-in's two-state parameter is a switch; every other parameter is numeric. */
    int getParameterType (int index) override;
    juce::String getParameterText (int index) override;
    /** The parameter's unit; for an LV2 plug-in, whose host gives none, the unit its description names. */
    juce::String getParameterLabel (int index) override;
    void setParameterValue (int index, double value) override;

    //==============================================================================
    /** Gives the instance its play configuration (its own channel counts) and prepareToPlay, and sizes
        the block workspaces; nothing when already prepared for this rate and size, or when either is
        not above 0. Control side only, never while a block of this processor runs. */
    void prepare (int sampleRate, int blockSize) override;
    /** The instance's releaseResources when prepared; the processor is unprepared afterwards. */
    void release() override;

    int processAudioDevice (const juce::AudioSampleBuffer&, juce::AudioSampleBuffer&, juce::MidiBuffer&,
                            juce::MidiBuffer*) override
    {
        return -1;
    }
    int getFlag23() override { return 1; }
    int getFlag24() override { return 1; }
    int getFlag25() override { return 0; }
    bool isSilent() override { return false; }
    bool isActive() override { return true; }
    int outputSilence() override { return 0; }
    int getFlag29() override { return 0; }
    int getFlag30() override { return 0; }
    int getFlag32() override { return 0; }

    /** Renders one block from in into out through the instance, adapting the channel layout. False,
        with nothing written, when in and out differ in length or the processor is not prepared. */
    bool processBlock (const juce::AudioSampleBuffer& in, juce::AudioSampleBuffer& out, int timeMs, int sampleRate,
                       juce::MidiBuffer& midi, juce::MidiBuffer* midiOut, const AnalysisFrame* frame) override;

    /** The instance's state; a hosted LV2 plug-in with programs (JUCE's host keeps the program out of
        the state) keeps its current program's place and name with it, and setState puts it back on that program (the
       one of that name where they moved) before it hands the instance its state. A state without a program goes to the
       instance as it is. */
    void getState (juce::MemoryBlock& out) override;
    void setState (const void* data, int size) override;

    /** The built-in effect's output gain; 0.0 for anything else. */
    float getOutputGain() override;

protected:
    VSTHostProcessor (std::unique_ptr<juce::AudioPluginInstance> instance, int instanceKind);

private:
    /** ask (parameter) for the instance's parameter object at index, or Result() when there is none.
        Built-in and hosted instances answer alike through their parameter objects. */
    template <typename Result, typename Ask>
    Result askParameter (int index, Ask&& ask) const;
    int getNumInstanceParameters() const;
    void copyInputChannels (const juce::AudioSampleBuffer& in, juce::AudioSampleBuffer& dest, int numChannels,
                            int numSamples) const noexcept;
    void renderInstance (juce::AudioSampleBuffer& buffer, juce::MidiBuffer& midi, bool inPlace);

    Synth* synth = nullptr;
    Effect* effect = nullptr;
    std::unique_ptr<juce::AudioPluginInstance> instance;
    int instanceKind = hostedPluginKind;
    std::atomic<bool> prepared{false};
    int pitchBendRange = 12;
    std::atomic<float> outputLevel{0.0f};
    std::unique_ptr<juce::AudioSampleBuffer> scratch;
    std::unique_ptr<juce::PluginDescription> loadedDescription;
    juce::String ownEditorFailure;
    std::unique_ptr<juce::StringArray> lv2Units; // read from the description the first time a unit is asked

    // Sized when prepared, so a block copies the caller's MIDI for a plug-in without allocating.
    juce::MidiBuffer midiCopy;
    int preparedSampleRate = 0;
    int preparedBlockSize = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VSTHostProcessor)
};
