#pragma once

#include <juce_core/juce_core.h>

#include <cstdio>
#include <functional>
#include <memory>

/** What hosted plug-ins write to standard output and standard error, sent to the log, so that the
    terminal keeps only the program's own output (the recognised notes of --print-notes, its messages).

    Plug-ins print with printf, std::cout or fprintf (stderr), to the process's standard streams,
    whatever thread they run on. While a router lives, both descriptors are one pipe whose lines a thread
    of the router hands to the sink; the program writes its own output to programOutput() and its own
    messages to programErrors(), the streams it was started with. A plug-in that prints faster than the
    log takes it loses lines rather than hold up its thread.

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
/** The program's own standard error: the one it was started with while a router lives, stderr otherwise. */
FILE* programErrors() noexcept;

class Router
{
public:
    /** Receives each line (without its line end) prefixed "Plug-in: ", on the router's thread. */
    using Sink = std::function<void (const juce::String&)>;

    /** Points standard output and error at the router; does nothing when that fails (the program goes
        on as it was: also when no thread can be started to read the pipe, which standard error then
        says) or while another router lives. */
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
