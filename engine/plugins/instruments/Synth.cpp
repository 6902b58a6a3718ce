/*
 * Supplies what the built-in instruments share apart from their engines: one stereo output and no
 * input, MIDI taken in but not produced, and a processBlock that hands its work to the virtual
 * renderBlock. Two static helpers bring parameter values into range and turn raw name bytes into
 * text.
 */
#include "engine/plugins/instruments/Synth.h"

#include "engine/plugins/BuiltInParameter.h"
#include "engine/plugins/PluginFormats.h"

Synth::Synth (const juce::String& instrumentName, const juce::String& creditText)
    : BuiltInPluginInstance (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true),
                             instrumentName, creditText, {PluginFormats::builtIn.name, "Synths", 0, true},
                             Placeholders::named)
{
}

Synth::~Synth() = default;

//==============================================================================
void Synth::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    renderBlock (buffer, midi);
}

bool Synth::acceptsMidi() const
{
    return true;
}

bool Synth::producesMidi() const
{
    return false;
}

//==============================================================================
float Synth::limitParameterValue (float value) noexcept
{
    return BuiltInParameter::limitValue (value);
}

juce::String Synth::nameFieldToString (const char* field, int size)
{
    juce::String text;
    // The size test comes first, so a field without a terminator is not read past its end.
    for (int i = 0; i < size && field[i] != 0; ++i)
        text += (juce::juce_wchar) (unsigned char) field[i];
    return text;
}
