/*
 * Names log levels by table lookup.
 */
#include "engine/core/EngineMessage.h"

juce::String EngineMessage::getLevelName (int level)
{
    // Order must match Level, whose values are the indices: 2 gives "Error".
    static const char* const names[] = {"Info", "Warning", "Error", "Notification", "Comment"};
    return juce::isPositiveAndBelow (level, (int) std::size (names)) ? juce::String (names[level]) : juce::String();
}
