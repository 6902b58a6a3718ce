/*
 * Translates between the 0 to 1 values of JUCE and the numbers of one Parameterized table entry. A
 * read takes the table's number through fromTable and then limitValue; a write takes limitValue
 * first and then toTable. The range is asked of the table at each conversion, so nothing here goes
 * stale when the table changes.
 */
#include "engine/plugins/BuiltInParameter.h"

#include <cmath>

namespace
{
struct Range
{
    // A table that leaves these as they are gets the identity mapping and no steps.
    double min = 0.0, max = 1.0, step = 0.0;

    // Also keeps fromTable from dividing by zero when both ends are equal.
    bool isMapped() const noexcept { return max > min; }
    // With a range of -12 to 12, 0.75 becomes -12 + 0.75 * 24 = 6, and fromTable turns 6 back into
    // 18 / 24 = 0.75.
    double toTable (double value) const noexcept { return isMapped() ? min + value * (max - min) : value; }
    double fromTable (double value) const noexcept { return isMapped() ? (value - min) / (max - min) : value; }
};

Range rangeOf (Parameterized& table, int index)
{
    Range range;
    table.getParameterRange (index, range.min, range.max, range.step);
    return range;
}
} // namespace

// The default is read once here, so the table must already hold its starting values; later writes
// do not move it.
BuiltInParameter::BuiltInParameter (Parameterized& parameterTable, int parameterIndex)
    : table (parameterTable)
    , index (parameterIndex)
    , defaultValue (readValue (parameterTable, parameterIndex))
{
}

//==============================================================================
float BuiltInParameter::getValue() const
{
    return readValue (table, index);
}

void BuiltInParameter::setValue (float newValue)
{
    writeValue (table, index, newValue);
}

float BuiltInParameter::getDefaultValue() const
{
    return defaultValue;
}

juce::String BuiltInParameter::getName (int maximumStringLength) const
{
    return table.getParameterName (index).substring (0, maximumStringLength);
}

juce::String BuiltInParameter::getLabel() const
{
    return table.getParameterLabel (index);
}

juce::String BuiltInParameter::getText (float value, int maximumStringLength) const
{
    const auto text =
        value == getValue() ? table.getParameterText (index) : juce::String (rangeOf (table, index).toTable (value), 3);
    return text.substring (0, maximumStringLength);
}

juce::String BuiltInParameter::getCurrentValueAsText() const
{
    return table.getParameterText (index);
}

float BuiltInParameter::getValueForText (const juce::String& text) const
{
    // Text without a leading number counts as 0 in the table's units, which is then mapped and
    // limited like any other number.
    return limitValue (rangeOf (table, index).fromTable (text.getDoubleValue()));
}

int BuiltInParameter::getNumSteps() const
{
    const auto range = rangeOf (table, index);
    if (! range.isMapped() || range.step <= 0.0)
        return juce::AudioProcessor::getDefaultNumParameterSteps();

    // A step that does not divide the range still reaches the maximum, as one step more.
    const double steps = std::ceil ((range.max - range.min) / range.step - 1.0e-9);
    // For 0 to 10 in steps of 3 this is ceil (3.33) + 1 = 5. The small amount subtracted above
    // stops a rounding error from adding a step, and the upper limit keeps the cast within int.
    return (int) juce::jlimit (2.0, (double) juce::AudioProcessor::getDefaultNumParameterSteps(), steps + 1.0);
}

juce::String BuiltInParameter::getParameterID() const
{
    return juce::String (index);
}

//==============================================================================
float BuiltInParameter::readValue (Parameterized& table, int index)
{
    return limitValue (rangeOf (table, index).fromTable (table.getParameterValue (index)));
}

void BuiltInParameter::writeValue (Parameterized& table, int index, float value)
{
    table.setParameterValue (index, rangeOf (table, index).toTable (limitValue (value)));
}

float BuiltInParameter::limitValue (double value) noexcept
{
    // Not-a-number fails both comparisons in jlimit and would pass through it unchanged.
    if (std::isnan (value))
        return 0.0f;

    return (float) juce::jlimit (0.0, 1.0, value);
}
