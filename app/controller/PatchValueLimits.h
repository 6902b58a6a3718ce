#pragma once

#include <juce_data_structures/juce_data_structures.h>

/** Keeps the player settings a patch file holds inside the ranges of their parameter rows, so that no
    value read from a file reaches the audio outside them: a value beyond a row's range is clamped to
    it, and one that is not a finite number (nan, inf) takes the row's default.

    @code
    patch = juce::ValueTree::fromXml (*xml);
    if (const auto changed = PatchValueLimits::apply (patch); changed.isNotEmpty())
        log ("Patch values out of range were limited: " + changed);
    @endcode
*/
namespace PatchValueLimits
{
/** Limits every parameter value of the patch tree in place; what was changed as "key old -> new" items
    joined by ", ", or empty when every value was in range. */
juce::String apply (juce::ValueTree& patch);
} // namespace PatchValueLimits
