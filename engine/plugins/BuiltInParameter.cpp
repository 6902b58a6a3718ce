#include "engine/plugins/instruments/SynthParameter.h"

#include "engine/plugins/instruments/Synth.h"

SynthParameter::SynthParameter (Synth& synth, int parameterIndex)
    : owner (synth)
    , index (parameterIndex)
    , defaultValue (synth.getParameter (parameterIndex))
{
}

float SynthParameter::getValue() const
{
    return owner.getParameter (index);
}

void SynthParameter::setValue (float newValue)
{
    owner.setParameter (index, newValue);
}

float SynthParameter::getDefaultValue() const
{
    return defaultValue;
}

juce::String SynthParameter::getName (int maximumStringLength) const
{
    return owner.getParameterName (index).substring (0, maximumStringLength);
}

juce::String SynthParameter::getLabel() const
{
    return {};
}

juce::String SynthParameter::getText (float value, int maximumStringLength) const
{
    const auto text = value == getValue() ? owner.getParameterText (index) : juce::String (value, 3);
    return text.substring (0, maximumStringLength);
}

juce::String SynthParameter::getCurrentValueAsText() const
{
    return owner.getParameterText (index);
}

float SynthParameter::getValueForText (const juce::String& text) const
{
    return Synth::limitParameterValue (text.getFloatValue());
}

juce::String SynthParameter::getParameterID() const
{
    return juce::String (index);
}
