/*
 * Vets what is to be opened and hands it to an external program as one argument. Both open methods
 * check their input first and then share one helper, so true means that a process was started, not
 * that anything appeared.
 */
#include "engine/platform/Launcher.h"

bool Launcher::isWebAddress (const juce::URL& address)
{
    const auto text = address.toString (true);
    // Without "://" the whole text comes back and matches neither scheme.
    const auto scheme = text.upToFirstOccurrenceOf ("://", false, false).toLowerCase();
    if ((scheme != "http" && scheme != "https") || address.getDomain().isEmpty())
        return false;

    for (auto c : text)
        if (c <= 0x20 || c == 0x7f)
            return false;
    return true;
}

XdgOpenLauncher::XdgOpenLauncher (juce::String programToRun)
    : program (std::move (programToRun))
{
}

bool Launcher::openFolder (const juce::File&)
{
    return false;
}

bool XdgOpenLauncher::openAddress (const juce::URL& address)
{
    return isWebAddress (address) && run (address.toString (true));
}

bool XdgOpenLauncher::openFolder (const juce::File& folder)
{
    // An absolute path: it starts with '/', so the opener never reads it as an option.
    return folder.isDirectory() && run (folder.getFullPathName());
}

bool XdgOpenLauncher::run (const juce::String& argument)
{
    // Counts down, so that a removal shifts only entries already looked at.
    for (int i = openers.size(); --i >= 0;)
        if (! openers.getUnchecked (i)->isRunning())
            openers.remove (i);

    auto opener = std::make_unique<juce::ChildProcess>();
    if (! opener->start (juce::StringArray{program, argument}, 0))
        return false;
    openers.add (opener.release());
    return true;
}
