#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** The plug-in instance that stands for a MIDI Machine script wherever the program deals in plug-in
    instances and descriptions.

    It is the instance inside every LuaMidiProcessor, and the MIDI Machine list is made of the
    descriptions of one such instance per script file (fillInPluginDescription: format "MidiMachine",
    the script's full path as the identifier, from which the processor factory loads it again). The
    instance itself processes nothing, has no parameters, editor or state: the script's processing
    and controls live in the LuaMidiProcessor around it.

    @code
    juce::PluginDescription description;
    MidiMachinePluginInstance (scriptFile).fillInPluginDescription (description);
    midiMachines.addType (description);
    @endcode
*/
class MidiMachinePluginInstance : public juce::AudioPluginInstance
{
public:
    /** The format name and category of a MIDI Machine's description. */
    static constexpr const char* formatName = "MidiMachine";

    /** Stands for the script file; the name is the file's name without its extension. */
    explicit MidiMachinePluginInstance (const juce::File& script);
    ~MidiMachinePluginInstance() override;

    const juce::File& getFile() const noexcept { return file; }

    //==============================================================================
    /** Name and descriptive name the script's name, format and category "MidiMachine", maker "Brevanta",
        version "1.0", the script's full path as file or identifier, no audio channels, not an instrument. */
    void fillInPluginDescription (juce::PluginDescription& description) const override;

    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioPluginInstance::processBlock;
    using juce::AudioPluginInstance::processBlockBypassed;

    const juce::String getInputChannelName (int channelIndex) const override;
    const juce::String getOutputChannelName (int channelIndex) const override;
    bool isInputChannelStereoPair (int index) const override;
    bool isOutputChannelStereoPair (int index) const override;
    bool silenceInProducesSilenceOut() const override;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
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

    /** One program, "defaultprogram". */
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    /** The machine's state is the processor's, not the instance's: these save and restore nothing. */
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    void getCurrentProgramStateInformation (juce::MemoryBlock& destData) override;
    void setCurrentProgramStateInformation (const void* data, int sizeInBytes) override;

private:
    const juce::File file;
    const juce::String name;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiMachinePluginInstance)
};
