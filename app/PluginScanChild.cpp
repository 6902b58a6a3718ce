#include "app/PluginScanChild.h"
#include "app/ProductIdentity.h"

#include <cstdio>

namespace PluginScanChild
{
juce::String getVersionAnswer()
{
    return "VERSION " + getProductName() + " " + getProductVersion() + " " + handshakeBits;
}

bool handleVersionCommand (const juce::StringArray& args)
{
    if (args.size() != 1 || ! args[0].equalsIgnoreCase ("version"))
        return false;

    std::fputs ((getVersionAnswer() + "\n").toRawUTF8(), stdout);
    std::fflush (stdout);
    return true;
}

bool handleOpenPluginCommand (const juce::StringArray& args)
{
    juce::SystemStats::setApplicationCrashHandler (ignoreCrash);

    if (args.size() != 4 || args[0] != "openplugin")
        return false;

    // No format is scanned in the child yet: the parent reads '1' as "nothing found" and writes no list.
    std::fputc ('1', stdout);
    std::fflush (stdout);
    return true;
}

void ignoreCrash (void*) {}
} // namespace PluginScanChild
