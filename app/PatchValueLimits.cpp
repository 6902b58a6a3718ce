/*
 * Brings the numeric settings of a patch tree into the ranges of the parameter table, changing the
 * tree in place. Settings the patch lacks stay absent. The changes come back as text, such as
 * "tuning 12 -> 38", and the text is empty when nothing was changed.
 */
#include "app/PatchValueLimits.h"

#include "app/PatchParameters.h"

#include <cmath>

juce::String PatchValueLimits::apply (juce::ValueTree& patch)
{
    juce::StringArray changes;
    for (const auto& row : PatchParameterTable::getRows())
    {
        auto child = patch.getChildWithName (row.getStorageType());
        if (! child.isValid() || ! child.hasProperty ("value"))
            continue;

        const auto& stored = child.getProperty ("value");
        const auto value = (double) stored;
        double limited = value;
        // A NaN has no place in a range, so anything not finite takes the default.
        if (! std::isfinite (value))
            limited = row.defaultValue;
        else
            limited = juce::jlimit ((double) row.minimum, (double) row.maximum, value);

        // A value the getters read as a number outside the range, too: "1e30" reads as 1 for an integer.
        const bool outside = row.isFloat() ? limited != value
                                           : (! std::isfinite (value) || (int) stored < row.minimum ||
                                              (int) stored > row.maximum || limited != value);
        if (! outside)
            continue;

        const juce::var replacement = row.isFloat() ? juce::var (limited) : juce::var (juce::roundToInt (limited));
        // Built before setProperty, because stored refers to the very value that call replaces.
        changes.add (row.getStorageType().toString() + " " + stored.toString() + " -> " + replacement.toString());
        child.setProperty ("value", replacement, nullptr);
    }
    return changes.joinIntoString (", ");
}
