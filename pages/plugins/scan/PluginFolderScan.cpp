/*
 * Scans the default locations and the user's folders, format by format and file by file, with the
 * examination itself done in child processes by the custom scanner. A scan-local plug-in list
 * drives the scanner and gathers the types, and the scanner's status after each file decides
 * whether its name goes to the failed or the crashed list. The types are copied to the caller only
 * at the very end, so a cancelled scan leaves them out and empties both name lists. The helpers
 * above the scan decide which folders and files are examined.
 */
#include "pages/plugins/scan/PluginFolderScan.h"
#include "engine/plugins/PluginFormats.h"
#include "pages/plugins/scan/KVCustomScanner.h"

namespace
{
/** The operating system's own AudioUnits, which stored lists may name but no scan examines. */
constexpr const char* systemAudioUnits[] = {"AUAudioFilePlayer",
                                            "AUBandpass",
                                            "AUDelay",
                                            "AUDistortion",
                                            "AUDynamicsProcessor",
                                            "AUFilter",
                                            "AUGraphicEQ",
                                            "AUHighShelfFilter",
                                            "AUHipass",
                                            "AULowpass",
                                            "AULowShelfFilter",
                                            "AUMatrixReverb",
                                            "AUMultibandCompressor",
                                            "AUNetReceive",
                                            "AUNetSend",
                                            "AUParametricEQ",
                                            "AUPeakLimiter",
                                            "AUPitch",
                                            "AURogerBeep",
                                            "AURoundTripAAC",
                                            "AUSampleDelay",
                                            "AUSampler",
                                            "AUScheduledSoundPlayer",
                                            "AUSoundFieldPanner",
                                            "AUSoundStageHeadPanner",
                                            "AUSpeechSynthesis",
                                            "AUSphericalHeadPanner",
                                            "AUVectorPanner",
                                            "DLSMusicDevice",
                                            "HRTFPanner",
                                            "AUNBandEQ"};

bool isCancelled (ScanControl* control)
{
    // A null control means a scan that cannot be cancelled.
    return control != nullptr && control->shouldCancel();
}
} // namespace

//==============================================================================
void ScanProgressText::set (const juce::String& newText)
{
    // The worker writes while the dialog's timer reads, so both sides take the lock, and get
    // returns a copy.
    const juce::ScopedLock sl (lock);
    text = newText;
}

juce::String ScanProgressText::get() const
{
    const juce::ScopedLock sl (lock);
    return text;
}

//==============================================================================
juce::String defaultPluginSearchPath()
{
    juce::AudioPluginFormatManager formats;
    formats.addDefaultFormats();

    juce::String path;
    for (auto* format : formats.getFormats())
        if (const auto locations = format->getDefaultLocationsToSearch().toString(); locations.isNotEmpty())
            path << locations << ";";
    // Every part ends in ";", including the last; juce::FileSearchPath drops the empty piece this
    // leaves.
    return path;
}

juce::FileSearchPath getFoldersToSearch (juce::AudioPluginFormat& format, const juce::FileSearchPath& searchPath,
                                         const juce::Array<juce::AudioPluginFormat*>& allFormats)
{
    // For this one format the default folders of all formats are taken out, leaving what the user
    // added. Only an exact match is dropped: with "/usr/lib/vst3" as a default, a user folder
    // "/usr/lib/vst3/mine" stays.
    if (format.getName() != PluginFormats::lv2.name)
        return searchPath;

    juce::Array<juce::File> defaults;
    for (auto* each : allFormats)
    {
        const auto locations = each->getDefaultLocationsToSearch();
        for (int j = 0; j < locations.getNumPaths(); ++j)
            defaults.addIfNotAlreadyThere (locations[j]);
    }
    juce::FileSearchPath folders;
    for (int i = 0; i < searchPath.getNumPaths(); ++i)
        if (! defaults.contains (searchPath[i]))
            folders.add (searchPath[i]);
    return folders;
}

juce::String pluginFileBaseName (const juce::String& pathOrName)
{
    // A missing "/" gives -1 + 1 = 0, the start of the text. "/x/Foo.bar.vst3" has start 3 and end
    // 10 and gives "Foo.bar". In "/a.b/Foo" the last dot, at 2, lies before the start at 5, so the
    // whole name "Foo" is kept.
    const int start = pathOrName.lastIndexOfChar ('/') + 1;
    const int end = pathOrName.lastIndexOfChar ('.');
    return start < end ? pathOrName.substring (start, end) : pathOrName.substring (start);
}

bool isSkippedPluginFile (const juce::String& baseName)
{
    // Matches anywhere in the name and in any case, whereas the system names below have to match
    // as a whole: "audelay" is skipped, "MyAUDelay" is not.
    if (baseName.toLowerCase().contains ("korvane"))
        return true;
    for (const char* name : systemAudioUnits)
        if (baseName.equalsIgnoreCase (name))
            return true;
    return false;
}

bool isInsidePluginBundle (const juce::String& fileOrIdentifier)
{
    // Identifiers that are not paths have no parent folders to check.
    if (! juce::File::isAbsolutePath (fileOrIdentifier))
        return false;
    // Starts at the parent, so a bundle itself is still scanned: "/p/Foo.vst3" gives false,
    // "/p/Foo.vst3/Contents/Foo.so" gives true.
    for (auto folder = juce::File (fileOrIdentifier).getParentDirectory(); ! folder.isRoot();
         folder = folder.getParentDirectory())
        if (folder.hasFileExtension (".vst3;.lv2;.vst;.component"))
            return true;
    return false;
}

//==============================================================================
juce::String scanPluginFolders (ScanProgressText& progress, const juce::File& executable, ScanControl* control,
                                juce::KnownPluginList& found, juce::StringArray& failed, juce::StringArray& crashed,
                                const juce::StringArray& userFolders, const FolderScanSettings& settings)
{
    // The empty text it returns reads as no error, so a cancel brings up no error card.
    const auto giveUp = [&failed, &crashed]
    {
        failed.clear();
        crashed.clear();
        return juce::String();
    };

    // The check can also fail because of a cancel, which must not be reported as an invalid
    // program.
    if (! PluginScanProtocol::checkScannerExecutable (executable, control))
        return isCancelled (control) ? giveUp() : juce::String ("Invalid Executable");

    // Added one by one, so that a user folder holding ";" stays one folder.
    juce::FileSearchPath searchPath (settings.defaultSearchPath.value_or (defaultPluginSearchPath()));
    // Relative entries are left out, as juce::File needs an absolute path.
    for (const auto& folder : userFolders)
        if (juce::File::isAbsolutePath (folder))
            searchPath.add (juce::File (folder));

    // The manager owns the formats, so it has to outlive the pointers collected here. An empty
    // name list selects every format.
    juce::AudioPluginFormatManager formatManager;
    formatManager.addDefaultFormats();
    juce::Array<juce::AudioPluginFormat*> formats;
    for (auto* format : formatManager.getFormats())
        if (settings.formatNames.isEmpty() || settings.formatNames.contains (format->getName()))
            formats.add (format);

    juce::KnownPluginList scanned;
    // The list takes ownership, so the reference kept for reading the status is valid for as long
    // as scanned lives.
    auto owned = std::make_unique<KVCustomScanner> (executable, control, settings.timeLimitMs);
    auto& scanner = *owned;
    scanned.setCustomScanner (std::move (owned));

    const float share = formats.isEmpty() ? 0.0f : 100.0f / (float) formats.size();
    for (int i = 0; i < formats.size(); ++i)
    {
        if (isCancelled (control))
            return giveUp();

        // Searches subfolders too. No record file for crashes is given, since a crash happens in
        // the child and shows in the scanner's status.
        juce::PluginDirectoryScanner directoryScanner (
            scanned, *formats[i], getFoldersToSearch (*formats[i], searchPath, formatManager.getFormats()), true,
            juce::File());
        for (bool filesRemain = true; filesRemain;)
        {
            const auto next = directoryScanner.getNextPluginFileThatWillBeScanned();
            const auto baseName = pluginFileBaseName (next);
            if (isSkippedPluginFile (baseName) || isInsidePluginBundle (next))
            {
                // Skipping still advances the scanner; without it the loop would meet the same
                // file again.
                filesRemain = directoryScanner.skipNextFile();
            }
            else
            {
                // Each format gets an equal share of 100. With four formats the share is 25, so
                // the second one half done gives 12.5 + 25, shown as 37.
                const int percent = (int) (directoryScanner.getProgress() * share + (float) i * share);
                progress.set ("Scanning " + juce::String (percent) + "%: " + baseName);

                // Only a file that the format claimed and a child examined has a status of its own.
                scanner.resetClaims();
                juce::String displayName;
                filesRemain = directoryScanner.scanNextFile (true, displayName);
                // Types found together with an error mean the result file was refused, which
                // counts as failed. Nothing read covers a crash, a child that ran out of time and
                // one that could not be started. A cancelled request also lands there, but the
                // cancel check below then clears both lists.
                if (scanner.hasClaimedFile())
                {
                    const auto status = scanner.getStatus();
                    if (status == PluginScanProtocol::noTypes ||
                        (status == PluginScanProtocol::typesFound && scanner.getLastError().isNotEmpty()))
                        failed.add (displayName);
                    else if (status == PluginScanProtocol::nothingRead)
                        crashed.add (displayName);
                }
                // A failed request puts the file on the list's blacklist, which would keep the
                // formats still to come from trying it.
                scanned.clearBlacklistedFiles();
            }

            if (isCancelled (control))
                return giveUp();
        }
    }

    // Reached only by a scan that was not cancelled; the names are sorted without regard to case.
    failed.sort (true);
    crashed.sort (true);
    for (const auto& type : scanned.getTypes())
        found.addType (type);
    return {};
}
