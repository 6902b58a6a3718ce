#pragma once

/** One kind of file the program keeps in a child folder of the user folder: the folder's name, whether only
    the user may enter it, the extension of its files, how the program reads them, and whether they may lie
    in sub-folders.

    Every caller names a folder through its row, so a new kind of file is one row of
    UserFolderChildren::all: the user folder makes its folder at start and sweeps the leftovers of
    interrupted writes out of it (and out of its sub-folders when it has them), and the fuzz programs feed
    its reader.
*/
struct UserFolderChild
{
    /** How the program reads the files of a kind; each reader other than none has its fuzz target. */
    enum class Reader
    {
        none,        ///< the program writes the files but never reads them itself (downloads)
        patchFile,   ///< checked XML of a "patch" element
        scriptFile,  ///< a Lua script, read as the engine compiles it
        impulseFile, ///< a WAV impulse response
        scanResult   ///< the checked XML plug-in list a scan child writes
    };

    const char* name;
    /** Holds files of other processes or downloads: mode 0700. */
    bool isPrivate;
    /** The extension of the kind's files, with its dot ("" when they have none of their own). */
    const char* extension;
    Reader reader;
    /** Its files may lie in sub-folders ("Helpers/Chords.lua"). */
    bool hasSubFolders;
};

/** The children of the user folder, one row per kind of file. */
namespace UserFolderChildren
{
inline constexpr UserFolderChild patches{"Patches", false, ".opatch", UserFolderChild::Reader::patchFile, false};
inline constexpr UserFolderChild midiMachine{"MidiMachine", false, ".lua", UserFolderChild::Reader::scriptFile, true};
inline constexpr UserFolderChild cabinets{"Cabinets", false, ".wav", UserFolderChild::Reader::impulseFile, false};
inline constexpr UserFolderChild reverbs{"Reverbs", false, ".wav", UserFolderChild::Reader::impulseFile, false};
inline constexpr UserFolderChild updates{"Updates", true, "", UserFolderChild::Reader::none, false};
inline constexpr UserFolderChild scan{"Scan", true, ".korvane", UserFolderChild::Reader::scanResult, false};

/** Every row, in the order the folders are made. */
inline constexpr const UserFolderChild* all[] = {&patches, &midiMachine, &cabinets, &reverbs, &updates, &scan};
} // namespace UserFolderChildren
