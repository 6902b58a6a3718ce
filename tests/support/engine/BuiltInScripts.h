#pragma once

#include <juce_core/juce_core.h>

// The built-in MIDI Machines whose behaviour depends on channels, controllers and bends, read from the
// program's own script files, shared by the tests of the binding and of the machine that runs them.
namespace korvane::test::builtInScripts
{
/** The text of one of the program's scripts, by name ("Channel Select"). */
inline juce::String scriptText (const char* name)
{
    return juce::File (KORVANE_MIDI_MACHINE_DIR).getChildFile (juce::String (name) + ".lua").loadFileAsString();
}

inline juce::String channelSelect()
{
    return scriptText ("Channel Select");
}
inline juce::String channelSplit()
{
    return scriptText ("Channel Split");
}
inline juce::String autoVibrato()
{
    return scriptText ("Auto Vibrato");
}
inline juce::String autoModWheel()
{
    return scriptText ("Auto Mod Wheel");
}

} // namespace korvane::test::builtInScripts
