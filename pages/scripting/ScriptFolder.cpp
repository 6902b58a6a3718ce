#include "pages/scripting/ScriptFolder.h"

#include "engine/files/FileSafety.h"
#include "engine/plugins/scripting/LuaAPI.h"

ScriptFolder::ScriptFolder (const juce::File& scriptFolder)
    : folder (scriptFolder)
{
    folder.createDirectory();
}

juce::Array<juce::File> ScriptFolder::listScripts() const
{
    juce::Array<juce::File> files;
    int entries = 0;
    // Links to folders are followed once (a link back up would loop), and only files that really lie
    // inside the folder are offered: the editor writes into what it lists.
    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*.lua", juce::File::findFiles,
                                                            juce::File::FollowSymlinks::noCycles))
    {
        if (++entries > maxScannedEntries)
            break;
        if (FileSafety::resolveInside (folder, entry.getFile()) != juce::File())
            files.add (entry.getFile());
    }

    // The directory's own order changes from one file system to the next; the list should not.
    std::sort (files.begin(), files.end(),
               [this] (const juce::File& a, const juce::File& b)
               { return getShownName (a).compareNatural (getShownName (b)) < 0; });
    return files;
}

juce::String ScriptFolder::getShownName (const juce::File& file) const
{
    return file.getRelativePathFrom (folder).dropLastCharacters (4);
}

bool ScriptFolder::readScript (const juce::File& file, juce::String& text, juce::String& error) const
{
    // The editor must never show, and then save, other text than the engine compiles.
    text.clear();
    if (LuaAPI::readScriptText (folder, file, text, error))
        return true;
    text.clear();
    return false;
}

juce::Result ScriptFolder::writeScript (const juce::File& file, const juce::String& text) const
{
    if (FileSafety::resolveInside (folder, file) == juce::File())
        return juce::Result::fail ("it would not be inside the script folder");
    if (! file.getParentDirectory().createDirectory())
        return juce::Result::fail ("its folder could not be created");

    // The UTF-8 text and one zero byte: the form every reader of script files expects.
    juce::MemoryBlock data (text.toRawUTF8(), text.getNumBytesAsUTF8() + 1);
    return FileSafety::writeAtomically (file, data.getData(), data.getSize());
}

juce::File ScriptFolder::getFirstFreeFile (const juce::String& name) const
{
    return folder.getNonexistentChildFile (name, ".lua", true);
}

juce::File ScriptFolder::resolveRenameTarget (const juce::String& newPath, juce::String& error) const
{
    const auto text = newPath.trim();
    // A script's Include paths follow the same rules: plain names with '/' between them, no "..", no
    // absolute path, nothing hidden or with control characters.
    juce::File named;
    juce::String why;
    if (! LuaAPI::resolveIncludePath (folder, text, named, why))
    {
        error = text.quoted() + " is not a name for a MIDI Machine: use letters, digits and blanks, and \"/\" "
                                "between the names of a sub-folder and the script";
        return {};
    }

    const auto target = folder.getChildFile (text).withFileExtension (".lua");
    if (FileSafety::resolveInside (folder, target) == juce::File())
    {
        error = text.quoted() + " would not be inside the MIDI Machine folder";
        return {};
    }
    return target;
}
