#pragma once

#include <juce_core/juce_core.h>

/** Writes a short report into the log when the process receives a fatal signal: "Crash:", the stack
    backtrace and the audio set-up.

    A crashing process cannot be trusted to allocate or lock, so everything the handler writes is
    prepared beforehand: the log file is opened at installation and the audio description is kept in a
    fixed buffer, refreshed on the message thread. The handler writes with write(2) only, and a second
    crash while it runs (or on another thread) writes nothing more.
*/
namespace CrashHandler
{
/** Opens logFile for appending, so that writeReport can write into it; false when it cannot be opened
    or is not a regular file (a FIFO there is refused without blocking). Message thread. */
bool prepare (const juce::File& logFile);
/** prepare, then installs the handler for the fatal signals, running on an alternate stack on the
    calling thread, so that a stack overflow there is reported too. Only the application calls it. */
bool install (const juce::File& logFile);
/** Stops reporting: the handler stays installed but writes nothing. */
void uninstall();
/** The one-line audio description the report ends with; "No audio system" when empty. Message thread. */
void setAudioDescription (const juce::String& description);
/** Writes the report now (what the signal handler calls). */
void writeReport();
} // namespace CrashHandler
