/*
 * Walks the rows of the parameter table, finds the patch child that stores each one and overwrites
 * its value in place when it falls outside the row's range, noting every change as text. A row
 * whose child or value is missing is skipped, so nothing is added to the patch.
 */
#include "app/controller/PatchValueLimits.h"

#include "app/controller/PatchKeys.h"
#include "app/controller/PatchParameters.h"

#include <cmath>

juce::String PatchValueLimits::apply (juce::ValueTree& patch)
{
    juce::StringArray changes;
    for (const auto& row : PatchParameterTable::getRows())
    {
        auto child = patch.getChildWithName (row.getStorageType());
        if (! child.isValid() || ! child.hasProperty (PatchKeys::value))
            continue;

        const auto& stored = child.getProperty (PatchKeys::value);
        const auto value = (double) stored;
        double limited = value;
        // Tested before the clamp: nan compares false with both ends and would pass through
        // jlimit, and inf would become an end of the range, not the default.
        if (! std::isfinite (value))
            limited = row.defaultValue;
        else
            limited = juce::jlimit ((double) row.range.start, (double) row.range.end, value);

        // A value the getters read as a number outside the range, too: "1e30" reads as 1 for an integer.
        const bool outside = row.isFloat() ? limited != value
                                           : (! std::isfinite (value) || (int) stored < row.getMinimum() ||
                                              (int) stored > row.getMaximum() || limited != value);
        if (! outside)
            continue;

        const juce::var replacement = row.isFloat() ? juce::var (limited) : juce::var (juce::roundToInt (limited));
        // Noted before setProperty, because stored refers to the property itself and would then
        // read as the new value.
        changes.add (row.getStorageType().toString() + " " + stored.toString() + " -> " + replacement.toString());
        child.setProperty (PatchKeys::value, replacement, nullptr);
    }
    return changes.joinIntoString (", ");
}
