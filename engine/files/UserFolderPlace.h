#pragma once

#include "engine/files/UserFolderChildren.h"

#include <juce_core/juce_core.h>

/** Finds a file of the user folder by its place in it, wherever the user folder now lies.

    Plug-in lists and patches keep the full paths of MIDI Machine scripts and impulse files. A user folder
    restored into another home or account keeps its files at the same places under its children, but
    every stored path still names the old home, where nothing may load from. A path that names a file
    under a child of a folder with the user folder's name ("<old home>/.config/<user folder>/MidiMachine/
    Helpers/Chords.lua") is read as that place in the current child folder; any other path stays as it is,
    so the checks that a file lies inside its folder still decide.

    @code
    const auto script = UserFolderPlace::relocate (storedPath, currentMidiMachineFolder);
    @endcode
*/
namespace UserFolderPlace
{
/** path when it lies in childFolder already, is not absolute, or names no place under a folder of
    childFolder's name inside a folder of the user folder's name; otherwise the full path of that place in
    childFolder. A place with "." or ".." steps is left as it was. */
juce::String relocate (const juce::String& path, const juce::File& childFolder);
} // namespace UserFolderPlace
