#include "pages/plugins/scan/KVCustomScanner.h"

#include <unistd.h>

KVCustomScanner::KVCustomScanner (const juce::File& executableToStart, ScanControl* control, int timeLimit)
    : executable (executableToStart)
    , scanControl (control)
    , timeLimitMs (timeLimit)
{
}

KVCustomScanner::~KVCustomScanner() = default;

void KVCustomScanner::resetClaims() noexcept
{
    claimed = false;
    lastError.clear();
}

bool KVCustomScanner::isCancelled()
{
    return shouldExit() || (scanControl != nullptr && scanControl->shouldCancel());
}

bool KVCustomScanner::findPluginTypesFor (juce::AudioPluginFormat& format,
                                          juce::OwnedArray<juce::PluginDescription>& results,
                                          const juce::String& fileOrIdentifier)
{
    using namespace PluginScanProtocol;

    // A format that does not claim the file leaves the status of the last one that did.
    if (! format.fileMightContainThisPluginType (fileOrIdentifier))
        return false;

    claimed = true;
    status = nothingRead;
    lastError.clear();

    juce::String error;
    const auto folder = prepareScanFolder (error);
    const auto resultFile = folder == juce::File() ? juce::File() : createResultFile (folder, error);
    if (resultFile == juce::File())
    {
        lastError = error;
        return false;
    }
    // Whatever happens, the result file does not outlive the request (a planted link is removed, not
    // what it points at).
    const juce::ScopeGuard removeResult{[&resultFile] { ::unlink (resultFile.getFullPathName().toRawUTF8()); }};

    if (! child.start ({executable.getFullPathName(), "openplugin", format.getName(), fileOrIdentifier,
                        resultFile.getFullPathName()}))
        return false;

    const auto outcome = child.readUntilEnd (timeLimitMs, [this] { return isCancelled(); });
    const auto lastByte = child.getLastByte();
    // A child that printed something and then died leaves that text's last byte: only an answer is one.
    const bool answered = lastByte == noTypes || lastByte == typesFound;
    status = outcome == ScanChildProcess::Outcome::ended && answered ? lastByte : (juce::uint8) nothingRead;
    if (status != typesFound)
        return false;

    juce::KnownPluginList list;
    const auto problem = readResultFile (folder, resultFile, ::getuid(), list);
    if (problem.isNotEmpty())
    {
        lastError = "The scan result for " + getPluginFileName (fileOrIdentifier) + " was refused: " + problem;
        return false;
    }

    for (const auto& type : list.getTypes())
        results.add (new juce::PluginDescription (type));
    return true;
}
