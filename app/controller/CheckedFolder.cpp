#include "app/controller/CheckedFolder.h"

#include "engine/files/FileSafety.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace
{
/** True when file lies inside root (links resolved), and directly in it for a kind without sub-folders. */
bool isHeldBy (const UserFolderChild& kind, const juce::File& root, const juce::File& file)
{
    if (FileSafety::resolveInside (root, file) == juce::File())
        return false;
    // A kind without sub-folders keeps its files where the start-up sweep looks for its leftovers.
    return kind.hasSubFolders || file.getParentDirectory() == root;
}

juce::String nameIn (const UserFolderChild& kind, const juce::File& root, const juce::File& file)
{
    const auto path = file.getRelativePathFrom (root);
    const juce::String extension (kind.extension);
    return extension.isNotEmpty() && path.endsWith (extension) ? path.dropLastCharacters (extension.length()) : path;
}
} // namespace

CheckedFolder::CheckedFolder (const UserFolderChild& folderKind, std::function<juce::File()> kindFolder)
    : kind (folderKind)
    , folder (std::move (kindFolder))
{
}

juce::File CheckedFolder::getFile (const juce::String& name) const
{
    if (! FileSafety::isSafeName (name) || ! FileSafety::isSafeName (name + kind.extension))
        return {};

    const auto root = folder();
    const auto file = root.getChildFile (name + kind.extension);
    return isHeldBy (kind, root, file) ? file : juce::File();
}

juce::File CheckedFolder::getFileAtPath (const juce::String& relativePath) const
{
    const auto root = folder();
    const auto file = root.getChildFile (relativePath).withFileExtension (kind.extension);
    return isHeldBy (kind, root, file) ? file : juce::File();
}

bool CheckedFolder::holds (const juce::File& file) const
{
    return isHeldBy (kind, folder(), file);
}

juce::String CheckedFolder::getName (const juce::File& file) const
{
    return nameIn (kind, folder(), file);
}

juce::File CheckedFolder::getFirstFreeFile (const juce::String& name) const
{
    return folder().getNonexistentChildFile (name, kind.extension, true);
}

//==============================================================================
juce::Result CheckedFolder::write (const juce::File& file, const void* data, size_t size) const
{
    if (! holds (file))
        return juce::Result::fail ("it would not be inside the " + juce::String (kind.name) + " folder");
    if (! file.getParentDirectory().createDirectory())
        return juce::Result::fail ("its folder could not be created");

    // Written beside the old file and renamed over it, so a failed write never loses the old one.
    return FileSafety::writeAtomically (file, data, size);
}

juce::Result CheckedFolder::write (const juce::File& file, const juce::String& text) const
{
    return write (file, text.toRawUTF8(), text.getNumBytesAsUTF8());
}

juce::Result CheckedFolder::create (const juce::File& file, const void* data, size_t size) const
{
    if (file.exists() || file.isSymbolicLink())
        return juce::Result::fail (file.getFileName().quoted() + " exists already");
    return write (file, data, size);
}

bool CheckedFolder::rename (const juce::File& from, const juce::File& to) const
{
    if (! exists (from) || ! holds (to) || to.exists() || to.isSymbolicLink())
        return false;
    return to.getParentDirectory().createDirectory() && from.moveFileTo (to);
}

bool CheckedFolder::remove (const juce::File& file) const
{
    return exists (file) && file.deleteFile();
}

bool CheckedFolder::exists (const juce::File& file) const
{
    return holds (file) && file.existsAsFile();
}

//==============================================================================
juce::Array<juce::File> CheckedFolder::listFiles (Depth depth) const
{
    jassert (depth == Depth::directlyInside || kind.hasSubFolders);
    const bool below = depth == Depth::withSubFolders && kind.hasSubFolders;
    const auto root = folder();

    std::vector<std::pair<juce::String, juce::File>> named;
    int entries = 0;
    // Links to folders are followed once (a link back up would loop), and only files that really are the
    // folder's are listed: the program writes into what it lists.
    for (const auto& entry : juce::RangedDirectoryIterator (
             root, below, juce::String ("*") + kind.extension, juce::File::findFiles | juce::File::ignoreHiddenFiles,
             below ? juce::File::FollowSymlinks::noCycles : juce::File::FollowSymlinks::no))
    {
        if (++entries > maxScannedEntries)
            break;
        const auto file = entry.getFile();
        if (! file.getFileName().startsWithChar ('.') && isHeldBy (kind, root, file))
            named.emplace_back (nameIn (kind, root, file), file);
    }

    // The directory's own order changes from one file system to the next; the list should not.
    std::sort (named.begin(), named.end(),
               [] (const auto& a, const auto& b) { return a.first.compareNatural (b.first) < 0; });

    juce::Array<juce::File> files;
    for (const auto& entry : named)
        files.add (entry.second);
    return files;
}

juce::Array<juce::File> CheckedFolder::foldersToSweep (const UserFolderChild& kind, const juce::File& folder)
{
    juce::Array<juce::File> folders{folder};
    if (! kind.hasSubFolders)
        return folders;

    int entries = 0;
    for (const auto& entry :
         juce::RangedDirectoryIterator (folder, true, "*", juce::File::findDirectories, juce::File::FollowSymlinks::no))
    {
        if (++entries > maxScannedEntries)
            break;
        // What a link to a folder inside leads to is reached as itself; one leading out is not ours.
        if (! entry.getFile().isSymbolicLink())
            folders.add (entry.getFile());
    }
    return folders;
}
