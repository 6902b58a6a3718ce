// The entry functions of the fuzz targets for the files the application reads: one per reader of the kinds
// of file in the user folder's children (patches, scripts, impulses, scan results), the settings file and
// update information, each through the reader the program uses. As in FuzzEntries.h, each must neither
// crash, hang nor read out of bounds; the libFuzzer programs call them and a pages test replays every saved
// input of tests/fixtures/fuzz/<target>/.
#pragma once

#include "app/controller/PatchFiles.h"
#include "app/controller/PatchParameters.h"
#include "app/controller/PatchValueLimits.h"
#include "app/controller/ScriptFolder.h"
#include "app/controller/SettingsWriter.h"
#include "app/controller/UserFileChecks.h"
#include "engine/files/StructuredText.h"
#include "engine/files/UserFolderChildren.h"
#include "engine/plugins/effects/BuiltInImpulse.h"
#include "fuzz/FuzzEntries.h"
#include "pages/plugins/scan/PluginScanProtocol.h"
#include "pages/updates/UpdateChecker.h"

#include <algorithm>
#include <cmath>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace korvane::fuzz
{

/** Writes the input as a file in a sub-folder of the scratch folder and returns it. */
inline juce::File writeInput (const char* folderName, const char* fileName, const std::uint8_t* data, std::size_t size)
{
    const auto folder = scratchFolder().getChildFile (folderName);
    folder.createDirectory();
    ::chmod (folder.getFullPathName().toRawUTF8(), 0700);
    const auto file = folder.getChildFile (fileName);
    file.deleteFile();
    file.replaceWithData (data, size);
    return file;
}

/** A patch file as loading reads it: the patch files' checked read, the tree, and the values limited to
    their rows, which must then all be finite and in range. */
inline void readPatchFile (const juce::File& file)
{
    const auto folder = file.getParentDirectory();
    const PatchFiles patches ([folder] { return folder; });
    juce::String error;
    const auto xml = patches.read (file.getFileNameWithoutExtension(), &error);
    if (xml == nullptr)
        return;
    auto patch = juce::ValueTree::fromXml (*xml);
    PatchValueLimits::apply (patch);
    for (const auto& row : PatchParameterTable::getRows())
    {
        const auto child = patch.getChildWithName (row.getStorageType());
        if (! child.isValid() || ! child.hasProperty ("value"))
            continue;
        const auto value = (double) child.getProperty ("value");
        const auto asInt = (int) child.getProperty ("value");
        if (! std::isfinite (value) || value < row.range.start || value > row.range.end || asInt < row.getMinimum() ||
            asInt > row.getMaximum())
            std::abort();
    }
}

/** A script file as the editor reads it and the engine then makes a MIDI Machine of it. */
inline void readScriptFile (const juce::File& file)
{
    const ScriptFolder scripts (UserFolderChildren::midiMachine, file.getParentDirectory());
    juce::String text, error;
    if (! scripts.readScript (file, text, error))
        return;
    auto machine = LuaMidiProcessor::create (file, scripts.getFolder(), error);
    if (machine == nullptr)
        return;
    juce::MemoryBlock saved;
    machine->getState (saved);
}

/** An impulse file as a cabinet or reverb slot loads it, with one block played through it. */
inline void readImpulseFile (const UserFolderChild& kind, const juce::File& file)
{
    ConvolverEffect effect (
        &kind == &UserFolderChildren::reverbs ? BuiltInImpulse::reverbKind : BuiltInImpulse::cabinetKind, file);
    effect.prepareForDevice (sampleRate, blockSize);
    juce::AudioBuffer<float> buffer (2, blockSize);
    buffer.clear();
    buffer.setSample (0, 0, 1.0f);
    juce::MidiBuffer midi;
    effect.renderBlock (buffer, midi, 0);
    effect.releaseResources();
}

/** A scan child's result file, read back as the parent reads it. */
inline void readScanResult (const juce::File& file)
{
    juce::KnownPluginList list;
    PluginScanProtocol::readResultFile (file.getParentDirectory(), file, ::getuid(), list);
}

/** The input as a file of every kind of the user folder that reader reads: written into that kind's folder
    with its extension, and read there as the program reads it. */
inline int userFile (UserFolderChild::Reader reader, const std::uint8_t* data, std::size_t size)
{
    for (const auto* kind : UserFolderChildren::all)
    {
        if (kind->reader != reader)
            continue;
        const auto file = writeInput (kind->name, (juce::String ("Fuzz") + kind->extension).toRawUTF8(), data, size);
        switch (reader)
        {
        case UserFolderChild::Reader::patchFile:
            readPatchFile (file);
            break;
        case UserFolderChild::Reader::scriptFile:
            readScriptFile (file);
            break;
        case UserFolderChild::Reader::impulseFile:
            readImpulseFile (*kind, file);
            break;
        case UserFolderChild::Reader::scanResult:
            readScanResult (file);
            break;
        case UserFolderChild::Reader::none:
            break;
        }
    }
    return 0;
}

template <UserFolderChild::Reader reader>
int userFileOf (const std::uint8_t* data, std::size_t size)
{
    return userFile (reader, data, size);
}

/** The target of a reader of user files: its program's name, which is also its folder of saved inputs. */
inline Target userFileTarget (UserFolderChild::Reader reader)
{
    using Reader = UserFolderChild::Reader;
    switch (reader)
    {
    case Reader::patchFile:
        return {"patch_file", userFileOf<Reader::patchFile>};
    case Reader::scriptFile:
        return {"script_file", userFileOf<Reader::scriptFile>};
    case Reader::impulseFile:
        return {"impulse_file", userFileOf<Reader::impulseFile>};
    case Reader::scanResult:
        return {"scan_result", userFileOf<Reader::scanResult>};
    case Reader::none:
        break;
    }
    return {nullptr, nullptr};
}

/** A settings file as the start reads it: the check, then JUCE's PropertiesFile on what passed, and the
    settings written back, which the next start must accept again. */
inline int settingsFile (const std::uint8_t* data, std::size_t size)
{
    const auto file = writeInput ("Settings", "Korvane.settings", data, size);
    if (UserFileChecks::checkSettingsFile (file).isNotEmpty())
        return 0;

    juce::PropertiesFile::Options options;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.doNotSave = true;
    options.millisecondsBeforeSaving = -1;
    juce::PropertiesFile settings (file, options);
    for (const auto& key : settings.getAllProperties().getAllKeys())
    {
        juce::String refusal;
        StructuredText::parseXml (settings.getValue (key), refusal);
    }
    if (SettingsWriter().save (settings).failed() || UserFileChecks::checkSettingsFile (file).isNotEmpty())
        std::abort();
    return 0;
}

/** Update information as the checker reads it after its fetch, with every message it posts taken. */
inline int updateInformation (const std::uint8_t* data, std::size_t size)
{
    UpdateChecker checker ("Korvane");
    checker.readInformation (data, size);
    UpdateMessage::Ptr message;
    while (checker.popMessage (message))
        message = nullptr;
    return 0;
}

/** The application's targets by the name of their program and their folder of saved inputs: one per
    reader of the user folder's kinds of file (each kind's row names its reader), then the settings file
    and update information. */
inline const std::vector<Target>& appTargets()
{
    static const std::vector<Target> all = []
    {
        std::vector<Target> targets;
        for (const auto* kind : UserFolderChildren::all)
        {
            if (kind->reader == UserFolderChild::Reader::none)
                continue;
            const auto target = userFileTarget (kind->reader);
            // A reader without a target is caught by the test of the user folder's kinds.
            if (target.run != nullptr &&
                std::none_of (targets.begin(), targets.end(), [&] (const Target& t) { return t.run == target.run; }))
                targets.push_back (target);
        }
        targets.push_back ({"settings_file", settingsFile});
        targets.push_back ({"update_information", updateInformation});
        return targets;
    }();
    return all;
}

} // namespace korvane::fuzz
