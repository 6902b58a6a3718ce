/*
 * Fills one plug-in list per kind from the built-in processors, the stored list of shown plug-ins,
 * the impulse folders and the script folder. rebuild gets the shown list from readStoredList and
 * passes it to rebuildFrom, which clears every list, adds the built-ins, files the shown entries
 * by kind, scans the impulse folders and then tells the callback and the listeners. The folder's
 * scripts come in through rescanMidiMachines, which has to run after a rebuild because that clears
 * their list too. readStoredList and storeList share caches that are matched by the setting's
 * text.
 */
#include "app/controller/KnownPluginLists.h"
#include "engine/plugins/PluginFormats.h"
#include "engine/plugins/VSTHostProcessor.h"

#include "app/controller/BuiltInScripts.h"
#include "app/controller/CheckedFolder.h"
#include "app/controller/PluginListOrder.h"
#include "app/controller/SettingsKeys.h"
#include "app/controller/UserFolder.h"
#include "engine/files/FileSafety.h"
#include "engine/files/StructuredText.h"
#include "engine/files/UserFolderPlace.h"
#include "engine/plugins/effects/BuiltInEffects.h"
#include "engine/plugins/effects/BuiltInImpulse.h"
#include "engine/plugins/instruments/DX10Synth.h"
#include "engine/plugins/instruments/EPianoSynth.h"
#include "engine/plugins/instruments/JX10Synth.h"
#include "engine/plugins/instruments/PianoSynth.h"
#include "engine/plugins/scripting/MidiMachinePluginInstance.h"

namespace
{
// Builds a temporary Processor from args just to ask it for its description, so every call costs a
// full construction and destruction of that processor.
template <typename Processor, typename... Args>
juce::PluginDescription describe (Args&&... args)
{
    juce::PluginDescription description;
    Processor (std::forward<Args> (args)...).fillInPluginDescription (description);
    return description;
}
} // namespace

KnownPluginLists::KnownPluginLists (UserFolder& userFolder, std::function<void()> slotListsRebuilt)
    : user (userFolder)
    , onSlotListsRebuilt (std::move (slotListsRebuilt))
{
}

void KnownPluginLists::addListener (Listener* listener)
{
    listeners.addIfNotAlreadyThere (listener);
}

void KnownPluginLists::removeListener (Listener* listener)
{
    listeners.remove (listener);
}

void KnownPluginLists::tellSlotListeners()
{
    listeners.call ([] (Listener& l) { l.slotListsChanged(); });
}

OrderedPlugins& KnownPluginLists::getList (int kind)
{
    return lists[kind >= 0 && kind < numPluginKinds ? kind : instrumentPlugins];
}

juce::Array<juce::PluginDescription> KnownPluginLists::getAllDescriptions() const
{
    juce::Array<juce::PluginDescription> all;

    for (const auto& list : lists)
        all.addArray (list.getTypes());

    return all;
}

// Runs on lists that rebuildFrom has just cleared, and before the shown plug-ins and the impulse
// scans, so the built-ins come first in their lists.
void KnownPluginLists::addBuiltInPlugins()
{
    auto& instruments = lists[instrumentPlugins];
    instruments.add (describe<EPianoSynth>());
    instruments.add (describe<PianoSynth>());
    instruments.add (describe<JX10Synth>());
    instruments.add (describe<DX10Synth>());

    lists[effectPlugins].add (describe<DirectEffect>());

    for (const auto& choice : BuiltInEffects::getImpulseChoices())
    {
        const bool isCabinet = choice.kind == BuiltInImpulse::cabinetKind;
        const auto folder = user.getChild (isCabinet ? UserFolderChildren::cabinets : UserFolderChildren::reverbs);
        // Kept as a variable rather than passed through describe, because both the load error and
        // the description are read from it. An impulse with an error is logged and still listed.
        const ConvolverEffect effect (juce::String (choice.name), choice.kind, choice.seed, folder);
        if (const auto error = effect.getLoadError(); error.isNotEmpty())
            user.log ("Could not write the built-in impulse " + juce::String (choice.name) + ": " + error);
        juce::PluginDescription description;
        effect.fillInPluginDescription (description);
        lists[isCabinet ? cabinetPlugins : reverbPlugins].add (description);
    }
}

// A null list with an empty refusal means there was nothing to read, which is not logged. In
// either failing case selected stays empty and the rebuild goes on, so the slots still get the
// built-ins and the impulse folders.
void KnownPluginLists::rebuild()
{
    JUCE_ASSERT_MESSAGE_THREAD

    juce::Array<juce::PluginDescription> selected;
    juce::String refusal;
    if (const auto* shown = readStoredList (SettingsKeys::selectedPlugins, storedShown, refusal))
        selected = alphabeticalPluginList (*shown);
    else if (refusal.isNotEmpty())
        user.log ("The list of shown plug-ins is not read: " + refusal);

    rebuildFrom (selected);
}

// The result points into cache, so it holds good until the next read or store with the same cache.
// When the setting's text equals the cached text, the types are returned without parsing and
// refusal is left as it was.
const juce::Array<juce::PluginDescription>* KnownPluginLists::readStoredList (const char* key, StoredList& cache,
                                                                              juce::String& refusal)
{
    const auto text = user.getSettings()->getValue (key);
    if (cache.read && text == cache.text)
        return &cache.types;

    // Cleared before parsing and set again at the very end, so a text that fails to parse leaves
    // no old types that a later call could take for current ones.
    cache.read = false;
    // A value already parsed is used first. When there is none the text is parsed here, and this
    // parse is what can fill refusal.
    auto xml = user.takeParsedValue (key, text);
    if (xml == nullptr)
        xml = StructuredText::parseXml (text, refusal);
    if (xml == nullptr)
        return nullptr;
    cache.text = text;
    cache.types = readStoredPluginList (*xml);
    // Scripts and impulses of the user folder are known by their place in it: a list written while the
    // folder lay in another home still names the user's own files.
    for (auto& description : cache.types)
        if (const auto* child = PluginFormats::folderOf (description.pluginFormatName))
            description.fileOrIdentifier =
                UserFolderPlace::relocate (description.fileOrIdentifier, user.getChild (*child));
    cache.read = true;
    return &cache.types;
}

void KnownPluginLists::storeList (const char* key, StoredList& cache, const juce::Array<juce::PluginDescription>& types)
{
    auto& settings = *user.getSettings();
    // The text is read back from the settings because readStoredList compares its cache with what
    // getValue returns. A cached text that differed from it would make the next read parse the
    // whole list again.
    settings.setValue (key, storeAsKnownPlugins (types).get());
    // What a read of the setting gives: the stored form keeps every field a description has.
    cache.text = settings.getValue (key);
    cache.types = types;
    cache.read = true;
}

// Every list is emptied first, the MIDI Machines' included, so nothing from an earlier build
// survives. The callback and the listeners come last and therefore find the lists complete.
void KnownPluginLists::rebuildFrom (const juce::Array<juce::PluginDescription>& selected)
{
    for (auto& list : lists)
        list.clear();

    addBuiltInPlugins();

    for (const auto& description : selected)
    {
        // The category is tested before the instrument flag: a description in the cabinet category
        // goes to the cabinets even if isInstrument is set. What matches none of the three
        // categories is an instrument or, failing that, an effect. In a loadable format, an effect
        // with 0 inputs and 2 outputs is then left out, while an instrument with the same channels
        // is kept.
        const auto& category = description.category;
        const auto kind = category == PluginFormats::midiMachine.name ? midiMachinePlugins
                          : category == PluginFormats::cabinet.name   ? cabinetPlugins
                          : category == PluginFormats::reverb.name    ? reverbPlugins
                          : description.isInstrument                  ? instrumentPlugins
                                                                      : effectPlugins;
        // The amp/effect slot sits in the guitar's audio path: a plug-in without an audio input and
        // output (MIDI in, MIDI out) would do nothing there, so it is offered in the plug-in browser only.
        // A format this system cannot load says so when chosen, whatever its description holds.
        if (kind == effectPlugins && VSTHostProcessor::getUnavailableFormatText (description).isEmpty() &&
            (description.numInputChannels <= 0 || description.numOutputChannels <= 0))
            continue;
        lists[kind].add (description);
    }

    scanCabinets (lists[cabinetPlugins]);
    scanReverbs (lists[reverbPlugins]);

    if (onSlotListsRebuilt)
        onSlotListsRebuilt();
    tellSlotListeners();
}

// Adds to list without clearing it and tells nobody; rescanMidiMachines does both around this
// call. Scripts in sub-folders are not added, although the folder's kind may have them.
void KnownPluginLists::scanMidiMachines (OrderedPlugins& list)
{
    const CheckedFolder scripts (UserFolderChildren::midiMachine,
                                 [this] { return user.getChild (UserFolderChildren::midiMachine); });

    for (const auto& file : scripts.listFiles (CheckedFolder::Depth::directlyInside))
        list.add (describe<MidiMachinePluginInstance> (file));
}

// Tells the listeners but does not call onSlotListsRebuilt, which belongs to rebuildFrom.
void KnownPluginLists::rescanMidiMachines()
{
    lists[midiMachinePlugins].clear();
    scanMidiMachines (lists[midiMachinePlugins]);
    tellSlotListeners();
}

void KnownPluginLists::scanCabinets (OrderedPlugins& list)
{
    scanImpulseFolder (list, SettingsKeys::cabinets, BuiltInImpulse::cabinetKind, "Loading Cabinets from: ");
}

void KnownPluginLists::scanReverbs (OrderedPlugins& list)
{
    scanImpulseFolder (list, SettingsKeys::reverbs, BuiltInImpulse::reverbKind, "Loading Reverbs from: ");
}

// An unset, relative or vanished folder adds nothing and logs nothing. The path is tested as text
// first, since juce::File expects an absolute path.
void KnownPluginLists::scanImpulseFolder (OrderedPlugins& list, const char* settingKey, int kind, const char* logText)
{
    const auto path = user.getSettings()->getValue (settingKey, {});

    if (! juce::File::isAbsolutePath (path) || ! juce::File (path).isDirectory())
        return;

    const juce::File folder (path);
    user.log (logText + folder.getFullPathName());

    // Links are followed only where they make no cycle, and the walk is bounded, so that a folder such
    // as "/" cannot hold up start-up.
    int found = 0, visited = 0;

    for (const auto& entry :
         juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFiles, juce::File::FollowSymlinks::noCycles))
    {
        // Every file counts as visited, whether it is a wav or not, while found counts those
        // added. With 100 impulses found, the next file ends the walk whatever it is; in a folder
        // without wav files the walk ends after 20000.
        if (++visited > maxImpulseScanEntries || found >= maxImpulseFiles)
            break;

        const auto file = entry.getFile();

        if (! file.hasFileExtension ("wav"))
            continue;

        list.add (describe<ConvolverEffect> (kind, file));
        ++found;
    }
}

// Stores the path unchecked and leaves the lists alone: the cabinets change at the next rebuild or
// scan, which checks the path. setReverbFolder works the same way.
void KnownPluginLists::setCabinetFolder (const juce::String& path)
{
    user.getSettings()->setValue (SettingsKeys::cabinets, path);
}

void KnownPluginLists::setReverbFolder (const juce::String& path)
{
    user.getSettings()->setValue (SettingsKeys::reverbs, path);
}

// A category other than the cabinets' gives the reverb folder. Unlike the scan, this does not ask
// whether the folder exists, so the result may name one that is gone.
juce::Array<juce::File> KnownPluginLists::getImpulseFolders (const juce::String& category)
{
    const auto path = user.getSettings()->getValue (
        category == PluginFormats::cabinet.name ? SettingsKeys::cabinets : SettingsKeys::reverbs, {});
    return juce::File::isAbsolutePath (path) ? juce::Array<juce::File>{juce::File (path)} : juce::Array<juce::File>();
}

//==============================================================================
juce::StringArray KnownPluginLists::writeMidiMachineTemplates (const juce::File& folder)
{
    juce::StringArray unwritten;
    for (int i = 0; i < BuiltInScripts::getNumScripts(); ++i)
    {
        const auto& script = BuiltInScripts::getScript (i);
        // writeLuaTemplate returns false both for a script that is already there and for a failed
        // write. Looking for the file afterwards tells them apart, so a script the user already
        // has is not reported as unwritten.
        if (! writeLuaTemplate (folder, script.name, script.text, script.size) &&
            ! folder.getChildFile (juce::String (script.name) + ".lua").exists())
            unwritten.add (script.name);
    }
    return unwritten;
}

bool KnownPluginLists::writeLuaTemplate (const juce::File& folder, const juce::String& name, const char* text,
                                         size_t size)
{
    const auto file = folder.getChildFile (name + ".lua");

    // A script the user edited is never overwritten.
    if (file.exists())
        return false;

    // A name such as "Helpers/Chords" puts the file in a sub-folder, which has to exist before the
    // write.
    if (! file.getParentDirectory().createDirectory())
        return false;

    // The text and its terminating zero, as the program writes every script.
    juce::MemoryBlock bytes (text, size);
    // size leaves out the terminating zero, so a script of 100 bytes becomes a file of 101.
    bytes.append ("", 1);
    return FileSafety::writeAtomically (file, bytes.getData(), bytes.getSize()).wasOk();
}
