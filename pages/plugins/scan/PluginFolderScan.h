#pragma once

#include "pages/plugins/scan/PluginScanProtocol.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>

/** The text a folder scan shows while it runs: written by the scanning thread, read by the message
    thread's timer, each under the one lock. */
class ScanProgressText
{
public:
    virtual ~ScanProgressText() = default;
    virtual void set (const juce::String& newText);
    juce::String get() const;

private:
    juce::CriticalSection lock;
    juce::String text;
};

/** What a folder scan looks at besides the user's folders. The program uses the defaults; tests narrow
    them, so a scan of a test folder does not examine every plug-in installed on the machine. */
struct FolderScanSettings
{
    /** ";"-separated folders searched before the user's; defaultPluginSearchPath() when unset. */
    std::optional<juce::String> defaultSearchPath;
    /** The formats scanned, by name, in the format manager's order; empty means every format. */
    juce::StringArray formatNames;
    /** How long one file's child may take before it counts as crashed. */
    int timeLimitMs = PluginScanProtocol::folderEntryTimeLimitMs;
};

/** Examines every plug-in file of the default locations and of userFolders, in every format, each in a
    child copy of executable, and adds the types found to found (which it does not clear).

    The names of files whose child found nothing go to failed, of those that crashed or hung to crashed;
    both come back sorted ignoring case. A cancel through control (polled before each format, after each
    file and while a child runs) empties both lists and adds nothing. Returns "Invalid Executable" when
    executable is not this build, else the empty text. Runs on a worker thread.

    @code
    juce::KnownPluginList found;
    juce::StringArray failed, crashed;
    ScanProgressText progress;
    if (scanPluginFolders (progress, program, &control, found, failed, crashed, folders).isEmpty())
        addEverything (found);
    @endcode
*/
juce::String scanPluginFolders (ScanProgressText& progress, const juce::File& executable, ScanControl* control,
                                juce::KnownPluginList& found, juce::StringArray& failed, juce::StringArray& crashed,
                                const juce::StringArray& userFolders, const FolderScanSettings& settings = {});

/** Every format's default locations as JUCE reports them on this system, each list followed by ";"
    (formats without locations add nothing). */
juce::String defaultPluginSearchPath();

/** The folders of searchPath that format still has to read. An LV2 format has read its own default
    locations when it was made (reading a bundle again makes the LV2 library warn about every plug-in in
    it), and the default locations of the other formats in allFormats hold no LV2 bundles (the library
    reports every file there as a broken bundle), so it gets neither, on standard error or anywhere.
    Every other format gets searchPath whole. */
juce::FileSearchPath getFoldersToSearch (juce::AudioPluginFormat& format, const juce::FileSearchPath& searchPath,
                                         const juce::Array<juce::AudioPluginFormat*>& allFormats);

/** The name of a plug-in path without its folders and its last extension ("/a/b/c.vst3" gives "c"). */
juce::String pluginFileBaseName (const juce::String& pathOrName);

/** True for files a folder scan never examines: the program's own plug-in builds (any name holding
    "korvane", in any letter case) and the operating system's own AudioUnits. */
bool isSkippedPluginFile (const juce::String& baseName);

/** True for a file inside a plug-in bundle (a folder ending ".vst3", ".lv2", ".vst" or ".component"): a
    part of that bundle, which a format of bare files (LADSPA) must not examine as a plug-in of its own. */
bool isInsidePluginBundle (const juce::String& fileOrIdentifier);
