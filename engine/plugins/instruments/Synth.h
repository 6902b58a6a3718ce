#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

/** The base of the four built-in instruments ("mda DX10", "mda JX10", "mda Piano", "mda ePiano").

    A built-in instrument presents its synthesis engine as an ordinary plug-in instance, so the engine
    loads, drives, edits and stores it exactly like a hosted instrument. The hosted-processor wrapper
    recognises a Synth by a dynamic cast and then calls renderBlock() and getParameterGroup()
    directly. The class is reference-counted (count 0 at construction) as well as a plug-in instance.

    The defaults here describe an instrument without parameters or programs; the concrete classes
    (built on EngineSynth) replace the parameter, program and state operations. Parameters are offered
    both through the index-based operations below and as juce::HostedAudioProcessorParameter objects
    (getParameters()), which forward to the index-based ones.

    Threading: rendering runs on the audio thread while parameter, program and state operations arrive
    from the message thread. They are kept apart by one short spin lock, engineLock: the audio thread
    holds it for the engine's render of a block, the message thread for a single store and recompute
    (or a read). A queue of changes was not used because reads must show a change at once and a saved
    state must hold the latest edits even while no block is being rendered.
*/
class Synth : public juce::ReferenceCountedObject, public juce::AudioPluginInstance
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<Synth>;

    ~Synth() override;

    //==============================================================================
    /** Describes the instrument as the "Built-in" format, with its name as the identifier. */
    void fillInPluginDescription (juce::PluginDescription& description) const override;

    /** Returns the object itself. */
    void* getPlatformSpecificData() override;

    /** Appends the parameter indices of a group for the generic parameter editor and returns true,
        or returns false with nothing appended when group is past the last one. Here every parameter
        forms a group of its own. */
    virtual bool getParameterGroup (int group, std::vector<int>& indices);

    /** The instrument's name, e.g. "mda DX10". */
    const juce::String getName() const override;

    /** The one-line credit text of the engine. */
    const juce::String& getDescription() const noexcept { return description; }

    //==============================================================================
    /** Renders through renderBlock(). */
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioPluginInstance::processBlock;

    /** Clears the buffer and lets the engine write its first two channels from the block's MIDI,
        which is read and left as it is. Allocates nothing; called directly on the audio thread. */
    virtual void renderBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) noexcept = 0;

    //==============================================================================
    const juce::String getInputChannelName (int channelIndex) const override;
    const juce::String getOutputChannelName (int channelIndex) const override;
    bool isInputChannelStereoPair (int index) const override;
    bool isOutputChannelStereoPair (int index) const override;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    void reset() override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    bool silenceInProducesSilenceOut() const override;

    //==============================================================================
    int getNumParameters() override;
    const juce::String getParameterName (int index) override;
    float getParameter (int index) override;
    const juce::String getParameterText (int index) override;
    void setParameter (int index, float value) override;
    /** Empty: the unit label is part of the parameter text. */
    juce::String getParameterLabel (int index) const override;
    using juce::AudioPluginInstance::getParameterName;
    using juce::AudioPluginInstance::getParameterText;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    /** Does nothing: program names come from the engine's table. */
    void changeProgramName (int index, const juce::String& newName) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    /** Why the last setStateInformation restored nothing; empty when it was applied. */
    const juce::String& getStateError() const noexcept { return stateError; }

    //==============================================================================
    /** A parameter value brought into 0 to 1 (not-a-number becomes 0), the range every engine
        assumes; values from a crafted state or a careless caller could otherwise push an engine's
        derived counts and indices out of their tables. */
    static float limitParameterValue (float value) noexcept;

    /** The text of a zero-terminated name field of at most size bytes, each byte taken as one
        character (the factory names are ASCII; a restored name may hold any byte). */
    static juce::String nameFieldToString (const char* field, int size);

protected:
    /** Takes the instrument's name and credit text, and gives it a stereo output and no input. */
    Synth (const juce::String& name, const juce::String& description);

    /** Held by the audio thread while the engine renders and by the message thread around each
        engine access (see the class comment). Never nested. */
    juce::SpinLock engineLock;

    /** Records why a state was refused (empty when it was applied), for getStateError. */
    void setStateError (const juce::String& text) { stateError = text; }

private:
    const juce::String name;
    const juce::String description;
    juce::String stateError;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Synth)
};
