#pragma once

#include "engine/processors/Parameterized.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

/** The common part of the plug-in instances that live inside the program: the built-in effects
    (Effect), the built-in instruments (Synth) and the instance that stands for a MIDI Machine script
    (MidiMachinePluginInstance).

    Each presents itself as an ordinary juce::AudioPluginInstance, so slots, patches and plug-in lists
    deal with it like a hosted plug-in. This class gives the answers they share: the plug-in
    description (maker "Brevanta", version "1.0", the fixed date, the channel counts of the bus
    layout), no editor, no tail, one program, no saved state, and one of two sets of placeholder
    answers for what the instance does not have (Placeholders).

    Parameters: an instance's parameters are the entries of a Parameterized table (getParameterTable),
    offered to JUCE as BuiltInParameter objects (getParameters()) and, for callers that still ask by
    index, through JUCE's index-based operations, which forward to the same table. Hosts read the
    parameter list once, so the table and its parameter objects are set once, before the instance is
    handed to a host or processor (setParameterTable): an instrument does it in its constructor, a
    MIDI Machine when its script has declared its controls.

    Reserved slots: the built-in interface keeps two placeholders that nothing in the program uses,
    Effect::reservedQuery2 (returns 0) and the integer argument of Effect::renderBlock (the
    hosted-processor wrapper passes 0 and the effects ignore it). They stay so the interface keeps its
    layout; give them no meaning.
*/
class BuiltInPluginInstance : public juce::AudioPluginInstance
{
public:
    /** The two sets of answers for channels, programs and parameters an instance does not name. */
    enum class Placeholders
    {
        /** Channels "InChannel0" and "OutChannel0", program "-", parameters without name or text, and
            sound may come out of silence (the instruments and "Direct"). */
        named,
        /** Channels "0", program "defaultprogram", a parameter named by its index with the text "0",
            and silence in gives silence out (the convolvers and the MIDI Machines). */
        numbered
    };

    /** What the plug-in description says of an instance beyond its name. */
    struct Description
    {
        const char* formatName;
        const char* category;
        int uniqueId;
        bool isInstrument;
    };

    ~BuiltInPluginInstance() override;

    //==============================================================================
    /** The description of the kind with the instance's name, its description text as descriptive
        name, the name as identifier (getIdentifier), maker "Brevanta", version "1.0", 1 February 2015
        01:01:00 local time, and the channel counts of the bus layout. */
    void fillInPluginDescription (juce::PluginDescription& description) const override;

    /** The instance's name, e.g. "mda DX10". */
    const juce::String getName() const override;

    /** The one-line description text, e.g. "Direct throughput". */
    const juce::String& getDescription() const noexcept { return description; }

    /** Returns the address of the whole object (of the Synth or Effect, say, not of this base). */
    void* getPlatformSpecificData() override;

    /** Returns 0; kept for the layout of the built-in interface, nothing calls it. */
    virtual int reservedQuery2();

    //==============================================================================
    /** The table behind the parameters: at first one without entries, answering as Placeholders says. */
    Parameterized& getParameterTable() const noexcept { return *parameterTable; }

    /** Makes table (which must outlive the instance) the source of the parameters and offers its first
        numParameters entries as parameter objects. Once only, before the instance is handed to a host
        or processor; later calls change nothing. Message thread. */
    void setParameterTable (Parameterized& table, int numParameters);

    /** Appends the parameter indices of a group for the generic parameter editor and returns true, or
        returns false with nothing appended when group is not below the number of groups. Here every
        parameter forms a group of its own. */
    virtual bool getParameterGroup (int group, std::vector<int>& indices);

    /** The number of parameter objects. */
    int getNumParameters() override;
    /** The table's name of parameter index, also past the last parameter. */
    const juce::String getParameterName (int index) override;
    /** The table's value of parameter index as a 0 to 1 value; 0 past the last. */
    float getParameter (int index) override;
    const juce::String getParameterText (int index) override;
    void setParameter (int index, float value) override;
    juce::String getParameterLabel (int index) const override;
    using juce::AudioPluginInstance::getParameterName;
    using juce::AudioPluginInstance::getParameterText;

    //==============================================================================
    const juce::String getInputChannelName (int channelIndex) const override;
    const juce::String getOutputChannelName (int channelIndex) const override;
    bool isInputChannelStereoPair (int index) const override;
    bool isOutputChannelStereoPair (int index) const override;
    bool silenceInProducesSilenceOut() const override;
    double getTailLengthSeconds() const override;
    void reset() override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    /** One program, named "-" or "defaultprogram" (Placeholders); selecting or renaming does nothing. */
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    /** Nothing is saved. */
    void getStateInformation (juce::MemoryBlock& destData) override;
    /** Nothing is restored. */
    void setStateInformation (const void* data, int sizeInBytes) override;

protected:
    /** An instance with this bus layout, name, description text, description kind and placeholders. */
    BuiltInPluginInstance (const BusesProperties& buses, const juce::String& name, const juce::String& description,
                           const Description& kind, Placeholders placeholders);

    /** The description's file or identifier, from which the processor factory makes the instance
        again; the name by default. */
    virtual juce::String getIdentifier() const;

private:
    const juce::String name;
    const juce::String description;
    const Description kind;
    const Placeholders placeholders;
    Parameterized* parameterTable;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BuiltInPluginInstance)
};
