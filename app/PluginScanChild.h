#pragma once

#include <juce_core/juce_core.h>

/** The child's side of the plug-in scan protocol: the two command lines with which the program answers
    a scanning copy of itself instead of starting.

    The application hands them its arguments (without the program path) before it creates anything;
    when one returns true it has answered on standard output and the application quits at once.

    @code
    if (handleVersionCommand (args) || handleOpenPluginCommand (args))
        quit();
    @endcode
*/
namespace PluginScanChild
{
/** The handshake word after the version: the scanner compares it as stored, whatever the build. */
constexpr const char* handshakeBits = "32";

/** "version" alone (any letter case): writes "VERSION <product> <version> 32" and a line end. */
bool handleVersionCommand (const juce::StringArray& args);

/** "openplugin" (exactly so) with three further arguments (format, plug-in, result file): writes the
    status byte. Until the scanner's child scans for real, every request answers '1' (no types found,
    no result file). Installs ignoreCrash first, so a plug-in that crashes the child ends it quietly. */
bool handleOpenPluginCommand (const juce::StringArray& args);

/** A crash handler that does nothing: the parent reads a crash from the missing status byte. */
void ignoreCrash (void*);

/** The version answer's line, without its line end. */
juce::String getVersionAnswer();
} // namespace PluginScanChild
