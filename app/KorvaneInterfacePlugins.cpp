// The controller's plug-in lists: built-ins, the plug-ins the user chose to show, impulse folders and
// MIDI Machine scripts, and the built-in scripts written into the user folder.
#include "app/KorvaneInterface.h"

#include "app/BuiltInScripts.h"
#include "app/PluginListOrder.h"
#include "app/SettingsKeys.h"
#include "engine/files/FileSafety.h"
#include "engine/files/StructuredText.h"
#include "engine/plugins/effects/BuiltInEffects.h"
#include "engine/plugins/effects/BuiltInImpulse.h"
#include "engine/plugins/instruments/DX10Synth.h"
#include "engine/plugins/instruments/EPianoSynth.h"
#include "engine/plugins/instruments/JX10Synth.h"
#include "engine/plugins/instruments/PianoSynth.h"
#include "engine/plugins/scripting/MidiMachinePluginInstance.h"

namespace
{
// Builds a temporary processor from the arguments just to have it describe itself. It is destroyed
// at the end of that statement, and only the description is kept.
template <typename Processor, typename... Args>
juce::PluginDescription describe (Args&&... args)
{
    juce::PluginDescription description;
    Processor (std::forward<Args> (args)...).fillInPluginDescription (description);
    return description;
}
} // namespace

juce::KnownPluginList& KorvaneInterface::getPluginList (int kind)
{
    // A kind outside 0 to 4 gives the instrument list, so the returned reference is always valid.
    // The bound must grow with the plug-in kinds.
    return pluginLists[kind >= 0 && kind < 5 ? kind : instrumentPlugins];
}

// Additions are gathered in OrderedPlugins and reach the real list with writeTo, so a list that is
// not written back at the end gains nothing.
void KorvaneInterface::addBuiltInPlugins()
{
    OrderedPlugins instruments (pluginLists[instrumentPlugins]);
    instruments.add (describe<EPianoSynth>());
    instruments.add (describe<PianoSynth>());
    instruments.add (describe<JX10Synth>());
    instruments.add (describe<DX10Synth>());
    instruments.writeTo (pluginLists[instrumentPlugins]);

    OrderedPlugins effects (pluginLists[effectPlugins]);
    effects.add (describe<DirectEffect>());
    effects.writeTo (pluginLists[effectPlugins]);

    OrderedPlugins cabinets (pluginLists[cabinetPlugins]), reverbs (pluginLists[reverbPlugins]);

    for (const auto& choice : BuiltInEffects::getImpulseChoices())
    {
        const bool isCabinet = choice.kind == BuiltInImpulse::cabinetKind;
        const auto folder = getUserDirectory (isCabinet ? "Cabinets" : "Reverbs");
        // The effect is built with the user's folder for its kind and asked for a load error. An
        // error is only logged: the impulse is still described and listed.
        const ConvolverEffect effect (juce::String (choice.name), choice.kind, choice.seed, folder);
        if (const auto error = effect.getLoadError(); error.isNotEmpty())
            log ("Could not write the built-in impulse " + juce::String (choice.name) + ": " + error);
        juce::PluginDescription description;
        effect.fillInPluginDescription (description);
        (isCabinet ? cabinets : reverbs).add (description);
    }

    cabinets.writeTo (pluginLists[cabinetPlugins]);
    reverbs.writeTo (pluginLists[reverbPlugins]);
}

// Starts from empty lists, then adds the built-ins, the plug-ins chosen in the settings and the
// impulse folders, in that order. The script folder is not scanned here; rescanMidiMachines does
// that.
void KorvaneInterface::rebuildKnownPlugins()
{
    JUCE_ASSERT_MESSAGE_THREAD

    for (auto& list : pluginLists)
        list.clear();

    addBuiltInPlugins();

    juce::Array<juce::PluginDescription> selected;
    juce::String refusal;
    // A null result without a refusal text is passed over silently, and the lists then hold only
    // built-ins and impulses.
    if (const auto xml = StructuredText::parseXml (getSettings()->getValue (SettingsKeys::selectedPlugins), refusal))
        selected = readAlphabeticalPluginList (*xml);
    else if (refusal.isNotEmpty())
        log ("The list of shown plug-ins is not read: " + refusal);

    // Each list is filled once: one fill per description made start-up quadratic in the shown plug-ins.
    std::vector<OrderedPlugins> lists;
    // Made after the built-ins were added, so they are carried along. The position in this vector
    // equals the plug-in kind, which the two loops below depend on.
    for (const auto& list : pluginLists)
        lists.emplace_back (list);

    for (const auto& description : selected)
    {
        const auto& category = description.category;
        // The category is tested before the instrument flag, so a description with category
        // "Reverb" goes to the reverbs whatever its flag says. Whatever matches nothing here is an
        // effect.
        const auto kind = category == "MidiMachine"  ? midiMachinePlugins
                          : category == "Cabinet"    ? cabinetPlugins
                          : category == "Reverb"     ? reverbPlugins
                          : description.isInstrument ? instrumentPlugins
                                                     : effectPlugins;
        lists[(size_t) kind].add (description);
    }

    // The folder scans below build on these lists, so the lists must be written first.
    for (size_t kind = 0; kind < lists.size(); ++kind)
        lists[kind].writeTo (pluginLists[kind]);

    scanCabinets (pluginLists[cabinetPlugins]);
    scanReverbs (pluginLists[reverbPlugins]);
    updateKnownPluginLocations();
}

void KorvaneInterface::scanMidiMachines (juce::KnownPluginList& list)
{
    OrderedPlugins machines (list);
    const auto folder = getUserDirectory ("MidiMachine");

    // Looks only at .lua files directly in the folder, not in its subfolders, and does not follow
    // links.
    for (const auto& entry :
         juce::RangedDirectoryIterator (folder, false, "*.lua", juce::File::findFiles, juce::File::FollowSymlinks::no))
        machines.add (describe<MidiMachinePluginInstance> (entry.getFile()));

    machines.writeTo (list);
}

void KorvaneInterface::rescanMidiMachines()
{
    // Cleared first, so that scripts deleted from the folder disappear from the list.
    pluginLists[midiMachinePlugins].clear();
    scanMidiMachines (pluginLists[midiMachinePlugins]);
}

void KorvaneInterface::scanCabinets (juce::KnownPluginList& list)
{
    scanImpulseFolder (list, SettingsKeys::cabinets, BuiltInImpulse::cabinetKind, "Loading Cabinets from: ");
}

void KorvaneInterface::scanReverbs (juce::KnownPluginList& list)
{
    scanImpulseFolder (list, SettingsKeys::reverbs, BuiltInImpulse::reverbKind, "Loading Reverbs from: ");
}

void KorvaneInterface::scanImpulseFolder (juce::KnownPluginList& list, const char* settingKey, int kind,
                                          const char* logText)
{
    const auto path = getSettings()->getValue (settingKey, {});

    // An unset, relative or missing folder leaves the list as it is. The absolute-path test must
    // come first, because juce::File expects an absolute path.
    if (! juce::File::isAbsolutePath (path) || ! juce::File (path).isDirectory())
        return;

    const juce::File folder (path);
    log (logText + folder.getFullPathName());

    // Links are followed only where they make no cycle, and the walk is bounded, so that a folder such
    // as "/" cannot hold up start-up.
    OrderedPlugins impulses (list);
    int found = 0, visited = 0;

    for (const auto& entry :
         juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFiles, juce::File::FollowSymlinks::noCycles))
    {
        // Two separate bounds: visited counts files of every type, found only the WAV files added.
        // A huge folder without a single WAV file therefore still ends the walk. Impulses found
        // before the break are kept.
        if (++visited > maxImpulseScanEntries || found >= maxImpulseFiles)
            break;

        const auto file = entry.getFile();

        // The comparison ignores case, so "Room.WAV" is taken too.
        if (! file.hasFileExtension ("wav"))
            continue;

        impulses.add (describe<ConvolverEffect> (kind, file));
        ++found;
    }

    impulses.writeTo (list);
}

// Only stores the path. The cabinet list changes when the folder is next scanned.
void KorvaneInterface::setCabinetFolder (const juce::String& path)
{
    getSettings()->setValue (SettingsKeys::cabinets, path);
}

void KorvaneInterface::setReverbFolder (const juce::String& path)
{
    getSettings()->setValue (SettingsKeys::reverbs, path);
}

// Hands the engine the plug-ins of all lists together with the impulse folders. It reads the
// finished lists, so rebuildKnownPlugins calls it last. Without an engine there is nothing to
// tell.
void KorvaneInterface::updateKnownPluginLocations()
{
    if (engineOwner == nullptr)
        return;

    auto& locations = engineOwner->getKnownPluginLocations();
    juce::Array<juce::PluginDescription> hosted;

    for (const auto& list : pluginLists)
        for (const auto& description : list.getTypes())
            hosted.add (description);

    locations.setKnownPlugins (hosted);

    // An unset or relative path gives an empty array, which is still passed on below.
    const auto folderOf = [this] (const char* key)
    {
        const auto path = getSettings()->getValue (key, {});
        return juce::File::isAbsolutePath (path) ? juce::Array<juce::File>{juce::File (path)}
                                                 : juce::Array<juce::File>();
    };
    locations.setImpulseFolders ("Cabinet", folderOf (SettingsKeys::cabinets));
    locations.setImpulseFolders ("Reverb", folderOf (SettingsKeys::reverbs));
}

//==============================================================================
juce::StringArray KorvaneInterface::writeMidiMachineTemplates (const juce::File& folder)
{
    // Collects the scripts that are absent from the folder afterwards. writeLuaTemplate also
    // returns false for a file that already exists, so the second test keeps those out of the
    // result.
    juce::StringArray unwritten;
    for (int i = 0; i < BuiltInScripts::getNumScripts(); ++i)
    {
        const auto& script = BuiltInScripts::getScript (i);
        if (! writeLuaTemplate (folder, script.name, script.text, script.size) &&
            ! folder.getChildFile (juce::String (script.name) + ".lua").exists())
            unwritten.add (script.name);
    }
    return unwritten;
}

bool KorvaneInterface::writeLuaTemplate (const juce::File& folder, const juce::String& name, const char* text,
                                         size_t size)
{
    const auto file = folder.getChildFile (name + ".lua");

    // A script the user edited is never overwritten.
    if (file.exists())
        return false;

    // createDirectory also succeeds when the folder is already there, so this stops only on a real
    // failure.
    if (! file.getParentDirectory().createDirectory())
        return false;

    // The text and its terminating zero, as the program writes every script.
    juce::MemoryBlock bytes (text, size);
    // Copies the one byte that an empty literal consists of, its terminating zero: a text of 100
    // bytes gives a file of 101.
    bytes.append ("", 1);
    return FileSafety::writeAtomically (file, bytes.getData(), bytes.getSize()).wasOk();
}
