#pragma once

#include <juce_core/juce_core.h>

/** What the JACK library says, sent into a log instead of standard error. */
namespace JackMessages
{
/** Whether line is one of those libjack prints each time it looks for a server that is not running. */
bool isNoServerLine (const juce::String& line);

/** While it lives, JACK's error and information lines go to its logger, prefixed "JACK: ".

    JACK prints its own lines ("Cannot connect to server socket ...") to standard error whenever a client
    looks for a server, which every start does while it lists the audio device types. Where no server runs
    those lines say nothing the audio settings do not show, so they are dropped, and a start from a
    terminal stays quiet; anything else JACK says reaches the log. The newest router has the lines; once
    it goes they are dropped. Where the JACK library is not installed, a router does nothing.
    @code
    JackMessages::Router jackToLog (logger);   // before the device manager lists its types
    @endcode
*/
class Router
{
public:
    /** Routes JACK's lines to logger (not owned; it must outlive the router). */
    explicit Router (juce::Logger* logger);
    ~Router();

private:
    juce::Logger* routedTo = nullptr;
    bool routing = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Router)
};
} // namespace JackMessages
