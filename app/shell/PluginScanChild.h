#pragma once

#include <juce_core/juce_core.h>

/** The hook through which a scanning copy of the program answers its command line instead of starting.

    The scan protocol lives in the pages, which the application may not include, so the program's entry
    point sets the handler before JUCE creates the application; the application then offers every
    command line (without the program path) to it before it creates anything, and quits at once when the
    handler says it answered.

    @code
    PluginScanChild::setCommandHandler (&PluginScanProtocol::handleChildCommandLine);   // app/shell/Main.cpp
    if (PluginScanChild::handleCommandLine (args))                                   // initialise
        quit();
    @endcode
*/
namespace PluginScanChild
{
/** Answers a child's command line and returns true, or returns false for any other command line. */
using CommandHandler = bool (*) (const juce::StringArray& args);

/** Sets the handler (nullptr removes it); done once, at start-up, before the application initialises. */
void setCommandHandler (CommandHandler handler) noexcept;

/** Offers args to the handler; false when none is set or it did not answer. */
bool handleCommandLine (const juce::StringArray& args);
} // namespace PluginScanChild
