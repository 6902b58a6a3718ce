/*
 * Decides whether a plug-in description may be used, giving an empty text to accept it or the
 * reason to refuse it. The format name picks the rule: built-ins pass, scripts and impulse
 * responses must lie in their folders, and the rest must be in the known list. The setters fill
 * the lists that check reads, without locking.
 */
#include "engine/plugins/KnownPluginLocations.h"

#include "engine/files/FileSafety.h"
#include "engine/files/UserFolderChildren.h"
#include "engine/plugins/PluginFormats.h"

void KnownPluginLocations::setKnownPlugins (const juce::Array<juce::PluginDescription>& plugins)
{
    knownPlugins = plugins;
}

void KnownPluginLocations::addKnownPlugin (const juce::PluginDescription& plugin)
{
    knownPlugins.add (plugin);
}

void KnownPluginLocations::setImpulseFolders (const juce::String& formatName, const juce::Array<juce::File>& folders)
{
    // Each call replaces the format's earlier list; other format names change nothing.
    if (formatName == PluginFormats::cabinet.name)
        cabinetFolders = folders;
    else if (formatName == PluginFormats::reverb.name)
        reverbFolders = folders;
}

bool KnownPluginLocations::isKnownPlugin (const juce::PluginDescription& description) const
{
    // Format and identifier must both match exactly; a different name or id does not matter.
    for (const auto& known : knownPlugins)
        if (known.pluginFormatName == description.pluginFormatName &&
            known.fileOrIdentifier == description.fileOrIdentifier)
            return true;
    return false;
}

juce::String KnownPluginLocations::check (const juce::PluginDescription& description,
                                          const FolderLookup& userFolder) const
{
    const auto& format = description.pluginFormatName;
    const auto& path = description.fileOrIdentifier;

    if (format == PluginFormats::builtIn.name)
        return {};

    // A relative path becomes an empty File here, so it is never resolved against the working
    // directory.
    const auto fileOrNone = juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();
    // Every link on the way is resolved: a linked folder or a chain of links may lead out.
    const auto liesIn = [&fileOrNone] (const juce::File& folder)
    { return FileSafety::resolveInside (folder, fileOrNone) != juce::File(); };

    if (format == PluginFormats::midiMachine.name)
    {
        if (! liesIn (userFolder (UserFolderChildren::midiMachine.name)))
            return "MIDI Machine script is not in the MidiMachine folder: " + path;
        return {};
    }

    if (format == PluginFormats::cabinet.name || format == PluginFormats::reverb.name)
    {
        const bool cabinet = format == PluginFormats::cabinet.name;
        // The user's own folder counts even when no impulse folders were set.
        if (liesIn (userFolder ((cabinet ? UserFolderChildren::cabinets : UserFolderChildren::reverbs).name)))
            return {};
        for (const auto& folder : cabinet ? cabinetFolders : reverbFolders)
            if (liesIn (folder))
                return {};
        return "Impulse response is not in a " + juce::String (cabinet ? "cabinet" : "reverb") + " folder: " + path;
    }

    // Unrecognised format names also end up here, so they are refused unless listed.
    if (! isKnownPlugin (description))
        return "Plugin is not in the list of known plugins: " + description.name + " (" + path + ")";
    return {};
}
