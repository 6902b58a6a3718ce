// The controller's patch files: loading, saving, the patch list and program changes.
#include "app/KorvaneInterface.h"

#include "app/PatchValueLimits.h"
#include "app/SettingsKeys.h"
#include "engine/files/FileSafety.h"
#include "engine/files/StructuredText.h"
#include "engine/player/CadenzorPlayer.h"
#include "engine/plugins/PluginDisplayName.h"
#include "engine/plugins/ProcessorFactory.h"
#include "engine/plugins/VSTHostProcessor.h"

namespace
{
// loadPatch compares against this name before it looks in the patch folder, so this patch always
// comes from the text below and never from a file.
const juce::String testPianoName = "Test Piano";
const juce::String patchExtension = ".opatch";
// Counted in calls of tickPendingPatch, not in milliseconds.
constexpr int programChangeDelayTicks = 10;
// Part of the stored key for the instrument and effect slots. With another suffix, the values in
// existing patch files would no longer be found.
constexpr const char* slotSuffix = "-32";

// The built-in patch: a piano with a softer tone weighting, everything else at its defaults.
constexpr const char* testPianoText = R"(<?xml version="1.0" encoding="UTF-8"?>
<patch>
  <instrument-32 value="mda Piano"/>
  <instrument-64 value="mda Piano"/>
  <velocity-tone value="0.75"/>
</patch>
)";

/** Where each slot's name and state are kept in a patch, and the list it chooses from. */
struct SlotEntry
{
    int slot;
    const char* nameKey;
    const char* stateKey; ///< null: never stored
    bool hasSuffix;
    // Passed to getPluginList to choose the list in which the stored name is looked up.
    int pluginKind;
};

// Both loadPatch and savePatch walk this table, so a slot added here is loaded and saved alike.
// Row order is also the order in which the slots are loaded.
constexpr SlotEntry slotEntries[] = {
    {INSTRUMENT, "instrument", "instrument-state", true, KorvaneInterface::instrumentPlugins},
    {EFFECT, "effect", "effect-state", true, KorvaneInterface::effectPlugins},
    {MIDI_MACHINE_1, "midimachine1", "midimachine1-state", false, KorvaneInterface::midiMachinePlugins},
    {MIDI_MACHINE_2, "midimachine2", "midimachine2-state", false, KorvaneInterface::midiMachinePlugins},
    {MIDI_MACHINE_3, "midimachine3", "midimachine3-state", false, KorvaneInterface::midiMachinePlugins},
    {CABINET, "cabinet", nullptr, false, KorvaneInterface::cabinetPlugins},
    {REVERB, "reverb", "reverb-state", false, KorvaneInterface::reverbPlugins},
};

// The suffix goes after the whole key: "instrument-state" becomes "instrument-state-32", while
// "reverb-state" stays as it is.
juce::String slotKey (const SlotEntry& entry, const char* key)
{
    return juce::String (key) + (entry.hasSuffix ? slotSuffix : "");
}

/** The patch files directly in the folder, hidden ones left out, in the file system's order. */
juce::Array<juce::File> listPatchFiles (const juce::File& folder)
{
    juce::Array<juce::File> files;

    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*" + patchExtension, juce::File::findFiles,
                                                            juce::File::FollowSymlinks::no))
        if (! entry.isHidden() && ! entry.getFile().getFileName().startsWithChar ('.'))
            files.add (entry.getFile());

    return files;
}

/** A patch tree as the text of its file: UTF-8 XML wrapped at 60 characters. */
juce::String patchFileText (const juce::ValueTree& tree)
{
    juce::XmlElement::TextFormat format;
    format.customEncoding = "UTF-8";
    format.lineWrapLength = 60;
    return tree.createXml()->toString (format);
}

/** True when name starts with program in decimal, after at most two '0's, not followed by a letter or
    digit. */
bool namesProgram (const juce::String& name, int program)
{
    const auto number = juce::String (program);

    // Program 7 is tried as "7", "07" and "007". "007 Lead" matches on the third try. "70 Organ"
    // starts with "7", but the digit after it rules it out.
    for (int zeros = 0; zeros <= 2; ++zeros)
    {
        const auto prefix = juce::String::repeatedString ("0", zeros) + number;

        if (name.startsWith (prefix))
        {
            // When the name ends right after the number, this reads the terminating zero, which is
            // neither letter nor digit, so a patch called just "7" matches.
            const auto next = name[prefix.length()];

            if (! juce::CharacterFunctions::isLetterOrDigit (next))
                return true;
        }
    }

    return false;
}
} // namespace

//==============================================================================
juce::File KorvaneInterface::getPatchFile (const juce::String& name) const
{
    // An empty File means the name was refused. Callers test for it before they touch the disk.
    // The bare name is checked as well as the name with its extension.
    if (! FileSafety::isSafeName (name + patchExtension) || ! FileSafety::isSafeName (name))
        return {};

    const auto folder = getUserDirectory ("Patches");
    const auto file = folder.getChildFile (name + patchExtension);

    // A patch file must stay in the folder even when links lead elsewhere.
    if (FileSafety::resolveInside (folder, file) == juce::File())
        return {};

    return file;
}

// The patch tree, its name and the stored setting are replaced only once the XML has been read and
// its root tag accepted, so a false result leaves those three as they were. The slots are unloaded
// before that point. Afterwards the order matters: limit the values, fill the slots, apply the
// parameters, then tell the observers.
bool KorvaneInterface::loadPatch (const juce::String& name)
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto* player = getPlayer();

    if (player != nullptr)
        player->unloadPlugins();

    log ("Loading Patch: " + name);

    std::unique_ptr<juce::XmlElement> xml;

    if (name == testPianoName)
    {
        xml = juce::parseXML (testPianoText);
    }
    else
    {
        const auto file = getPatchFile (name);

        if (file == juce::File() || ! file.exists())
            return false;

        juce::String error;
        xml = StructuredText::readXml (getUserDirectory ("Patches"), file, StructuredText::Kind::patch, error);

        if (xml == nullptr)
        {
            log ("Cannot load patch " + name.quoted() + ": " + error);
            return false;
        }
    }

    // Applies to the built-in text and to files alike: well-formed XML with another root tag is
    // not a patch.
    if (xml == nullptr || ! xml->hasTagName ("patch"))
        return false;

    patch = juce::ValueTree::fromXml (*xml);

    // The limits change the tree in place, and they come before anything below reads from it, so
    // the getters see only the limited values.
    if (const auto limited = PatchValueLimits::apply (patch); limited.isNotEmpty())
        log ("Patch " + name.quoted() + " has values out of range, limited: " + limited);
    currentPatchName = name;
    getSettings()->setValue (SettingsKeys::patch, name);

    if (player != nullptr)
    {
        // The tree is already in place here, because getPatchValue reads each slot's name and
        // state from it. An empty name clears the slot instead of loading one.
        for (const auto& entry : slotEntries)
        {
            const auto displayName = getPatchValue (slotKey (entry, entry.nameKey));
            const auto state =
                entry.stateKey != nullptr ? getPatchValue (slotKey (entry, entry.stateKey)) : juce::String();
            const auto error = loadPluginIntoSlot (*engineOwner, player->getPluginManager (entry.slot),
                                                   getPluginList (entry.pluginKind), displayName, state);

            // A slot that does not load leaves the rest of the patch working, but the user should know why.
            if (error.isNotEmpty())
                log ("Error loading " + displayName + ": " + error);
        }
    }

    readMidiLearnMap();
    applyPatchParameters();
    // Observers are called last, when the tree, the name, the slots and the parameters all belong
    // to the new patch.
    forEachObserver ([] (KorvaneInterfaceObserver& o) { o.patchLoaded(); });
    return true;
}

// Returns an empty string on success and the error text otherwise, which loadPatch logs. The
// plug-in is found by its display name alone, so when two entries in the list share one, the first
// is loaded.
juce::String KorvaneInterface::loadPluginIntoSlot (CadenzorEngine& engine, PluginManager& slot,
                                                   const juce::KnownPluginList& list, const juce::String& displayName,
                                                   const juce::String& stateText)
{
    if (displayName.isEmpty())
    {
        clearPluginSlot (slot);
        return {};
    }

    for (const auto& description : list.getTypes())
    {
        if (pluginDisplayName (description) == displayName)
        {
            auto* player = getPlayer();
            const int bendRange = player != nullptr ? player->getPitchBendRange() : 0;
            // The leading colons select the free function. Without them the name would find this
            // member, which hides it and takes other arguments.
            return ::loadPluginIntoSlot (slot, engine, description, stateText, bendRange);
        }
    }

    return displayName + " is in none of the plug-in lists";
}

// Collects the name and state of each slot's plug-in into the patch tree and then writes the whole
// tree. Numeric settings are not gathered here: they are saved as they stand in the tree. Without
// a player the slot entries, too, keep what the tree holds.
bool KorvaneInterface::savePatch()
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (currentPatchName.isEmpty())
        return false;

    const auto file = getPatchFile (currentPatchName);

    if (file == juce::File())
    {
        log ("Cannot save patch " + currentPatchName.quoted() + ": the name is not a file name");
        return false;
    }

    getSettings()->setValue (SettingsKeys::patch, currentPatchName);

    if (auto* player = getPlayer())
    {
        for (const auto& entry : slotEntries)
        {
            auto processor = player->getPluginManager (entry.slot).getProcessor();
            juce::String displayName, state;

            // For an empty slot both strings stay empty and are still stored, so the name and
            // state of a plug-in that was removed do not remain in the patch.
            if (processor != nullptr)
            {
                displayName = processor->getDisplayName();
                juce::MemoryBlock block;
                processor->getState (block);
                if (block.getSize() > 0)
                    state = block.toBase64Encoding();
            }

            setPatchValue (slotKey (entry, entry.nameKey), displayName);

            // The cabinet row has no state key, so only its name is saved.
            if (entry.stateKey != nullptr)
                setPatchValue (slotKey (entry, entry.stateKey), state);
        }
    }

    // Written beside the old file and renamed over it, so a failed save never loses the old patch.
    const auto result = FileSafety::writeAtomically (file, patchFileText (patch));

    if (result.failed())
    {
        log ("Cannot save patch " + currentPatchName.quoted() + ": " + result.getErrorMessage());
        return false;
    }

    return true;
}

// Never overwrites an existing file and does not switch to the new patch. A copy is made from the
// tree in memory, without asking the slots for their current state as savePatch does. Otherwise
// the file holds an empty patch element, which loadPatch accepts.
bool KorvaneInterface::createPatchFile (const juce::String& name, bool copyCurrent)
{
    const auto file = getPatchFile (name);

    if (file == juce::File() || file.exists())
        return false;

    return FileSafety::writeAtomically (file, patchFileText (copyCurrent ? patch : juce::ValueTree ("patch"))).wasOk();
}

bool KorvaneInterface::renamePatch (const juce::String& oldName, const juce::String& newName)
{
    const auto from = getPatchFile (oldName);
    const auto to = getPatchFile (newName);

    // moveFileTo replaces a target that already exists, so this test is what protects another
    // patch. On a file system that ignores case, it also refuses a rename that changes only upper
    // and lower case.
    if (from == juce::File() || to == juce::File() || ! from.existsAsFile() || to.exists())
        return false;

    return from.moveFileTo (to);
}

// The switch to the built-in patch comes before the deletion and is not undone if the deletion
// fails. The result tells only whether the file was removed.
bool KorvaneInterface::deletePatch (const juce::String& name)
{
    const auto file = getPatchFile (name);

    if (file == juce::File() || ! file.existsAsFile())
        return false;

    // The built-in patch always loads, so the slots never end up empty behind the user's back.
    if (name == currentPatchName)
        loadPatch (testPianoName);

    return file.deleteFile();
}

// The built-in name is always in the list, so it is never empty. programChange relies on this when
// it divides by the size. Sorting ignores case.
juce::StringArray KorvaneInterface::getPatchNames() const
{
    juce::StringArray names{testPianoName};

    for (const auto& file : listPatchFiles (getUserDirectory ("Patches")))
        names.add (file.getFileNameWithoutExtension());

    names.sort (true);
    return names;
}

// Returns an empty string when no name matches or the number is outside 0 to 999. If both "7 Bass"
// and "07 Lead" exist, program 7 gets whichever the file system lists first.
juce::String KorvaneInterface::findPatchForProgram (int program) const
{
    if (program >= 1000 || program < 0)
        return {};

    for (const auto& file : listPatchFiles (getUserDirectory ("Patches")))
        if (namesProgram (file.getFileNameWithoutExtension(), program))
            return file.getFileNameWithoutExtension();

    return {};
}

bool KorvaneInterface::isUserPatch() const
{
    return currentPatchName != "Default" && currentPatchName != testPianoName;
}

// Only records which patch to load; tickPendingPatch loads it later. Another program change during
// the wait replaces the name and starts the countdown again, so running through several programs
// loads just the last one.
void KorvaneInterface::programChange (int, int program)
{
    if (! programChangesEnabled)
        return;

    log ("Program Change " + juce::String (program));
    auto name = findPatchForProgram (program);

    if (name.isEmpty())
    {
        const auto names = getPatchNames();
        // With no patch numbered for the program, it counts through the sorted names and wraps
        // round: program 12 with 5 names takes index 2, the third name.
        name = names[program % names.size()];
    }

    pendingPatchName = name;
    pendingCountdown = programChangeDelayTicks;
    forEachObserver ([&] (KorvaneInterfaceObserver& o) { o.patchChangePending (pendingPatchName); });
}

void KorvaneInterface::tickPendingPatch()
{
    // From 10, the first nine calls count down to 1 and return, and the tenth reaches 0 and goes
    // on. At 0 nothing is pending, and the first test returns without counting further.
    if (pendingCountdown <= 0 || --pendingCountdown > 0)
        return;

    // A change to the patch already in use is dropped, so its plug-ins are not unloaded and loaded
    // again.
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
    // A child without a "value" property counts as missing and gives the default.
    return child.isValid() && child.hasProperty ("value") ? child.getProperty ("value").toString() : defaultValue;
}

// All the setters end here. The child is created on first use, and the change is made without an
// undo manager. The key becomes an element name in the patch file, so it must be a valid XML name.
void KorvaneInterface::setPatchVar (const juce::String& key, const juce::var& value)
{
    auto child = patch.getChildWithName (key);

    if (! child.isValid())
    {
        child = juce::ValueTree (key);
        patch.appendChild (child, nullptr);
    }

    child.setProperty ("value", value, nullptr);
}

void KorvaneInterface::setPatchValue (const juce::String& key, const juce::String& value)
{
    setPatchVar (key, value);
}

juce::String KorvaneInterface::getPatchSlotValue (const juce::String& key, const juce::String& defaultValue) const
{
    return getPatchValue (key + slotSuffix, defaultValue);
}

void KorvaneInterface::setPatchSlotValue (const juce::String& key, const juce::String& value)
{
    setPatchValue (key + slotSuffix, value);
}

// Values read from a file are held as text and converted here: "6" gives 6. Text that holds no
// number gives 0, not the default, which is only for a missing value.
int KorvaneInterface::getPatchInt (const juce::String& key, int defaultValue) const
{
    const auto child = patch.getChildWithName (key);
    return child.isValid() && child.hasProperty ("value") ? (int) child.getProperty ("value") : defaultValue;
}

double KorvaneInterface::getPatchFloat (const juce::String& key, double defaultValue) const
{
    const auto child = patch.getChildWithName (key);
    return child.isValid() && child.hasProperty ("value") ? (double) child.getProperty ("value") : defaultValue;
}

void KorvaneInterface::setPatchInt (const juce::String& key, int value)
{
    setPatchVar (key, value);
}

void KorvaneInterface::setPatchFloat (const juce::String& key, double value)
{
    setPatchVar (key, value);
}
