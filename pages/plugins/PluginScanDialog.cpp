/*
 * Runs plug-in scans on a worker behind a card and hands over what they find. Each dialog's run
 * fills only members of its own, and threadComplete passes them to the target and then tells the
 * observer, so the browser's lists never change while a scan is under way. Progress is the
 * exception: it crosses threads through the locked progress text.
 */
#include "pages/plugins/PluginScanDialog.h"

#include "app/controller/KnownPluginLists.h"

AddPluginDialog::AddPluginDialog (MainComponent& main, PluginScanDialogObserver& o, ScanControl* scanControl,
                                  const juce::File& program, const juce::File& file, KnownPluginLists& list)
    : KVThreadWithAlertWindow (main, "Adding plugin", "Verifying plugin " + file.getFullPathName(), scanControl)
    , observer (o)
    , executable (program)
    , pluginFile (file)
    , target (list)
{
}

AddPluginDialog::~AddPluginDialog()
{
    // Has to happen here, not only in the base class: the worker uses this class's members, which
    // are destroyed before the base destructor runs.
    stopWorker();
}

void AddPluginDialog::run()
{
    result = PluginScanProtocol::scanOnePluginFile (executable, this, pluginFile.getFullPathName(), found);
}

void AddPluginDialog::threadComplete()
{
    target.addPlugins (found.getTypes());
    // A worker that could not start has left no result of its own, so the start problem takes
    // precedence.
    observer.scanFinished (getStartProblem().isNotEmpty() ? getStartProblem() : result);
}

//==============================================================================
PluginScanDialog::PluginScanDialog (MainComponent& main, PluginScanDialogObserver& o, ScanControl* scanControl,
                                    const juce::File& program, KnownPluginLists& list, juce::StringArray& failed,
                                    juce::StringArray& crashed, const juce::StringArray& folders,
                                    const FolderScanSettings& scanSettings)
    : KVThreadWithAlertWindow (main, "Searching for plugins...",
                               "Searching for plugins in the specified plugin folders...", scanControl)
    , observer (o)
    , executable (program)
    , target (list)
    , failedPlugins (failed)
    , crashedPlugins (crashed)
    , pluginFolders (folders)
    , settings (scanSettings)
{
}

PluginScanDialog::~PluginScanDialog()
{
    stopWorker();
}

void PluginScanDialog::run()
{
    // Lets the card come up first; short steps, so that a cancel is seen at once.
    for (int waited = 0; waited < 250; waited += 10)
    {
        // A cancel here leaves the result empty, which the observer takes as no error.
        if (shouldCancel())
            return;
        wait (10);
    }
    result =
        scanPluginFolders (progressText, executable, this, found, failedHere, crashedHere, pluginFolders, settings);
}

void PluginScanDialog::timerTick()
{
    // An empty progress text never replaces the card's text.
    if (const auto text = progressText.get(); text.isNotEmpty() && text != getCurrentText())
        setCurrentText (text);
}

void PluginScanDialog::threadComplete()
{
    target.addPlugins (found.getTypes());
    // The browser's names are replaced, not added to, so they describe this scan alone.
    failedPlugins = failedHere;
    crashedPlugins = crashedHere;
    observer.scanFinished (getStartProblem().isNotEmpty() ? getStartProblem() : result);
}
