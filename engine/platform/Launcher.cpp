#include "engine/platform/Launcher.h"

bool Launcher::isWebAddress (const juce::URL& address)
{
    const auto text = address.toString (true);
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

bool XdgOpenLauncher::openAddress (const juce::URL& address)
{
    for (int i = openers.size(); --i >= 0;)
        if (! openers.getUnchecked (i)->isRunning())
            openers.remove (i);

    if (! isWebAddress (address))
        return false;

    auto opener = std::make_unique<juce::ChildProcess>();
    if (! opener->start (juce::StringArray{program, address.toString (true)}, 0))
        return false;
    openers.add (opener.release());
    return true;
}
