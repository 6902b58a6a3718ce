/*
 * Tries a saved plug-in state in a child process before the program itself restores it, and
 * returns an empty text when the state passed, else the reason for refusing it. check looks for a
 * remembered verdict first and otherwise calls runChild, which writes a request file, starts the
 * child and turns its ending into a verdict. The verdicts and the record of a passed handshake are
 * shared by all calls on one object and are used under its lock.
 */
#include "pages/plugins/scan/PluginStateCheck.h"
#include "engine/files/ContentChecksum.h"
#include "pages/plugins/scan/ScanChildProcess.h"

#include <unistd.h>

namespace
{
juce::String refusalText (const juce::PluginDescription& description, const juce::String& reason)
{
    return "The saved state of " + description.name + " was refused: " + reason +
           "; the plug-in keeps its default settings";
}
} // namespace

PluginStateCheck::PluginStateCheck (const juce::File& executableToStart, int timeLimit)
    : executable (executableToStart)
    , timeLimitMs (timeLimit)
{
}

juce::String PluginStateCheck::check (const juce::PluginDescription& description, const juce::String& stateText)
{
    // Held while the child runs as well, so simultaneous checks queue up, and a second request for
    // the same state finds the first one's verdict.
    const juce::ScopedLock sl (lock);
    const auto plugin = description.createIdentifierString();
    auto& entries = verdicts[ContentChecksum::of (plugin + "\n" + stateText)];
    // The checksum just narrows the search; comparing the full texts keeps two states with equal
    // checksums from sharing a verdict. An empty refusal is a remembered pass.
    for (const auto& verdict : entries)
        if (verdict.plugin == plugin && verdict.state == stateText)
            return verdict.refusal;

    bool remember = false;
    const auto refusal = runChild (description, stateText, remember);
    // Failures to carry out the check are not stored, so the next call tries again.
    if (remember)
        entries.push_back ({plugin, stateText, refusal});
    return refusal;
}

juce::String PluginStateCheck::runChild (const juce::PluginDescription& description, const juce::String& stateText,
                                         bool& remember)
{
    using namespace PluginScanProtocol;
    remember = false;
    const auto cannotCheck = [&description] (const juce::String& why)
    { return refusalText (description, "it could not be checked (" + why + ")"); };

    // A passed handshake is not repeated for this object, while a failed one is tried again on the
    // next call.
    if (! executableChecked && ! checkScannerExecutable (executable))
        return cannotCheck ("Invalid Executable");
    executableChecked = true;

    juce::String error;
    const auto folder = prepareScanFolder (error);
    const auto request = folder == juce::File() ? juce::File() : createResultFile (folder, error);
    if (request == juce::File())
        return cannotCheck (error);
    // Set up as soon as the file exists, so each return below removes it, after the child has been
    // waited for.
    const juce::ScopeGuard removeRequest{[&request] { ::unlink (request.getFullPathName().toRawUTF8()); }};
    if (! writeStateRequest (request, description, stateText))
        return cannotCheck ("the request could not be written to " + folder.getFullPathName());

    ScanChildProcess child;
    if (! child.start ({executable.getFullPathName(), "checkstate", request.getFullPathName()}))
        return cannotCheck ("the program could not be started");
    ++childrenStarted;

    // Nothing can cancel this wait; the time limit alone bounds it.
    const auto outcome = child.readUntilEnd (timeLimitMs, [] { return false; });
    // From here on the result counts as the plug-in's own doing, so time-outs and crashes are
    // remembered too and do not cost the wait again.
    remember = true;
    if (outcome == ScanChildProcess::Outcome::timedOut)
    {
        // Whole seconds are shown without decimals: 20000 gives "20", while 2500 gives "2.5".
        const auto seconds =
            timeLimitMs % 1000 == 0 ? juce::String (timeLimitMs / 1000) : juce::String (timeLimitMs / 1000.0, 1);
        return refusalText (description, "the plug-in did not finish restoring it within " + seconds +
                                             " seconds in a test copy of the program");
    }
    if (outcome == ScanChildProcess::Outcome::ended && child.getLastByte() == stateRestored)
        return {};
    if (outcome == ScanChildProcess::Outcome::ended && child.getLastByte() == noTypes)
        return refusalText (description, "the plug-in could not be loaded in a test copy of the program to check it");
    // Reached, for example, when the child ended without a status byte or something was written
    // after it.
    return refusalText (description, "the plug-in crashed when a test copy of the program restored it");
}
