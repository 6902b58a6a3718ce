#include "engine/plugins/effects/Effect.h"

Effect::Effect (const juce::String& effectName, const juce::String& descriptionText)
    : juce::AudioPluginInstance (BusesProperties()
                                     .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                     .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
    , name (effectName)
    , description (descriptionText)
{
}

Effect::~Effect() = default;

//==============================================================================
int Effect::reservedQuery2()
{
    return 0;
}

int Effect::getOutputGain()
{
    return 0;
}

void Effect::fillInPluginDescription (juce::PluginDescription& d) const
{
    d.name = getName();
    d.descriptiveName = description;
    d.pluginFormatName = "Built-in";
    d.category = "Effects";
    d.manufacturerName = "Brevanta";
    d.version = "1.0";
    // The processor factory finds a built-in by format and identifier, so the identifier is the name.
    d.fileOrIdentifier = name;
    // 1 February 2015, 01:01:00.000 local time (JUCE counts months from 0).
    d.lastFileModTime = juce::Time (2015, 1, 1, 1, 1, 0, 0, true);
    d.uniqueId = 4;
    d.deprecatedUid = 4;
    d.isInstrument = false;
    d.numInputChannels = 2;
    d.numOutputChannels = 2;
    d.hasSharedContainer = false;
}

void* Effect::getPlatformSpecificData()
{
    return this;
}

bool Effect::getParameterGroup (int group, std::vector<int>& indices)
{
    // A negative group is no parameter either, though "fewer parameters than group" would let it pass.
    if (group < 0 || group >= getNumParameters())
        return false;

    indices.push_back (group);
    return true;
}

const juce::String Effect::getName() const
{
    return name;
}

juce::String Effect::getLoadError() const
{
    return {};
}

//==============================================================================
void Effect::prepareForDevice (double sampleRate, int blockSize)
{
    setPlayConfigDetails (getTotalNumInputChannels(), getTotalNumOutputChannels(), sampleRate, blockSize);
    prepareToPlay (sampleRate, blockSize);
}

void Effect::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    renderBlock (buffer, midi, 0);
}

//==============================================================================
const juce::String Effect::getInputChannelName (int channelIndex) const
{
    return "InChannel" + juce::String (channelIndex);
}

const juce::String Effect::getOutputChannelName (int channelIndex) const
{
    return "OutChannel" + juce::String (channelIndex);
}

bool Effect::isInputChannelStereoPair (int) const
{
    return false;
}

bool Effect::isOutputChannelStereoPair (int) const
{
    return false;
}

double Effect::getTailLengthSeconds() const
{
    return 0.0;
}

bool Effect::acceptsMidi() const
{
    return false;
}

bool Effect::producesMidi() const
{
    return false;
}

void Effect::reset() {}

juce::AudioProcessorEditor* Effect::createEditor()
{
    return nullptr;
}

bool Effect::hasEditor() const
{
    return false;
}

//==============================================================================
int Effect::getNumParameters()
{
    return 0;
}

const juce::String Effect::getParameterName (int)
{
    return {};
}

float Effect::getParameter (int)
{
    return 0.0f;
}

const juce::String Effect::getParameterText (int)
{
    return {};
}

void Effect::setParameter (int, float) {}

int Effect::getNumPrograms()
{
    return 1;
}

int Effect::getCurrentProgram()
{
    return 0;
}

void Effect::setCurrentProgram (int) {}

const juce::String Effect::getProgramName (int)
{
    return "-";
}

void Effect::changeProgramName (int, const juce::String&) {}

void Effect::getStateInformation (juce::MemoryBlock&) {}

void Effect::setStateInformation (const void*, int) {}

bool Effect::silenceInProducesSilenceOut() const
{
    return false;
}
