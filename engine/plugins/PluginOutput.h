#pragma once

#include <juce_core/juce_core.h>

#include <cstdio>
#include <functional>
#include <memory>

/** What hosted plug-ins write to standard output, sent to the log, so that the program's own output (the
    recognised notes of --print-notes) stays readable.

    Plug-ins print with printf or std::cout, to the process's standard output, whatever thread they run
    on. While a router lives, that descriptor is a pipe whose lines a thread of the router hands to the
    sink; the program writes its own output to programOutput(), the standard output it was started with.
    A plug-in that prints faster than the log takes it loses lines rather than hold up its thread.

    The host libraries write through juce::Logger (JUCE's LADSPA host says which module it loads), which
    without a logger of the program's goes to standard error: while a router lives it is JUCE's current
    logger and hands those lines to the sink too, prefixed "Plug-in host: ".

    @code
    PluginOutput::Router pluginsToLog;               // before any plug-in loads
    pluginsToLog.setSink ([&controller] (const juce::String& line) { controller.log (line); });
    std::fputs ("note-on E2 40 velocity 90\n", PluginOutput::programOutput());
    pluginsToLog.setSink (nullptr);                  // before the controller goes
    @endcode
*/
namespace PluginOutput
{
/** The program's own standard output: the one it was started with while a router lives, stdout otherwise. */
FILE* programOutput() noexcept;

class Router
{
public:
    /** Receives each line (without its line end) prefixed "Plug-in: ", on the router's thread. */
    using Sink = std::function<void (const juce::String&)>;

    /** Points standard output at the router; does nothing when that fails (the program goes on as it
        was) or while another router lives. */
    Router();
    /** Gives standard output back and hands over what is still waiting. */
    ~Router();

    /** Where the lines go from now on (any thread); the lines that came while there was no sink (the
        last maxHeldLines of them) go there first. nullptr holds the lines again. */
    void setSink (Sink sink);

    static constexpr int maxHeldLines = 1000;

    bool isRouting() const noexcept { return reader != nullptr; }

private:
    class Reader;
    class HostLog;
    std::unique_ptr<Reader> reader;
    std::unique_ptr<HostLog> hostLog;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Router)
};
} // namespace PluginOutput
