#pragma once

#include "app/controller/CheckedFolder.h"
#include "engine/files/UserFolderChildren.h"

/** The file rules of one folder of Lua scripts, below any page: which scripts it holds, how a script is
    read and written, the first free name for a new one and where a typed rename may lead.

    The folder's rules are the CheckedFolder's: every file it lists, reads or writes lies inside the
    folder with links resolved, and every write goes through a temporary file renamed over the script, so
    a failed write keeps the old file. On top of them it reads scripts as the engine does and names them
    as a script's Include does.
    @code
    ScriptFolder scripts (UserFolderChildren::midiMachine, controller.getUserDirectory (UserFolderChildren::midiMachine));
    const auto file = scripts.getFirstFreeFile ("My MIDI Machine");   // "My MIDI Machine(2).lua" when taken
    if (const auto result = scripts.writeScript (file, text); result.failed())
        report (result.getErrorMessage());
    @endcode
    Message thread only (it does file I/O).
*/
class ScriptFolder
{
public:
    /** The scripts of kind (its rules: extension, sub-folders) in folder, which is created when missing. */
    ScriptFolder (const UserFolderChild& kind, const juce::File& folder);

    //==============================================================================
    const juce::File& getFolder() const noexcept { return folder; }

    /** Every visible ".lua" file below the folder (sub-folders included, links followed once) that really
        lies inside it, sorted naturally by shown name (CheckedFolder::listFiles). */
    juce::Array<juce::File> listScripts() const;
    /** The file's path inside the folder without its extension ("Helpers/Chords"). */
    juce::String getShownName (const juce::File& file) const;

    /** The script's text up to its first zero byte, read as the engine reads it to compile it (same
        decoding, same size limit). False with the reason in error when it could not be read; a missing
        file gives empty text and no error. */
    bool readScript (const juce::File& file, juce::String& text, juce::String& error) const;
    /** Writes text (UTF-8 and one terminating zero byte) into file inside the folder, creating its
        sub-folder; the old file stays when this fails. */
    juce::Result writeScript (const juce::File& file, const juce::String& text) const;

    /** name.lua in the folder when no such file exists, else the first free name(2).lua, name(3).lua ... */
    juce::File getFirstFreeFile (const juce::String& name) const;
    /** The file a typed rename path names inside the folder (a relative path may name a sub-folder; the
        part after the last dot becomes ".lua"), or juce::File() with the reason in error. */
    juce::File resolveRenameTarget (const juce::String& newPath, juce::String& error) const;

private:
    juce::File folder;
    CheckedFolder scripts;

    JUCE_DECLARE_NON_COPYABLE (ScriptFolder)
};
