#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

/** Where plug-in descriptions may load code and files from.

    Descriptions come from patch files and lists the user can edit, so a path in one is trusted only
    when it is known: a hosted plug-in must be one of the known plug-ins (the application's plug-in
    lists), a MIDI Machine script must lie in the MIDI Machine folder, and an impulse-response file in
    the engine's "Cabinets" or "Reverbs" folder or in a folder the user has chosen for that kind.
    Built-in descriptions name identifiers, not paths, and need no check.

    @code
    locations.setKnownPlugins (knownList.getTypes());
    locations.setImpulseFolders (PluginFormats::cabinet.name, { userCabinetFolder });
    auto problem = locations.check (description, userFolders);   // empty when it may load
    @endcode
*/
class KnownPluginLocations
{
public:
    /** The engine's own folders that descriptions may point into, by folder name ("MidiMachine",
        "Cabinets", "Reverbs"). */
    using FolderLookup = std::function<juce::File (const juce::String& folderName)>;

    KnownPluginLocations() = default;

    /** Replaces the list of known hosted plug-ins. Message thread. */
    void setKnownPlugins (const juce::Array<juce::PluginDescription>& plugins);
    /** Adds one known hosted plug-in. Message thread. */
    void addKnownPlugin (const juce::PluginDescription& plugin);
    /** Replaces the folders the user chose for impulse files of a format ("Cabinet" or "Reverb"). */
    void setImpulseFolders (const juce::String& formatName, const juce::Array<juce::File>& folders);

    /** Empty when the description may load; otherwise the reason it may not. */
    juce::String check (const juce::PluginDescription& description, const FolderLookup& userFolder) const;

private:
    bool isKnownPlugin (const juce::PluginDescription& description) const;

    juce::Array<juce::PluginDescription> knownPlugins;
    juce::Array<juce::File> cabinetFolders, reverbFolders;

    JUCE_DECLARE_NON_COPYABLE (KnownPluginLocations)
};
