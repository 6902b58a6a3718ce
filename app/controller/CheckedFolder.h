#pragma once

#include "engine/files/UserFolderChildren.h"

#include <juce_core/juce_core.h>

#include <functional>

/** The rules of one folder of the user's files of one kind (a row of UserFolderChildren): names that stay
    inside it, links resolved, writes through a temporary file renamed over the old one, the first free
    name, renames that never overwrite, and the listing.

    A kind's own rules sit on top (PatchFiles, ScriptFolder); this class knows only where its files may
    lie. A file counts as the folder's when, with every link on the way resolved, it lies inside the
    folder, and, for a kind without sub-folders, directly in it: so every file written here lies where the
    start-up sweep of interrupted writes looks (foldersToSweep).
    @code
    CheckedFolder patches (UserFolderChildren::patches,
                           [&user] { return user.getChild (UserFolderChildren::patches); });
    const auto file = patches.getFile ("05 Clean");        // "05 Clean.opatch", or File() for "../x"
    patches.write (file, text);                             // the old file stays when this fails
    patches.rename (file, patches.getFile ("06 Clean"));    // false when "06 Clean.opatch" exists
    for (const auto& each : patches.listFiles (CheckedFolder::Depth::directlyInside))
        names.add (patches.getName (each));
    @endcode
    Message thread only (it does file I/O).
*/
class CheckedFolder
{
public:
    /** folder gives the kind's folder, created when missing, each time it is needed. */
    CheckedFolder (const UserFolderChild& kind, std::function<juce::File()> folder);

    //==============================================================================
    juce::File getFolder() const { return folder(); }
    const UserFolderChild& getKind() const noexcept { return kind; }

    /** name and the kind's extension directly in the folder; juce::File() when name is no plain visible
        file name or the file would lie outside the folder once links are resolved. */
    juce::File getFile (const juce::String& name) const;
    /** The file a relative path names with the kind's extension in place of what follows its last dot
        ("Helpers/Chords" gives "Helpers/Chords.lua"); juce::File() when it would not be the folder's. The
        path's names are not checked here: the kind decides which it allows. */
    juce::File getFileAtPath (const juce::String& relativePath) const;
    /** True when file lies inside the folder (links resolved), and directly in it for a kind without
        sub-folders. */
    bool holds (const juce::File& file) const;
    /** The file's path inside the folder without the kind's extension ("Helpers/Chords", "05 Clean"). */
    juce::String getName (const juce::File& file) const;
    /** name with the kind's extension when no such file exists, else the first free name(2), name(3) ... */
    juce::File getFirstFreeFile (const juce::String& name) const;

    //==============================================================================
    /** Writes data over file atomically, making its sub-folder; the old file stays when this fails, and a
        file that is not the folder's is refused. */
    juce::Result write (const juce::File& file, const void* data, size_t size) const;
    /** Writes text as UTF-8, as the other write. */
    juce::Result write (const juce::File& file, const juce::String& text) const;
    /** As write, but fails when something already stands at file. */
    juce::Result create (const juce::File& file, const void* data, size_t size) const;
    /** Moves the regular file from to to, both the folder's; never overwrites anything. */
    bool rename (const juce::File& from, const juce::File& to) const;
    /** Deletes the regular file of the folder; false when there is none. */
    bool remove (const juce::File& file) const;
    /** True when file is the folder's and a regular file. */
    bool exists (const juce::File& file) const;

    //==============================================================================
    enum class Depth
    {
        directlyInside,
        withSubFolders ///< only for a kind that has sub-folders
    };

    /** Every visible file with the kind's extension that is the folder's (below it too with
        withSubFolders, following links to folders once), sorted naturally by getName; at most
        maxScannedEntries folder entries are looked at. */
    juce::Array<juce::File> listFiles (Depth depth) const;

    /** Where a kind's files may lie in its folder: the folder, and for a kind with sub-folders each folder
        below it, reached without following links (at most maxScannedEntries looked at). What the start-up
        sweep of interrupted writes goes through. */
    static juce::Array<juce::File> foldersToSweep (const UserFolderChild& kind, const juce::File& folder);

    /** Most folder entries a scan looks at, so a huge tree below a folder cannot stall the program. */
    static constexpr int maxScannedEntries = 20000;

private:
    const UserFolderChild& kind;
    std::function<juce::File()> folder;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CheckedFolder)
};
