/*
 * Supplies the shared behaviour of the built-in effects: a stereo bus layout, neutral answers for
 * gain, errors and MIDI, and two entry points that lead to the derived class. Preparation ends in
 * its prepareToPlay(), and JUCE's processBlock() ends in its renderBlock().
 */
#include "engine/plugins/effects/Effect.h"

#include "engine/plugins/PluginFormats.h"

Effect::Effect (const juce::String& effectName, const juce::String& descriptionText, Placeholders placeholders)
    : BuiltInPluginInstance (BusesProperties()
                                 .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                 .withOutput ("Output", juce::AudioChannelSet::stereo(), true),
                             effectName, descriptionText, {PluginFormats::builtIn.name, "Effects", 4, false},
                             placeholders)
{
}

Effect::~Effect() = default;

//==============================================================================
int Effect::getOutputGain()
{
    return 0;
}

juce::String Effect::getLoadError() const
{
    return {};
}

//==============================================================================
void Effect::prepareForDevice (double sampleRate, int blockSize)
{
    // Passing the current channel counts back changes only rate and block size, and doing it first
    // lets prepareToPlay() read the new values.
    setPlayConfigDetails (getTotalNumInputChannels(), getTotalNumOutputChannels(), sampleRate, blockSize);
    prepareToPlay (sampleRate, blockSize);
}

void Effect::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    renderBlock (buffer, midi, 0);
}

bool Effect::acceptsMidi() const
{
    return false;
}

bool Effect::producesMidi() const
{
    return false;
}
