#pragma once

#include "engine/files/UserFolderChildren.h"

#include <juce_core/juce_core.h>

/** One format of plug-in descriptions the program knows: the name descriptions carry as their
    pluginFormatName, the suffix their shown names end in, and what their fileOrIdentifier names.

    The names are stored in patches, settings and plug-in lists and sent through the scan protocol, so
    they stay exactly as written. Every caller names a format through its row of PluginFormats.
*/
struct PluginFormat
{
    /** What a description's fileOrIdentifier names. */
    enum class FileKind
    {
        engineIdentifier, ///< nothing on disk: an identifier the engine's factory knows ("mda Piano", "1_842")
        bundleFolder,     ///< a folder bundle of the plug-in's files (".vst3", ".component")
        pluginUri,        ///< the plug-in's URI; its bundle (".lv2") is found through the format's search path
        sharedLibrary,    ///< a shared library (".so") that may hold several plug-ins
        userFile          ///< a file in one of the user folder's children (a script, an impulse)
    };

    const char* name;
    /** What pluginDisplayName puts after the name ("" for none). */
    const char* suffix;
    FileKind fileKind;
    /** The extension of the format's files or bundles, with its dot ("" when it has none). */
    const char* extension;
    /** For user files: the folder they belong in; null otherwise. */
    const UserFolderChild* folder;
};

/** The plug-in formats, one row each. */
namespace PluginFormats
{
using Kind = PluginFormat::FileKind;

inline constexpr PluginFormat vst3{"VST3", " (VST3)", Kind::bundleFolder, ".vst3", nullptr};
inline constexpr PluginFormat lv2{"LV2", "", Kind::pluginUri, ".lv2", nullptr};
inline constexpr PluginFormat ladspa{"LADSPA", "", Kind::sharedLibrary, ".so", nullptr};
/** Formats of other systems: their descriptions are kept in stored lists but cannot load here. */
inline constexpr PluginFormat vst{"VST", " (VST)", Kind::sharedLibrary, ".so", nullptr};
inline constexpr PluginFormat audioUnit{"AudioUnit", " (AU)", Kind::bundleFolder, ".component", nullptr};
/** The built-in instruments and effects, and the built-in impulses. */
inline constexpr PluginFormat builtIn{"Built-in", "", Kind::engineIdentifier, "", nullptr};
inline constexpr PluginFormat midiMachine{"MidiMachine", "", Kind::userFile, UserFolderChildren::midiMachine.extension,
                                          &UserFolderChildren::midiMachine};
inline constexpr PluginFormat cabinet{"Cabinet", "", Kind::userFile, UserFolderChildren::cabinets.extension,
                                      &UserFolderChildren::cabinets};
inline constexpr PluginFormat reverb{"Reverb", "", Kind::userFile, UserFolderChildren::reverbs.extension,
                                     &UserFolderChildren::reverbs};

/** Every row. */
inline constexpr const PluginFormat* all[] = {&vst3,    &lv2,         &ladspa,  &vst,   &audioUnit,
                                              &builtIn, &midiMachine, &cabinet, &reverb};

/** The row whose name is name (compared exactly, as stored words are), or null. */
const PluginFormat* find (const juce::String& name);

/** The user folder's child whose files descriptions of the format name name; null for the formats
    that name no file of the user folder. */
const UserFolderChild* folderOf (const juce::String& name);
} // namespace PluginFormats
