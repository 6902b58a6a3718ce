#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class Synth;

/** One parameter of a built-in instrument as a JUCE parameter object.

    It holds no value of its own: reads and writes go to the instrument's index-based operations
    (Synth::getParameter, Synth::setParameter and the name and text queries), so code that walks
    getParameters() and code that uses indices see the same engine values.
*/
class SynthParameter : public juce::HostedAudioProcessorParameter
{
public:
    /** A parameter for index of owner; its default is the value owner holds now. */
    SynthParameter (Synth& owner, int index);

    float getValue() const override;
    void setValue (float newValue) override;
    float getDefaultValue() const override;
    juce::String getName (int maximumStringLength) const override;
    /** Empty: the unit label is part of the text. */
    juce::String getLabel() const override;
    /** The engine's text when value is the current value; otherwise the value with three decimals
        (the engines format only their current values). */
    juce::String getText (float value, int maximumStringLength) const override;
    juce::String getCurrentValueAsText() const override;
    float getValueForText (const juce::String& text) const override;
    /** The parameter's index in decimal. */
    juce::String getParameterID() const override;

private:
    Synth& owner;
    const int index;
    const float defaultValue;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SynthParameter)
};
