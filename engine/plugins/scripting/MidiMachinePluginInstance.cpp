/*
 * Presents a script file as a plug-in by handing its name to the base class and its full path out
 * as the identifier, while the processing overrides do no work.
 */
#include "engine/plugins/scripting/MidiMachinePluginInstance.h"

// The base is built before file, so its arguments must read script; /a/Arp.lua and /b/Arp.lua are
// both named "Arp" and differ by identifier.
MidiMachinePluginInstance::MidiMachinePluginInstance (const juce::File& script)
    : BuiltInPluginInstance (BusesProperties(), // MIDI only: no audio buses
                             script.getFileNameWithoutExtension(), script.getFileNameWithoutExtension(),
                             {formatName, formatName, 0, false}, Placeholders::numbered)
    , file (script)
{
}

MidiMachinePluginInstance::~MidiMachinePluginInstance() = default;

//==============================================================================
juce::String MidiMachinePluginInstance::getIdentifier() const
{
    // The processor factory loads the script again from this path.
    return file.getFullPathName();
}

void MidiMachinePluginInstance::prepareToPlay (double, int) {}
void MidiMachinePluginInstance::releaseResources() {}
// The empty body leaves both buffers as they came, so incoming MIDI stays in place.
void MidiMachinePluginInstance::processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) {}
void MidiMachinePluginInstance::processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&) {}

// A fixed answer, given without loading the script.
bool MidiMachinePluginInstance::acceptsMidi() const
{
    return true;
}

bool MidiMachinePluginInstance::producesMidi() const
{
    return true;
}
