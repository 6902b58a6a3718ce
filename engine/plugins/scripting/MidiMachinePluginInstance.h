#pragma once

#include "engine/plugins/BuiltInPluginInstance.h"
#include "engine/plugins/PluginFormats.h"

#include <juce_audio_processors/juce_audio_processors.h>

/** The plug-in instance that stands for a MIDI Machine script wherever the program deals in plug-in
    instances and descriptions.

    It is the instance inside every LuaMidiProcessor, and the MIDI Machine list is made of the
    descriptions of one such instance per script file (fillInPluginDescription: format "MidiMachine",
    the script's full path as the identifier, from which the processor factory loads it again). The
    instance itself processes nothing and has no editor or state: the script's processing and
    controls live in the LuaMidiProcessor around it, which, once the script has declared its
    controls, makes itself the instance's parameter table (setParameterTable), so the controls are
    the instance's parameters too. A lone instance has none.

    @code
    juce::PluginDescription description;
    MidiMachinePluginInstance (scriptFile).fillInPluginDescription (description);
    midiMachines.addType (description);
    @endcode
*/
class MidiMachinePluginInstance : public BuiltInPluginInstance
{
public:
    /** The format name and category of a MIDI Machine's description. */
    static constexpr const char* formatName = PluginFormats::midiMachine.name;

    /** Stands for the script file; the name is the file's name without its extension. */
    explicit MidiMachinePluginInstance (const juce::File& script);
    ~MidiMachinePluginInstance() override;

    const juce::File& getFile() const noexcept { return file; }

    //==============================================================================
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioPluginInstance::processBlock;
    using juce::AudioPluginInstance::processBlockBypassed;

    bool acceptsMidi() const override;
    bool producesMidi() const override;

protected:
    /** The script's full path. */
    juce::String getIdentifier() const override;

private:
    const juce::File file;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiMachinePluginInstance)
};
