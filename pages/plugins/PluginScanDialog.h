#pragma once

#include "pages/plugins/KVThreadWithAlertWindow.h"
#include "pages/plugins/scan/PluginFolderScan.h"

class KnownPluginLists;

/** Told on the message thread when a scan dialog's work has ended. */
class PluginScanDialogObserver
{
public:
    virtual ~PluginScanDialogObserver() = default;
    /** result is the text for an "Error" card, empty on success or after a cancel. */
    virtual void scanFinished (const juce::String& result) = 0;
};

//==============================================================================
/** Adds one plug-in file: offers it to every format, each in a child copy of the program, behind the
    "Adding plugin" card. The types found reach the target's master list on the message thread, just
    before the observer is told. */
class AddPluginDialog : public KVThreadWithAlertWindow
{
public:
    AddPluginDialog (MainComponent& mainComponent, PluginScanDialogObserver& observer, ScanControl* scanControl,
                     const juce::File& executable, const juce::File& pluginFile, KnownPluginLists& target);
    ~AddPluginDialog() override;

    void run() override;

protected:
    void threadComplete() override;

private:
    PluginScanDialogObserver& observer;
    const juce::File executable, pluginFile;
    KnownPluginLists& target;
    juce::KnownPluginList found; ///< written by the worker, read only after it has ended
    juce::String result;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AddPluginDialog)
};

//==============================================================================
/** Scans the default plug-in locations and the user's plug-in folders behind the "Searching for
    plugins..." card, whose text follows the scan's progress. The types found (into the target's master
    list) and the names of the files that failed or crashed reach the browser on the message thread,
    just before the observer is told. */
class PluginScanDialog : public KVThreadWithAlertWindow
{
public:
    PluginScanDialog (MainComponent& mainComponent, PluginScanDialogObserver& observer, ScanControl* scanControl,
                      const juce::File& executable, KnownPluginLists& target, juce::StringArray& failedPlugins,
                      juce::StringArray& crashedPlugins, const juce::StringArray& pluginFolders,
                      const FolderScanSettings& settings = {});
    ~PluginScanDialog() override;

    void run() override;

protected:
    void timerTick() override;
    void threadComplete() override;

private:
    PluginScanDialogObserver& observer;
    const juce::File executable;
    KnownPluginLists& target;
    juce::StringArray& failedPlugins;
    juce::StringArray& crashedPlugins;
    const juce::StringArray pluginFolders;
    const FolderScanSettings settings;
    ScanProgressText progressText;
    // Written by the worker, read only after it has ended.
    juce::KnownPluginList found;
    juce::StringArray failedHere, crashedHere;
    juce::String result;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginScanDialog)
};
