#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

/** The one place that decides whether a name or a path stays inside its folder, reads files from such
    folders, and writes user files so that a failed write never loses the old one.

    Names and paths reach the engine from patch files, scripts and lists the user can edit, so none of
    them is trusted: a name must be one plain, visible file name, and a path counts as inside a folder
    only when, with every symbolic link on the way resolved, it lies strictly below the folder (itself
    resolved the same way). Reads open regular files only and never read past their cap, whatever size
    the file reports.

    @code
    if (! FileSafety::isSafeName (name))
        return "Invalid name: " + name;

    juce::String text, error;
    if (FileSafety::readInside (scriptFolder, file, 1024 * 1024, text, error) != FileSafety::ReadStatus::ok)
        return error;

    auto result = FileSafety::writeAtomically (patchFile, patchText);   // the old file stays on failure
    @endcode
*/
namespace FileSafety
{
//==============================================================================
/** True for one plain file or folder name: not empty, not "." or "..", not starting with '.' (a hidden
    file), and without '/', '\\' or control characters (below 0x20, and 0x7f). */
bool isSafeName (const juce::String& name);

//==============================================================================
/** The file path names, with every symbolic link on the way resolved (each folder on the path, chains
    of links, links to folders), when that lies strictly inside folder, itself resolved the same way;
    otherwise juce::File().

    A path whose end does not exist yet (a file about to be written) resolves when its existing part
    does and the rest are plain names. A folder that does not exist contains nothing, and neither does
    anything reached through a link that leads nowhere.
*/
juce::File resolveInside (const juce::File& folder, const juce::File& path);

//==============================================================================
/** How a read through readInside ended. */
enum class ReadStatus
{
    ok,        ///< read completely
    outside,   ///< the path does not resolve inside the folder
    missing,   ///< nothing exists at the resolved path
    notAFile,  ///< a folder, FIFO, device or socket
    tooLarge,  ///< more than maxBytes, by its reported size or by what could be read
    unreadable ///< the file could not be opened or read
};

/** Reads the whole of a regular file inside folder, at most maxBytes of it, into data.

    Only regular files are opened (a FIFO, device, socket or folder is refused before anything is read,
    and the file is opened non-blocking, so a FIFO put in its place cannot hang the read); a file larger
    than maxBytes is refused, also one that reports a smaller size than it yields. Anything but
    ReadStatus::ok leaves data empty and error holding a text for the user.
*/
ReadStatus readInside (const juce::File& folder, const juce::File& path, size_t maxBytes, juce::MemoryBlock& data,
                       juce::String& error);

/** As the other readInside, decoding the bytes as text (UTF-8, or UTF-16 with a byte-order mark). */
ReadStatus readInside (const juce::File& folder, const juce::File& path, size_t maxBytes, juce::String& text,
                       juce::String& error);

/** Whether file (after its links) is a regular file, found without blocking: anything else is refused
    before it is opened, and the open itself is non-blocking and checked again with fstat, so a FIFO put in
    its place cannot hang the caller. Gives ok, missing, notAFile or unreadable; error holds a text for
    the user for anything but ok. For files that other code then opens by name (the log, caches). */
ReadStatus checkRegularFile (const juce::File& file, juce::String& error);

//==============================================================================
/** Writes data to a temporary file beside target, flushes it to the disk and renames it over target,
    so that target is either the old file or the complete new one. A file that is replaced keeps its
    permissions. On failure the old file is untouched, the temporary file is removed, and the result
    holds the reason.
*/
juce::Result writeAtomically (const juce::File& target, const void* data, size_t size);

/** Writes text as UTF-8, atomically as the other writeAtomically. */
juce::Result writeAtomically (const juce::File& target, const juce::String& text);

/** Copies the regular file source (never through a symbolic link) over target, atomically as
    writeAtomically and without holding the whole file in memory. */
juce::Result copyAtomically (const juce::File& source, const juce::File& target);
} // namespace FileSafety
