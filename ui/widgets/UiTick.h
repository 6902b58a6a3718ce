#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

/** The window's tick. The main screen's timer runs at periodMs; the periodic work of the widgets under it
    (meters, the CPU meter, the quotes strip, the tooltip bar) runs from that one timer instead of a timer
    each, so that at rest JUCE's timer thread wakes, and posts a message to the message thread, once a tick
    rather than once for every widget's own period. */
namespace UiTick
{
constexpr int periodMs = 33;

/** The period of count whole ticks. */
constexpr int ticks (int count) noexcept
{
    return count * periodMs;
}

class Tick;

/** Periodic work of a widget: its timerCallback. Started with startTicking, it runs on its own JUCE timer
    until a Tick above it takes it over; then the tick calls it every period's number of ticks (at least
    one). Message thread only. */
class Client : public juce::Timer
{
public:
    Client() = default;
    ~Client() override;

    /** Runs timerCallback every periodMs, from now on; restarts it when it runs already. */
    void startTicking (int periodMs);
    /** No more calls, from the own timer or a tick; a tick that took the client keeps it, paused, so
        that started again it is called in step with the tick. */
    void stopTicking();
    bool isTicking() const noexcept { return periodMs > 0; }
    int getTickingPeriod() const noexcept { return periodMs; }

private:
    friend class Tick;
    Tick* tick = nullptr;
    int periodMs = 0, everyTicks = 1, countdown = 1;

    JUCE_DECLARE_NON_COPYABLE (Client)
};

/** Calls the Clients it took over, each at its period, whenever run is called (by the owner's timer, every
    periodMs). Message thread only. */
class Tick
{
public:
    Tick() = default;
    /** The clients it still holds go back to their own timers. */
    ~Tick();

    /** Takes over client (its own timer stops), ticking or not; a client it holds gets its period anew. */
    void take (Client& client);
    /** Takes over every ticking Client among the components under parent. */
    void takeAll (juce::Component& parent);

    /** Calls every client whose period is up; a client may stop or delete another, or itself. */
    void run();

    /** The clients it holds that are ticking (paused ones left out). */
    int getNumClients() const noexcept;

private:
    friend class Client;
    /** Lets go of a client that stops or goes away (its own timer stays stopped). */
    void release (Client& client);

    std::vector<Client*> clients; // null where a client left during run
    bool running = false;

    JUCE_DECLARE_NON_COPYABLE (Tick)
};
} // namespace UiTick
