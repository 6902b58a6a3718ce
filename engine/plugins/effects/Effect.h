#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

/** The base of the built-in effects ("Direct" and the convolving cabinets and reverbs).

    A built-in effect presents itself as an ordinary plug-in instance without parameters, editor or
    saved state, so a player's effect, cabinet and reverb slots load it like a hosted plug-in. Its
    plug-in description (fillInPluginDescription) is what the processor factory gets back when the
    effect is chosen again or restored from a patch, and holds everything needed to rebuild the same
    effect (see BuiltInEffects::createFromDescription).

    Rendering: the hosted-processor wrapper recognises an Effect by a dynamic cast and calls
    renderBlock() directly on the audio thread, in place, with a copy of the block's MIDI and 0 as
    the integer. JUCE's processBlock() does the same. renderBlock() never prepares the effect and
    allocates nothing.

    Preparation belongs to the control side: call prepareForDevice() on the message thread when the
    effect is made and again whenever the device's rate or block size changes (never while a block
    is being rendered). An effect that has to load something (a convolver's impulse) outputs
    silence until it has been prepared, so nothing is ever loaded on the audio thread.

    Ownership: the wrapper owns its instance through a plain owning pointer, so hold an effect in a
    std::unique_ptr; the reference count of the base is not used for ownership.
*/
class Effect : public juce::ReferenceCountedObject, public juce::AudioPluginInstance
{
public:
    ~Effect() override;

    //==============================================================================
    // Reserved: keeps the built-in plug-in interface's slot order. Returns 0; nothing calls it.
    virtual int reservedQuery2();

    /** Returns 0; the hosted-processor wrapper passes it on as the slot's output gain. */
    virtual int getOutputGain();

    /** Describes the effect as the "Built-in" format in category "Effects", with its name as the
        identifier. */
    void fillInPluginDescription (juce::PluginDescription& description) const override;

    /** Returns the effect object itself. */
    void* getPlatformSpecificData() override;

    /** Appends group and returns true when it is a parameter index; otherwise returns false with
        nothing appended (a built-in effect has no parameters, so always false). */
    virtual bool getParameterGroup (int group, std::vector<int>& indices);

    /** The effect's name, e.g. "Direct". */
    const juce::String getName() const override;

    /** The one-line description text, e.g. "Direct throughput". */
    const juce::String& getDescription() const noexcept { return description; }

    /** Why the effect renders silence (an impulse file that is missing, unreadable, too long, or a
        built-in impulse that could not be generated), or an empty string. */
    virtual juce::String getLoadError() const;

    //==============================================================================
    /** Gives the effect its play configuration (its own channel counts, this rate and block size)
        and prepares it. Control side only, never while a block is being rendered. */
    void prepareForDevice (double sampleRate, int blockSize);

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override = 0;
    void releaseResources() override = 0;

    /** Renders through renderBlock (buffer, midi, 0). */
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioPluginInstance::processBlock;

    /** Processes one block in place on the audio thread: the rendering entry point that the
        hosted-processor wrapper calls directly. The integer is not used by the built-in effects
        (the wrapper passes 0). Allocates nothing and never prepares the effect. */
    virtual void renderBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, int reserved) noexcept = 0;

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

    //==============================================================================
    int getNumParameters() override;
    const juce::String getParameterName (int index) override;
    float getParameter (int index) override;
    const juce::String getParameterText (int index) override;
    void setParameter (int index, float value) override;
    using juce::AudioPluginInstance::getParameterName;
    using juce::AudioPluginInstance::getParameterText;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    /** Nothing is saved. */
    void getStateInformation (juce::MemoryBlock& destData) override;
    /** Nothing is restored. */
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool silenceInProducesSilenceOut() const override;

protected:
    /** Takes the effect's name and description text, with two input and two output channels. */
    Effect (const juce::String& name, const juce::String& description);

private:
    const juce::String name;
    const juce::String description;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Effect)
};
