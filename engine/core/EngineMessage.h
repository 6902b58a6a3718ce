#pragma once

#include <juce_core/juce_core.h>

/** One log line of the engine: a level and a text.

    The levels are the five of the program's log; the engine itself uses info, warning and error.
*/
struct EngineMessage
{
    enum Level
    {
        info = 0,
        warning = 1,
        error = 2,
        notification = 3,
        comment = 4
    };

    int level = info;
    juce::String text;

    /** "Info", "Warning", "Error", "Notification" or "Comment"; empty text for any other level. */
    static juce::String getLevelName (int level);
};
