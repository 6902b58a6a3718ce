#pragma once

#include "app/controller/CheckedFolder.h"

#include <juce_data_structures/juce_data_structures.h>

#include <functional>
#include <memory>

/** The patch files: "<name>.opatch" in the user's "Patches" folder, plus the built-in "Test Piano".

    It knows which names are patch files, reads and writes patch trees, and creates, renames, deletes and
    lists the files; it never touches the player. The folder's rules are the CheckedFolder's: writes go
    through a temporary file renamed over the patch, so a failed save keeps the old file, and no name ever
    leads out of the folder.
    @code
    PatchFiles files ([&user] { return user.getChild (UserFolderChildren::patches); });
    if (auto xml = files.read ("05 Clean"))
        patch = juce::ValueTree::fromXml (*xml);
    files.write ("05 Clean", patch);
    @endcode
    Message thread only.
*/
class PatchFiles
{
public:
    /** folder gives the "Patches" folder, created when missing, each time it is needed. */
    explicit PatchFiles (std::function<juce::File()> folder);

    //==============================================================================
    /** The patch file of a name, or an empty File when the name could leave the folder. */
    juce::File getFile (const juce::String& name) const;
    /** The patch's XML ("Test Piano" built in); null when it is missing, unsafe, unreadable or not a
        "patch" element. A file that exists but is refused (no regular file, too large, too deep, not
        plain XML) leaves the reason in *error when it is given. */
    std::unique_ptr<juce::XmlElement> read (const juce::String& name, juce::String* error = nullptr) const;
    /** Writes tree over the name's file (atomically); the reason on failure. */
    juce::Result write (const juce::String& name, const juce::ValueTree& tree) const;
    /** Writes tree to a new file; false when the file exists, the name is unsafe or the write fails. */
    bool create (const juce::String& name, const juce::ValueTree& tree) const;
    /** Renames a patch file; never overwrites one, nor takes a built-in name ("Default", "Test Piano"). */
    bool rename (const juce::String& oldName, const juce::String& newName) const;
    /** Deletes a patch file; false when there is none of that name. */
    bool remove (const juce::String& name) const;
    /** True when a patch file of that name exists. */
    bool exists (const juce::String& name) const;

    //==============================================================================
    /** "Test Piano" and every visible patch file's name, sorted ignoring case. */
    juce::StringArray getNames() const;
    /** The first patch file whose name starts with the program number ("5 Clean", "05 Clean"), or "". */
    juce::String findForProgram (int program) const;
    /** False for "Default" and "Test Piano". */
    static bool isUserPatchName (const juce::String& name);

    static const juce::String testPianoName;
    /** The user's own default patch, loaded when the current one is deleted. */
    static const juce::String defaultName;

private:
    CheckedFolder folder;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PatchFiles)
};
