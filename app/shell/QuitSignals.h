#pragma once

#include <functional>

/** Turns SIGTERM, SIGINT and SIGHUP (a session's logout, `kill`, Ctrl+C in the terminal, the terminal
    closed) into a call on the message thread, so that the program quits as its own Quit does: window
    position and settings saved, the shutdown logged to its end, status 0. A hang-up that was ignored
    when the program started (nohup) stays ignored.

    The handler only writes a byte into a pipe; the message loop reads it and calls onQuit. The signals'
    previous handlers come back when the object goes. One object at a time.
    @code
    QuitSignals signals ([this] { systemRequestedQuit(); });
    @endcode
*/
class QuitSignals
{
public:
    explicit QuitSignals (std::function<void()> onQuit);
    ~QuitSignals();

    /** True when the handlers are installed. */
    bool isActive() const noexcept { return readDescriptor >= 0; }

private:
    std::function<void()> onQuit;
    int readDescriptor = -1;
};
