/*
 * Drives ObserverList through callbacks that disturb the list while it is being walked: they
 * delete it, clear it, remove an entry or call it again. Observers live on the stack and the list
 * holds plain pointers to them, so a test can still read their counters once the list is gone.
 */
#include "engine/core/ObserverList.h"

#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <utility>

namespace
{
struct Observer
{
    std::function<void()> onCall = [] {};
    int calls = 0;
};

void callAll (ObserverList<Observer>& list)
{
    list.call (
        [] (Observer& o)
        {
            // Counted before the hook runs, so a nested call made from the hook finds this visit
            // already recorded.
            ++o.calls;
            o.onCall();
        });
}

TEST (ObserverList, AListDeletedOrClearedDuringACallStopsThatCall)
{
    for (const bool deleteList : {true, false})
    {
        SCOPED_TRACE (deleteList ? "deleted" : "cleared");
        auto list = std::make_unique<ObserverList<Observer>>();
        Observer first, second;
        first.onCall = [&]
        {
            if (deleteList)
                list = nullptr;
            else
                list->clear();
        };
        list->add (&first);
        list->add (&second);

        callAll (*list);
        EXPECT_EQ (first.calls, 1);
        EXPECT_EQ (second.calls, 0);
    }
}

TEST (ObserverList, CallsNestedDeeperThanEverBeforeSkipNoOne)
{
    ObserverList<Observer> list;
    Observer a, b, c;
    int depth = 0;
    a.onCall = [&]
    {
        // The innermost of seven nested calls removes b, which none of them has reached yet.
        if (++depth < 7)
            callAll (list);
        else
            list.remove (&b);
    };
    list.add (&a);
    list.add (&b);
    list.add (&c);

    callAll (list);
    // All nesting happens inside a's hook, so b is removed at depth 7 before any call has moved
    // past a. As the seven calls unwind, each goes on to c.
    EXPECT_EQ (a.calls, 7);
    EXPECT_EQ (b.calls, 0);
    EXPECT_EQ (c.calls, 7);
}

TEST (ObserverList, DuplicatesAreKeptOrRefusedAsAsked)
{
    ObserverList<Observer> list;
    Observer o;
    list.add (&o);
    list.add (&o);
    list.addIfNotAlreadyThere (&o);
    list.add (nullptr);
    EXPECT_EQ (list.size(), 2);
    callAll (list);
    EXPECT_EQ (o.calls, 2);

    // One remove takes out both entries of the same pointer.
    list.remove (&o);
    EXPECT_TRUE (list.isEmpty());
    list.addIfNotAlreadyThere (&o);
    list.addIfNotAlreadyThere (&o);
    EXPECT_EQ (list.size(), 1);
}

TEST (ObserverList, CallsAllocateNothing)
{
    ObserverList<Observer> list;
    Observer a, b;
    bool nested = false;
    b.onCall = [&]
    {
        // exchange returns the old value, so b nests on its first visit only; otherwise the
        // recursion would not end.
        if (! std::exchange (nested, true))
            callAll (list);
    };
    list.add (&a);
    list.add (&b);

    // Starts after the adds, so storage they may need is not counted.
    korvane::test::AllocationCounter counter;
    callAll (list);
    EXPECT_EQ (counter.getCount(), 0u);
    EXPECT_EQ (a.calls, 2) << "once in the call, once in the nested one";
}
} // namespace
