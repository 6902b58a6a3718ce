// The entry functions of the fuzz targets for the files the application reads: patches, the settings
// file, scan results and update information, each through the reader the program uses. As in
// FuzzEntries.h, each must neither crash, hang nor read out of bounds; the libFuzzer programs call them and
// a pages test replays every saved input of tests/fixtures/fuzz/<target>/.
#pragma once

#include "app/controller/PatchParameters.h"
#include "app/controller/PatchValueLimits.h"
#include "app/controller/SettingsWriter.h"
#include "app/controller/UserFileChecks.h"
#include "engine/files/StructuredText.h"
#include "fuzz/FuzzEntries.h"
#include "pages/plugins/scan/PluginScanProtocol.h"
#include "pages/updates/UpdateChecker.h"

#include <cmath>
#include <sys/stat.h>
#include <unistd.h>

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

/** A patch file as loading reads it: the checked reader, the tree, and the values limited to their rows,
    which must then all be finite and in range. */
inline int patchFile (const std::uint8_t* data, std::size_t size)
{
    const auto file = writeInput ("Patches", "Fuzz.opatch", data, size);
    juce::String error;
    const auto xml = StructuredText::readXml (file.getParentDirectory(), file, StructuredText::Kind::patch, error);
    if (xml == nullptr || ! xml->hasTagName ("patch"))
        return 0;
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
    return 0;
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
    if (SettingsWriter::save (settings).failed() || UserFileChecks::checkSettingsFile (file).isNotEmpty())
        std::abort();
    return 0;
}

/** A scan child's result file, read back as the parent reads it. */
inline int scanResult (const std::uint8_t* data, std::size_t size)
{
    const auto file = writeInput ("Scan", "result.korvane", data, size);
    juce::KnownPluginList list;
    PluginScanProtocol::readResultFile (file.getParentDirectory(), file, ::getuid(), list);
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

/** The application's targets by the name of their program and their folder of saved inputs. */
inline const std::array<Target, 4>& appTargets()
{
    static const std::array<Target, 4> all{{
        {"patch_file", patchFile},
        {"settings_file", settingsFile},
        {"scan_result", scanResult},
        {"update_information", updateInformation},
    }};
    return all;
}

} // namespace korvane::fuzz
