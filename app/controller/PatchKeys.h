#pragma once

/** Every fixed name of the patch tree, in one place (the patch files, the parameters and MIDI learn read
    the same tree). The parameters' own children are named by their table rows (PatchParameterTable). */
namespace PatchKeys
{
/** The tree's type and the root tag of a patch file. */
constexpr const char* patch = "patch";
/** The property every child of the patch keeps its value in. */
constexpr const char* value = "value";
/** The child that holds the MIDI-learn assignments. */
constexpr const char* midiLearn = "midilearn";
/** What follows a parameter's name in its MIDI-learn child ("pitch-shift-cc"). */
constexpr const char* midiLearnSuffix = "-cc";
/** What follows a slot's name key for the plug-in's format and its file or identifier ("instrument-format-32"). */
constexpr const char* formatSuffix = "-format";
constexpr const char* fileSuffix = "-file";
/** What follows a slot key ("instrument-32"). */
constexpr const char* slotSuffix = "-32";
} // namespace PatchKeys
