#include "engine/plugins/scripting/MidiMachinePluginInstance.h"

MidiMachinePluginInstance::MidiMachinePluginInstance (const juce::File& script)
    : juce::AudioPluginInstance (BusesProperties()) // MIDI only: no audio buses
    , file (script)
    , name (script.getFileNameWithoutExtension())
{
}

MidiMachinePluginInstance::~MidiMachinePluginInstance() = default;

//==============================================================================
void MidiMachinePluginInstance::fillInPluginDescription (juce::PluginDescription& d) const
{
    d.name = name;
    d.descriptiveName = name;
    d.pluginFormatName = formatName;
    d.category = formatName;
    d.manufacturerName = "Brevanta";
    d.version = "1.0";
    // The processor factory loads the script again from this path.
    d.fileOrIdentifier = file.getFullPathName();
    // 1 February 2015, 01:01:00.000 local time (JUCE counts months from 0).
    d.lastFileModTime = juce::Time (2015, 1, 1, 1, 1, 0, 0, true);
    d.uniqueId = 0;
    d.deprecatedUid = 0;
    d.isInstrument = false;
    d.numInputChannels = 0;
    d.numOutputChannels = 0;
    d.hasSharedContainer = false;
}

const juce::String MidiMachinePluginInstance::getName() const
{
    return name;
}

void MidiMachinePluginInstance::prepareToPlay (double, int) {}
void MidiMachinePluginInstance::releaseResources() {}
void MidiMachinePluginInstance::processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) {}
void MidiMachinePluginInstance::processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&) {}

const juce::String MidiMachinePluginInstance::getInputChannelName (int channelIndex) const
{
    return juce::String (channelIndex);
}

const juce::String MidiMachinePluginInstance::getOutputChannelName (int channelIndex) const
{
    return juce::String (channelIndex);
}

bool MidiMachinePluginInstance::isInputChannelStereoPair (int) const
{
    return false;
}

bool MidiMachinePluginInstance::isOutputChannelStereoPair (int) const
{
    return false;
}

bool MidiMachinePluginInstance::silenceInProducesSilenceOut() const
{
    return true;
}

double MidiMachinePluginInstance::getTailLengthSeconds() const
{
    return 0.0;
}

bool MidiMachinePluginInstance::acceptsMidi() const
{
    return true;
}

bool MidiMachinePluginInstance::producesMidi() const
{
    return true;
}

juce::AudioProcessorEditor* MidiMachinePluginInstance::createEditor()
{
    return nullptr;
}

bool MidiMachinePluginInstance::hasEditor() const
{
    return false;
}

//==============================================================================
int MidiMachinePluginInstance::getNumParameters()
{
    return 0;
}

const juce::String MidiMachinePluginInstance::getParameterName (int index)
{
    return juce::String (index);
}

float MidiMachinePluginInstance::getParameter (int)
{
    return 0.0f;
}

const juce::String MidiMachinePluginInstance::getParameterText (int)
{
    return "0";
}

void MidiMachinePluginInstance::setParameter (int, float) {}

int MidiMachinePluginInstance::getNumPrograms()
{
    return 1;
}

int MidiMachinePluginInstance::getCurrentProgram()
{
    return 0;
}

void MidiMachinePluginInstance::setCurrentProgram (int) {}

const juce::String MidiMachinePluginInstance::getProgramName (int)
{
    return "defaultprogram";
}

void MidiMachinePluginInstance::changeProgramName (int, const juce::String&) {}

void MidiMachinePluginInstance::getStateInformation (juce::MemoryBlock&) {}
void MidiMachinePluginInstance::setStateInformation (const void*, int) {}
void MidiMachinePluginInstance::getCurrentProgramStateInformation (juce::MemoryBlock&) {}
void MidiMachinePluginInstance::setCurrentProgramStateInformation (const void*, int) {}
