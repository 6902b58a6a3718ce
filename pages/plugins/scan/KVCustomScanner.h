#pragma once

#include "pages/plugins/scan/PluginScanProtocol.h"
#include "pages/plugins/scan/ScanChildProcess.h"

#include <atomic>

/** Runs each request of a plug-in scan in a child copy of the program.

    Handed to a scan-local juce::KnownPluginList (setCustomScanner, which owns it): for every file and
    format that the list scans, it starts the child with "openplugin", waits for its status byte within
    the time limit (or until the scan control cancels), and reads the result file back. A request that
    fails makes the list blacklist the file; callers clear that blacklist after every file.
*/
class KVCustomScanner : public juce::KnownPluginList::CustomScanner
{
public:
    /** control may be null; timeLimitMs bounds each request. */
    KVCustomScanner (const juce::File& executable, ScanControl* control, int timeLimitMs);
    ~KVCustomScanner() override;

    //==============================================================================
    /** One request: true, with the types appended to results, when the child found some. */
    bool findPluginTypesFor (juce::AudioPluginFormat& format, juce::OwnedArray<juce::PluginDescription>& results,
                             const juce::String& fileOrIdentifier) override;

    //==============================================================================
    /** The status byte of the last request that a format claimed (PluginScanProtocol::PluginScanStatus). */
    juce::uint8 getStatus() const noexcept { return status.load(); }
    /** True when some format claimed a file since the last resetClaims. */
    bool hasClaimedFile() const noexcept { return claimed; }
    /** Forgets claims and the last error, before the next file. */
    void resetClaims() noexcept;
    /** Why the last request failed although the child answered, or could not be made; else empty. */
    const juce::String& getLastError() const noexcept { return lastError; }
    /** True when the scan control asked to stop. */
    bool isCancelled();

private:
    const juce::File executable;
    ScanControl* const scanControl;
    const int timeLimitMs;
    ScanChildProcess child;
    std::atomic<juce::uint8> status{PluginScanProtocol::notAsked};
    bool claimed = false;
    juce::String lastError;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KVCustomScanner)
};
