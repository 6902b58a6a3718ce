#include "engine/plugins/instruments/Synth.h"

#include <cmath>

Synth::Synth (const juce::String& instrumentName, const juce::String& creditText)
    : juce::AudioPluginInstance (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true))
    , name (instrumentName)
    , description (creditText)
{
}

Synth::~Synth() = default;

//==============================================================================
void Synth::fillInPluginDescription (juce::PluginDescription& d) const
{
    d.name = getName();
    d.descriptiveName = description;
    d.pluginFormatName = "Built-in";
    d.category = "Synths";
    d.manufacturerName = "Brevanta";
    d.version = "1.0";
    // The processor factory finds a built-in by format and identifier, so the identifier is the name.
    d.fileOrIdentifier = getName();
    // 1 February 2015, 01:01:00.000 local time (JUCE counts months from 0).
    d.lastFileModTime = juce::Time (2015, 1, 1, 1, 1, 0, 0, true);
    d.uniqueId = 0;
    d.deprecatedUid = 0;
    d.isInstrument = true;
    d.numInputChannels = 0;
    d.numOutputChannels = 2;
    d.hasSharedContainer = false;
}

void* Synth::getPlatformSpecificData()
{
    return this;
}

bool Synth::getParameterGroup (int group, std::vector<int>& indices)
{
    if (group < 0 || group >= getNumParameters())
        return false;

    indices.push_back (group);
    return true;
}

const juce::String Synth::getName() const
{
    return name;
}

//==============================================================================
void Synth::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    renderBlock (buffer, midi);
}

//==============================================================================
const juce::String Synth::getInputChannelName (int channelIndex) const
{
    return "InChannel" + juce::String (channelIndex);
}

const juce::String Synth::getOutputChannelName (int channelIndex) const
{
    return "OutChannel" + juce::String (channelIndex);
}

bool Synth::isInputChannelStereoPair (int) const
{
    return false;
}

bool Synth::isOutputChannelStereoPair (int) const
{
    return false;
}

double Synth::getTailLengthSeconds() const
{
    return 0.0;
}

bool Synth::acceptsMidi() const
{
    return true;
}

bool Synth::producesMidi() const
{
    return false;
}

void Synth::reset() {}

juce::AudioProcessorEditor* Synth::createEditor()
{
    return nullptr;
}

bool Synth::hasEditor() const
{
    return false;
}

bool Synth::silenceInProducesSilenceOut() const
{
    return false;
}

//==============================================================================
int Synth::getNumParameters()
{
    return 0;
}

const juce::String Synth::getParameterName (int)
{
    return {};
}

float Synth::getParameter (int)
{
    return 0.0f;
}

const juce::String Synth::getParameterText (int)
{
    return {};
}

void Synth::setParameter (int, float) {}

juce::String Synth::getParameterLabel (int) const
{
    return {};
}

int Synth::getNumPrograms()
{
    return 1;
}

int Synth::getCurrentProgram()
{
    return 0;
}

void Synth::setCurrentProgram (int) {}

const juce::String Synth::getProgramName (int)
{
    return "-";
}

void Synth::changeProgramName (int, const juce::String&) {}

void Synth::getStateInformation (juce::MemoryBlock&) {}

void Synth::setStateInformation (const void*, int) {}

//==============================================================================
float Synth::limitParameterValue (float value) noexcept
{
    if (std::isnan (value))
        return 0.0f;

    return juce::jlimit (0.0f, 1.0f, value);
}

juce::String Synth::nameFieldToString (const char* field, int size)
{
    juce::String text;
    for (int i = 0; i < size && field[i] != 0; ++i)
        text += (juce::juce_wchar) (unsigned char) field[i];
    return text;
}
