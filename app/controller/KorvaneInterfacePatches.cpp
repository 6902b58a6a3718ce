// The controller's patch: loading it into the slots, saving it, program changes and the patch tree's values.
#include "app/controller/KorvaneInterface.h"
#include "app/controller/OrderedPlugins.h"
#include "app/controller/PatchFiles.h"
#include "app/controller/PatchKeys.h"
#include "app/controller/PatchValueLimits.h"

#include "app/controller/PluginNames.h"
#include "app/controller/SettingsKeys.h"
#include "engine/files/UnicodeText.h"
#include "engine/files/UserFolderPlace.h"
#include "engine/player/CadenzorPlayer.h"
#include "engine/plugins/PluginDisplayName.h"
#include "engine/plugins/PluginFormats.h"
#include "engine/plugins/ProcessorFactory.h"
#include "engine/plugins/VSTHostProcessor.h"

namespace
{
constexpr int programChangeDelayTicks = 10;

/** Where each slot's name and state are kept in a patch, and the list it chooses from. */
struct SlotEntry
{
    int slot;
    const char* nameKey;
    const char* stateKey; ///< null: never stored
    bool hasSuffix;
    int pluginKind;
};

constexpr SlotEntry slotEntries[] = {
    {INSTRUMENT, "instrument", "instrument-state", true, KorvaneInterface::instrumentPlugins},
    {EFFECT, "effect", "effect-state", true, KorvaneInterface::effectPlugins},
    {MIDI_MACHINE_1, "midimachine1", "midimachine1-state", false, KorvaneInterface::midiMachinePlugins},
    {MIDI_MACHINE_2, "midimachine2", "midimachine2-state", false, KorvaneInterface::midiMachinePlugins},
    {MIDI_MACHINE_3, "midimachine3", "midimachine3-state", false, KorvaneInterface::midiMachinePlugins},
    {CABINET, "cabinet", nullptr, false, KorvaneInterface::cabinetPlugins},
    {REVERB, "reverb", "reverb-state", false, KorvaneInterface::reverbPlugins},
};

juce::String slotKey (const SlotEntry& entry, const juce::String& key)
{
    return key + (entry.hasSuffix ? PatchKeys::slotSuffix : "");
}

/** Beside a slot's name: the format and file or identifier of the plug-in, which tell apart two entries
    of one name ("Amp" as LV2 and as LADSPA). Older patches have neither and load by the name alone. */
juce::String formatKey (const SlotEntry& entry)
{
    return slotKey (entry, juce::String (entry.nameKey) + PatchKeys::formatSuffix);
}

juce::String fileKey (const SlotEntry& entry)
{
    return slotKey (entry, juce::String (entry.nameKey) + PatchKeys::fileSuffix);
}

/** The entry named displayName that matches the saved format and file best: both, then the format, then
    the first of the name. */
const juce::PluginDescription* findSaved (const OrderedPlugins& list, const juce::String& displayName,
                                          const juce::String& formatName, const juce::String& fileOrIdentifier)
{
    const juce::PluginDescription* best = nullptr;
    int bestScore = -1;

    for (const auto& description : list)
    {
        if (pluginDisplayName (description) != displayName)
            continue;
        const bool sameFormat = formatName.isNotEmpty() && description.pluginFormatName == formatName;
        const int score = sameFormat ? (description.fileOrIdentifier == fileOrIdentifier ? 2 : 1) : 0;
        if (score > bestScore)
        {
            best = &description;
            bestScore = score;
            if (score == 2)
                break;
        }
    }

    return best;
}

} // namespace

//==============================================================================
bool KorvaneInterface::loadPatch (const juce::String& name)
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto* player = getPlayer();

    if (player != nullptr)
        player->unloadPlugins();
    // Emptied here, not by the user: until a slot is filled again, the tree's entry still stands for it.
    slotsKeptFromPatch.fill (true);

    log ("Loading Patch: " + name);

    juce::String error;
    const auto xml = patchFiles->read (name, &error);

    if (xml == nullptr)
    {
        // A broken file is the user's work: say why it was not loaded (a missing one is no news).
        if (error.isNotEmpty())
            log ("Patch " + name.quoted() + " could not be read: " + error);
        return false;
    }

    patch = juce::ValueTree::fromXml (*xml);

    if (const auto limited = PatchValueLimits::apply (patch); limited.isNotEmpty())
        log ("Patch " + name.quoted() + " has values out of range, limited: " + limited);
    currentPatchName = name;
    getSettings()->setValue (SettingsKeys::patch, name);

    juce::StringArray notLoaded;

    if (player != nullptr)
    {
        for (const auto& entry : slotEntries)
        {
            const auto displayName = getPatchValue (slotKey (entry, entry.nameKey));
            const auto state =
                entry.stateKey != nullptr ? getPatchValue (slotKey (entry, entry.stateKey)) : juce::String();
            auto& slot = player->getPluginManager (entry.slot);
            const auto error =
                loadPluginIntoSlot (*engineOwner, slot, getPluginList (entry.pluginKind), displayName, state,
                                    getPatchValue (formatKey (entry)), getPatchValue (fileKey (entry)));

            // A slot that does not load leaves the rest of the patch working, but the user should know why
            // (a plug-in that came in without its saved state has its reason in the log).
            if (error.isNotEmpty())
            {
                log ("Error loading " + displayName + ": " + error);
                if (! slot.hasProcessor())
                    notLoaded.add (displayName.quoted() + ": " + error);
            }

            // What the patch names for a slot that stayed empty is the user's: a plug-in missing now (not
            // installed, its files moved, failing today) must not leave the patch at the next save.
            slotsKeptFromPatch[(size_t) entry.slot] = displayName.isNotEmpty() && ! slot.hasProcessor();
        }
    }

    if (! notLoaded.isEmpty())
        showMessage ("Error", "Patch " + name.quoted() + " could not load " + notLoaded.joinIntoString ("; ") +
                                  ". The patch keeps " + (notLoaded.size() == 1 ? "it" : "them") +
                                  " when it is saved.");

    readMidiLearnMap();
    applyPatchParameters();
    forEachObserver ([] (KorvaneInterfaceObserver& o) { o.patchLoaded(); });
    return true;
}

juce::String KorvaneInterface::loadPluginIntoSlot (CadenzorEngine& engine, PluginManager& slot,
                                                   const OrderedPlugins& list, const juce::String& displayName,
                                                   const juce::String& stateText, const juce::String& formatName,
                                                   const juce::String& savedFileOrIdentifier)
{
    if (displayName.isEmpty())
        return loadPluginIntoSlot (engine, slot, nullptr, stateText);

    // A patch written while the user folder lay elsewhere names its scripts and impulses there.
    const auto* child = PluginFormats::folderOf (formatName);
    const auto fileOrIdentifier = child != nullptr
                                      ? UserFolderPlace::relocate (savedFileOrIdentifier, getUserDirectory (*child))
                                      : savedFileOrIdentifier;

    if (const auto* description = findSaved (list, displayName, formatName, fileOrIdentifier))
        return loadPluginIntoSlot (engine, slot, description, stateText);

    // A patch saved before the lists mended LADSPA and LV2 names holds the name as the host misread it.
    if (const auto mended = decodeUtf8ReadAsBytes (displayName); mended != displayName)
        if (const auto* description = findSaved (list, mended, formatName, fileOrIdentifier))
            return loadPluginIntoSlot (engine, slot, description, stateText);

    return displayName + " is in none of the plug-in lists";
}

juce::String KorvaneInterface::loadPluginIntoSlot (CadenzorEngine& engine, PluginManager& slot,
                                                   const juce::PluginDescription* description,
                                                   const juce::String& stateText)
{
    auto* player = getPlayer();

    // The user's own choice for the slot (or the patch's, being loaded) replaces what a patch kept for it.
    if (player != nullptr)
        for (int i = 0; i < numPluginSlots; ++i)
            if (&player->getPluginManager (i) == &slot)
                slotsKeptFromPatch[(size_t) i] = false;

    if (description == nullptr)
    {
        clearPluginSlot (slot);
        return {};
    }

    const int bendRange = player != nullptr ? player->getPitchBendRange() : 0;
    // A copy, so that nothing the load sets off can change the entry under it.
    return ::loadPluginIntoSlot (slot, engine, juce::PluginDescription (*description), stateText, bendRange);
}

bool KorvaneInterface::isSlotKeptFromPatch (int slot) const
{
    return juce::isPositiveAndBelow (slot, numPluginSlots) && slotsKeptFromPatch[(size_t) slot];
}

bool KorvaneInterface::savePatch()
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (currentPatchName.isEmpty())
        return false;

    // The built-in patch has no file: one written under its name would never load.
    if (const auto why = PatchFiles::checkName (currentPatchName); why.isNotEmpty())
    {
        log ("Cannot save patch " + UnicodeText::clean (currentPatchName).quoted() + ": " + why);
        return false;
    }

    getSettings()->setValue (SettingsKeys::patch, currentPatchName);
    storeSlotsInPatch();

    const auto result = patchFiles->write (currentPatchName, patch);

    if (result.failed())
    {
        log ("Cannot save patch " + currentPatchName.quoted() + ": " + result.getErrorMessage());
        return false;
    }

    return true;
}

juce::String KorvaneInterface::getListedSlotName (int slot)
{
    const auto processor = getSlotProcessor (slot);
    if (processor == nullptr)
        return {};

    const auto description = processor->getPluginDescription();
    for (const auto& entry : slotEntries)
    {
        if (entry.slot != slot)
            continue;
        const auto& list = getPluginList (entry.pluginKind);
        const int index = list.indexOf (description);
        if (index >= 0 && pluginDisplayName (list.getType (index)) == processor->getDisplayName())
            return listedPluginNames (list.getTypes())[index];
    }
    return processor->getDisplayName();
}

void KorvaneInterface::storeSlotsInPatch()
{
    if (auto* player = getPlayer())
    {
        for (const auto& entry : slotEntries)
        {
            auto processor = player->getPluginManager (entry.slot).getProcessor();
            if (processor == nullptr && slotsKeptFromPatch[(size_t) entry.slot])
                continue; // the patch's own entry, name, file and state, stays as it was read

            juce::String displayName, state, formatName, fileOrIdentifier;

            if (processor != nullptr)
            {
                const auto description = processor->getPluginDescription();
                displayName = pluginDisplayName (description);
                formatName = description.pluginFormatName;
                fileOrIdentifier = description.fileOrIdentifier;
                juce::MemoryBlock block;
                processor->getState (block);
                if (block.getSize() > 0)
                    state = block.toBase64Encoding();
            }

            setPatchValue (slotKey (entry, entry.nameKey), displayName);
            setPatchValue (formatKey (entry), formatName);
            setPatchValue (fileKey (entry), fileOrIdentifier);

            if (entry.stateKey != nullptr)
                setPatchValue (slotKey (entry, entry.stateKey), state);
        }
    }
}

bool KorvaneInterface::deletePatch (const juce::String& name)
{
    if (! patchFiles->exists (name))
        return false;

    // Deleted before another patch loads, so that a file that cannot go (a read-only folder) leaves the
    // current patch as it was.
    const bool current = patchFiles->getFile (name) == patchFiles->getFile (currentPatchName);
    if (const auto result = patchFiles->remove (name); result.failed())
    {
        log ("Cannot delete patch " + UnicodeText::clean (name).quoted() + ": " + result.getErrorMessage());
        return false;
    }

    // The user's "Default" takes the deleted patch's place; without one the built-in patch does, so the
    // slots never end up empty behind the user's back.
    if (current)
        loadPatch (patchFiles->exists (PatchFiles::defaultName) ? PatchFiles::defaultName : PatchFiles::testPianoName);

    return true;
}

void KorvaneInterface::programChange (int, int program)
{
    if (! programChangesEnabled)
        return;

    log ("Program Change " + juce::String (program));
    auto name = findPatchForProgram (program);

    if (name.isEmpty())
    {
        const auto names = getPatchNames();
        name = names[program % names.size()];
    }

    pendingPatchName = name;
    pendingCountdown = programChangeDelayTicks;
    forEachObserver ([&] (KorvaneInterfaceObserver& o) { o.patchChangePending (pendingPatchName); });
}

void KorvaneInterface::tickPendingPatch()
{
    if (pendingCountdown <= 0 || --pendingCountdown > 0)
        return;

    if (pendingPatchName == currentPatchName)
        pendingPatchName.clear();

    if (pendingPatchName.isNotEmpty() && ! loadPatch (pendingPatchName))
        log ("Error loading project: " + pendingPatchName);

    pendingPatchName.clear();
}

//==============================================================================
juce::String KorvaneInterface::getPatchValue (const juce::String& key, const juce::String& defaultValue) const
{
    const auto child = patch.getChildWithName (key);
    return child.isValid() && child.hasProperty (PatchKeys::value) ? child.getProperty (PatchKeys::value).toString()
                                                                   : defaultValue;
}

void KorvaneInterface::setPatchVar (const juce::String& key, const juce::var& value)
{
    patch.getOrCreateChildWithName (key, nullptr).setProperty (PatchKeys::value, value, nullptr);
}

void KorvaneInterface::setPatchValue (const juce::String& key, const juce::String& value)
{
    // What pages and plug-ins hand in is saved in the patch file, whose reader takes valid Unicode only.
    setPatchVar (UnicodeText::clean (key), UnicodeText::clean (value));
}

juce::String KorvaneInterface::getPatchSlotValue (const juce::String& key, const juce::String& defaultValue) const
{
    return getPatchValue (key + PatchKeys::slotSuffix, defaultValue);
}

void KorvaneInterface::setPatchSlotValue (const juce::String& key, const juce::String& value)
{
    setPatchValue (key + PatchKeys::slotSuffix, value);
}

int KorvaneInterface::getPatchInt (const juce::String& key, int defaultValue) const
{
    const auto child = patch.getChildWithName (key);
    return child.isValid() && child.hasProperty (PatchKeys::value) ? (int) child.getProperty (PatchKeys::value)
                                                                   : defaultValue;
}

double KorvaneInterface::getPatchFloat (const juce::String& key, double defaultValue) const
{
    const auto child = patch.getChildWithName (key);
    return child.isValid() && child.hasProperty (PatchKeys::value) ? (double) child.getProperty (PatchKeys::value)
                                                                   : defaultValue;
}

void KorvaneInterface::setPatchInt (const juce::String& key, int value)
{
    setPatchVar (key, value);
}

void KorvaneInterface::setPatchFloat (const juce::String& key, double value)
{
    setPatchVar (key, value);
}
