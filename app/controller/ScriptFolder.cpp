#include "app/controller/ScriptFolder.h"

#include "engine/plugins/scripting/LuaAPI.h"

ScriptFolder::ScriptFolder (const UserFolderChild& kind, const juce::File& scriptFolder)
    : folder (scriptFolder)
    , scripts (kind, [this] { return folder; })
{
    folder.createDirectory();
}

juce::Array<juce::File> ScriptFolder::listScripts() const
{
    return scripts.listFiles (CheckedFolder::Depth::withSubFolders);
}

juce::String ScriptFolder::getShownName (const juce::File& file) const
{
    return scripts.getName (file);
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
    // The UTF-8 text and one zero byte: the form every reader of script files expects.
    juce::MemoryBlock data (text.toRawUTF8(), text.getNumBytesAsUTF8() + 1);
    return scripts.write (file, data.getData(), data.getSize());
}

juce::File ScriptFolder::getFirstFreeFile (const juce::String& name) const
{
    return scripts.getFirstFreeFile (name);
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

    const auto target = scripts.getFileAtPath (text);
    if (target == juce::File())
    {
        error = text.quoted() + " would not be inside the MIDI Machine folder";
        return {};
    }
    return target;
}
