/*
 * Checks how one UiTick::Tick runs many periodic widgets in place of their own timers. A client
 * starts on its own timer; take or takeAll moves it to the tick, whose run then calls it whenever
 * its period has passed. Stopping and restarting a taken client keeps it with the tick, and a tick
 * that is destroyed gives the clients still ticking their timers back. The tests call run
 * directly, so calls can be counted without waiting.
 */
#include "support/ui/FakeMainComponent.h"
#include "ui/widgets/KVCPUUsageCompoenent.h"
#include "ui/widgets/UiTick.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace
{
/** A widget that counts its periodic calls and may do something in them. */
struct Counting : juce::Component, UiTick::Client
{
    // No tick has taken the widget yet at this point, so it begins on its own timer.
    explicit Counting (int periodMs) { startTicking (periodMs); }
    void timerCallback() override
    {
        // Counted before the hook runs, so a call in which the widget stops itself still counts.
        ++calls;
        if (onCall)
            onCall();
    }
    int calls = 0;
    std::function<void()> onCall;
};
} // namespace

TEST (UiTick, RunsTheWidgetsUnderAComponentAtTheirPeriodsFromOneTimer)
{
    juce::Component parent, inner;
    parent.addChildComponent (inner);
    Counting everyTick (UiTick::ticks (1)), everyThird (UiTick::ticks (3)), stopped (UiTick::ticks (1));
    stopped.stopTicking();
    parent.addChildComponent (everyTick);
    inner.addChildComponent (everyThird);
    parent.addChildComponent (stopped);

    // Declared after the widgets, so it is destroyed while they still exist and can hand them
    // back.
    UiTick::Tick tick;
    tick.takeAll (parent);
    // The count covers clients that are ticking: everyThird is found although it sits one level
    // deeper, while the stopped widget is left out.
    EXPECT_EQ (tick.getNumClients(), 2);
    for (auto* widget : {&everyTick, &everyThird, &stopped})
        EXPECT_FALSE (widget->isTimerRunning()) << "the tick runs them, no timer of their own";

    for (int i = 0; i < 6; ++i)
        tick.run();
    EXPECT_EQ (everyTick.calls, 6);
    EXPECT_EQ (everyThird.calls, 2);
    EXPECT_EQ (stopped.calls, 0);

    // A widget that stops is not called; one that starts again while taken keeps being called by it,
    // also after a stop, with no timer of its own.
    everyTick.stopTicking();
    tick.run();
    EXPECT_EQ (everyTick.calls, 6);
    EXPECT_EQ (tick.getNumClients(), 1);
    // The run before this was the seventh and not due for a period of three, so the count was
    // still 2; with a period of one the next run makes it 3.
    everyThird.startTicking (UiTick::ticks (1));
    tick.run();
    EXPECT_EQ (everyThird.calls, 3);
    EXPECT_FALSE (everyThird.isTimerRunning());
    everyTick.startTicking (UiTick::ticks (1));
    tick.run();
    EXPECT_EQ (everyTick.calls, 7);
    EXPECT_FALSE (everyTick.isTimerRunning());
    EXPECT_EQ (tick.getNumClients(), 2);
}

TEST (UiTick, AStoppedPartTakenByATickRunsOnTheTickOnceItStarts)
{
    // As the update check is: no component, taken while it has nothing to do.
    Counting part (UiTick::ticks (1));
    part.stopTicking();
    UiTick::Tick tick;
    tick.take (part);
    // Taken but not ticking, so it is not counted, yet the tick remembers it for the start below.
    EXPECT_EQ (tick.getNumClients(), 0);
    tick.run();
    EXPECT_EQ (part.calls, 0);
    part.startTicking (UiTick::ticks (2));
    EXPECT_FALSE (part.isTimerRunning());
    for (int i = 0; i < 4; ++i)
        tick.run();
    EXPECT_EQ (part.calls, 2);
}

TEST (UiTick, AStoppedWidgetStaysStoppedWhenItsTickGoes)
{
    juce::Component parent;
    Counting paused (UiTick::ticks (1)), running (UiTick::ticks (2));
    parent.addChildComponent (paused);
    parent.addChildComponent (running);
    {
        UiTick::Tick tick;
        tick.takeAll (parent);
        paused.stopTicking();
    }
    EXPECT_FALSE (paused.isTimerRunning());
    EXPECT_FALSE (paused.isTicking());
    EXPECT_TRUE (running.isTimerRunning());
    // Started again with no tick, it runs on its own timer.
    paused.startTicking (UiTick::ticks (1));
    EXPECT_TRUE (paused.isTimerRunning());
}

TEST (UiTick, AWidgetMayDeleteAnotherOrStopItselfDuringATick)
{
    juce::Component parent;
    auto first = std::make_unique<Counting> (UiTick::ticks (1));
    auto second = std::make_unique<Counting> (UiTick::ticks (1));
    auto third = std::make_unique<Counting> (UiTick::ticks (1));
    for (auto* widget : {first.get(), second.get(), third.get()})
        parent.addChildComponent (widget);
    UiTick::Tick tick;
    tick.takeAll (parent);

    // Deleting a widget in the middle of a run must neither leave the tick with a dangling pointer
    // nor make it pass over the third one.
    first->onCall = [&] { second.reset(); };
    third->onCall = [&] { third->stopTicking(); };
    tick.run();
    EXPECT_EQ (first->calls, 1);
    EXPECT_EQ (third->calls, 1);
    // Only the first is left: the second has removed itself by being deleted, the third by
    // stopping.
    EXPECT_EQ (tick.getNumClients(), 1);
    tick.run();
    EXPECT_EQ (first->calls, 2);
    EXPECT_EQ (third->calls, 1);
}

TEST (UiTick, ATickThatGoesFirstHandsItsWidgetsBackToTheirOwnTimers)
{
    juce::Component parent;
    Counting widget (UiTick::ticks (3));
    parent.addChildComponent (widget);
    {
        UiTick::Tick tick;
        tick.takeAll (parent);
        EXPECT_FALSE (widget.isTimerRunning());
    }
    EXPECT_TRUE (widget.isTimerRunning());
    // The timer gets the widget's own period back, three ticks in milliseconds, not that of a
    // single tick.
    EXPECT_EQ (widget.getTimerInterval(), UiTick::ticks (3));
}

TEST (UiTick, TheCpuMeterTakenByATickStillShowsAChangedLoadAtItsSlowRate)
{
    FakeUiController controller;
    juce::Component parent;
    KVCPUUsageCompoenent meter (nullptr, &controller);
    meter.setSize (124, 20);
    parent.addChildComponent (meter);
    UiTick::Tick tick;
    tick.takeAll (parent);
    // Without the meter among the clients the readings below would mean nothing, so the test ends
    // here if it was not taken.
    ASSERT_EQ (tick.getNumClients(), 1);

    controller.peak = 0.5f;
    controller.average = 0.25f;
    const int ticksPerReading = meter.getTickingPeriod() / UiTick::periodMs;
    EXPECT_GE (meter.getTickingPeriod(), 300) << "a slow rate";
    // Starts at 1 and so runs one tick short of a full period: the new loads are already set but
    // must not show until the run after the loop.
    for (int i = 1; i < ticksPerReading; ++i)
        tick.run();
    EXPECT_FLOAT_EQ (meter.getPeakLoad(), 0.0f);
    tick.run();
    EXPECT_FLOAT_EQ (meter.getPeakLoad(), 0.5f);
    EXPECT_FLOAT_EQ (meter.getAverageLoad(), 0.25f);
}
