/*
 * Rewrites a stored path by looking in its text for the user folder's name directly followed by
 * the child folder's name, then hangs the steps after them on the current childFolder. Whether the
 * resulting file exists is not checked here.
 */
#include "engine/files/UserFolderPlace.h"

juce::String UserFolderPlace::relocate (const juce::String& path, const juce::File& childFolder)
{
    if (! juce::File::isAbsolutePath (path) || childFolder == juce::File() ||
        juce::File (path).isAChildOf (childFolder))
        return path;

    const auto childName = childFolder.getFileName();
    const auto userFolderName = childFolder.getParentDirectory().getFileName();
    const auto steps = juce::StringArray::fromTokens (path, "/", {});

    // The first match: a user folder whose own children repeat the names keeps them as places inside it.
    for (int i = 1; i + 1 < steps.size(); ++i)
    {
        // "/old/.config/U/Scripts/a/b.lua" splits into "", old, .config, U, Scripts, a, b.lua, so
        // the match is at i = 4 and the place is a/b.lua.
        if (steps[i] != childName || steps[i - 1] != userFolderName)
            continue;

        juce::StringArray place;
        for (int j = i + 1; j < steps.size(); ++j)
        {
            // A doubled or trailing slash gives an empty step; a ".." could climb out of
            // childFolder once joined.
            if (steps[j].isEmpty() || steps[j] == "." || steps[j] == "..")
                return path;
            place.add (steps[j]);
        }
        return childFolder.getChildFile (place.joinIntoString ("/")).getFullPathName();
    }
    return path;
}
