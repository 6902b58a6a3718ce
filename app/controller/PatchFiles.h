#pragma once

#include "app/controller/CheckedFolder.h"

#include <juce_data_structures/juce_data_structures.h>

#include <functional>
#include <memory>
#include <vector>

/** The patch files: "<name>.opatch" in the user's "Patches" folder, plus the built-in "Test Piano".

    It knows which names are patch files, reads and writes patch trees, and creates, renames, deletes and
    lists the files; it never touches the player. The folder's rules are the CheckedFolder's: writes go
    through a temporary file renamed over the patch, so a failed save keeps the old file, and no name ever
    leads out of the folder.

    Names are compared as they look: after Unicode normalisation (UnicodeText::toNfc), so "café" typed
    with a combining accent names the file of "café" written with the accented letter, and a new file is
    named in that normal form. A name holding invisible or direction characters (UnicodeText::
    isInvisibleOrDirection), or that is not valid Unicode, is refused as one with a control character
    is. A file that cannot be told apart from the built-in patch or from another file, or whose name
    is refused, is not listed (the log says so once) and never written over.
    @code
    PatchFiles files ([&user] { return user.getChild (UserFolderChildren::patches); },
                      [&user] (const juce::String& line) { user.log (line); });
    if (auto xml = files.read ("05 Clean"))
        patch = juce::ValueTree::fromXml (*xml);
    files.write ("05 Clean", patch);
    @endcode
    Message thread only.
*/
class PatchFiles
{
public:
    /** folder gives the "Patches" folder, created when missing, each time it is needed; log takes the
        lines that say which files are not listed. */
    explicit PatchFiles (std::function<juce::File()> folder, std::function<void (const juce::String&)> log = {});

    //==============================================================================
    /** Why name cannot name a patch file (it is built in, not a plain visible file name, holds invisible
        or direction characters, or is not valid Unicode); empty when it can. */
    static juce::String checkName (const juce::String& name);
    /** The patch file of a name: the file whose name is the same after normalisation (the one written in
        normal form first), or, when there is none, the file a new patch of that name gets; an empty File
        when checkName refuses the name. */
    juce::File getFile (const juce::String& name) const;
    /** The patch's XML ("Test Piano" built in); null when it is missing, unsafe, unreadable or not a
        "patch" element. A file that exists but is refused (no regular file, too large, too deep, not
        plain XML) leaves the reason in *error when it is given. */
    std::unique_ptr<juce::XmlElement> read (const juce::String& name, juce::String* error = nullptr) const;
    /** Writes tree over the name's file (atomically); the reason on failure. */
    juce::Result write (const juce::String& name, const juce::ValueTree& tree) const;
    /** Writes tree to a new file; the reason when the file exists, the name is refused or the write fails. */
    juce::Result create (const juce::String& name, const juce::ValueTree& tree) const;
    /** Renames a patch file; never overwrites one, nor takes a built-in name ("Default", "Test Piano").
        The reason on failure. */
    juce::Result rename (const juce::String& oldName, const juce::String& newName) const;
    /** Deletes a patch file; the reason when there is none of that name or it cannot be deleted. */
    juce::Result remove (const juce::String& name) const;
    /** True when a patch file of that name exists. */
    bool exists (const juce::String& name) const;

    //==============================================================================
    /** "Test Piano" and the name of every visible patch file that is listed (see the class comment), sorted
        ignoring case. */
    juce::StringArray getNames() const;
    /** The first listed patch file whose name starts with the program number ("5 Clean", "05 Clean"), or "". */
    juce::String findForProgram (int program) const;
    /** False for "Default" and "Test Piano". */
    static bool isUserPatchName (const juce::String& name);

    static const juce::String testPianoName;
    /** The user's own default patch, loaded when the current one is deleted. */
    static const juce::String defaultName;

private:
    struct Listed
    {
        juce::String name;
        juce::File file;
    };
    /** The files that stand for patches, in the folder's order: one for each name after normalisation. */
    std::vector<Listed> listPatchFiles() const;
    /** Why nothing can be written into the folder, or a general reason. */
    juce::String whyNotWritten (const juce::String& fallback) const;

    CheckedFolder folder;
    std::function<void (const juce::String&)> log;
    mutable juce::StringArray told; ///< the lines about files left out that the log has had

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PatchFiles)
};
