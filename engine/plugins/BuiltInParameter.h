#pragma once

#include "engine/processors/Parameterized.h"

#include <juce_audio_processors/juce_audio_processors.h>

/** One parameter of a built-in plug-in instance as a JUCE parameter object.

    It holds no value of its own: every read and write goes to one index of a Parameterized table (the
    instrument's engine parameters, a MIDI Machine's widgets), so code that walks getParameters() and
    code that asks the table by index see the same values. JUCE values run from 0 to 1; the table's
    range (getParameterRange) maps them onto the table's own numbers, and a table without a range
    (maximum not above minimum) is taken to hold 0 to 1 values already.

    @code
    for (int i = 0; i < numParameters; ++i)
        addHostedParameter (std::make_unique<BuiltInParameter> (table, i));
    @endcode
*/
class BuiltInParameter : public juce::HostedAudioProcessorParameter
{
public:
    /** A parameter for index of table; its default is the value the table holds now. */
    BuiltInParameter (Parameterized& table, int index);

    //==============================================================================
    float getValue() const override;
    /** Stores the value, brought into 0 to 1 first, in the table's own range. */
    void setValue (float newValue) override;
    float getDefaultValue() const override;
    juce::String getName (int maximumStringLength) const override;
    juce::String getLabel() const override;
    /** The table's text when value is the current value; otherwise the table's number for value with
        three decimals (the tables format only their current values). */
    juce::String getText (float value, int maximumStringLength) const override;
    juce::String getCurrentValueAsText() const override;
    float getValueForText (const juce::String& text) const override;
    /** The steps of the table's range; JUCE's default for a range without steps. */
    int getNumSteps() const override;
    /** The parameter's index in decimal. */
    juce::String getParameterID() const override;

    //==============================================================================
    /** Entry index of table as a 0 to 1 value. */
    static float readValue (Parameterized& table, int index);
    /** Stores a 0 to 1 value (brought into that range first, not-a-number becoming 0) into entry index. */
    static void writeValue (Parameterized& table, int index, float value);
    /** A value brought into 0 to 1; not-a-number becomes 0. */
    static float limitValue (double value) noexcept;

private:
    Parameterized& table;
    const int index;
    const float defaultValue;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BuiltInParameter)
};
