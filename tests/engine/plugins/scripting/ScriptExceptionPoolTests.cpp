/*
 * Checks that exceptions thrown inside a Scope occupy pool slots, and that throws beyond the slots
 * or outside a Scope still work. The first test throws through a Guard, whose counter shows that
 * unwinding ran its destructor. The second keeps exceptions alive through exception_ptr, so slots
 * stay taken until the pointers go.
 */
#include "engine/plugins/scripting/ScriptExceptionPool.h"

#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <exception>
#include <string>
#include <vector>

namespace
{
struct Raised
{
    int number;
    double values[4];
};

struct Guard
{
    explicit Guard (int& count)
        : alive (count)
    {
        ++alive;
    }
    ~Guard() { --alive; }
    int& alive;
};

[[noreturn]] void raiseThroughGuard (int& alive, int number)
{
    Guard guard (alive);
    throw Raised{number, {1.0, 2.0, 3.0, 4.0}};
}

TEST (ScriptExceptionPool, AnExceptionInAScopeTakesASlotAndAllocatesNothing)
{
    int alive = 0;
    int inUseWhileCaught = -1;
    const ScriptExceptionPool::Scope scope;

    // The first throw on a thread sets up the runtime's own per-thread data.
    try
    {
        raiseThroughGuard (alive, 0);
    }
    catch (const Raised&)
    {
    }

    korvane::test::AllocationCounter counter;
    try
    {
        raiseThroughGuard (alive, 7);
    }
    catch (const Raised& raised)
    {
        // Read inside the handler, because the slot is given back once the handler ends and the
        // exception dies.
        inUseWhileCaught = ScriptExceptionPool::getNumSlotsInUse();
        EXPECT_EQ (raised.number, 7);
        EXPECT_EQ (raised.values[3], 4.0);
    }
    // Taken before the checks below, so nothing they allocate can enter the count.
    const auto allocations = counter.getCount();

    EXPECT_EQ (allocations, 0u);
    EXPECT_EQ (inUseWhileCaught, 1);
    EXPECT_EQ (ScriptExceptionPool::getNumSlotsInUse(), 0);
    EXPECT_EQ (alive, 0);
}

TEST (ScriptExceptionPool, MoreExceptionsThanSlotsAndOnesOutsideAScopeComeFromTheRuntime)
{
    const auto capture = [] (int number)
    {
        try
        {
            throw std::string (200, (char) ('a' + number % 26)); // a string that owns heap memory
        }
        catch (...)
        {
            return std::current_exception();
        }
    };

    std::vector<std::exception_ptr> held;
    {
        const ScriptExceptionPool::Scope scope;
        for (int i = 0; i < ScriptExceptionPool::numSlots + 4; ++i)
            held.push_back (capture (i));
    }
    // The Scope has ended, yet the held exceptions keep their slots; the four extra ones took
    // none.
    EXPECT_EQ (ScriptExceptionPool::getNumSlotsInUse(), ScriptExceptionPool::numSlots);

    held.push_back (capture (99));
    EXPECT_EQ (ScriptExceptionPool::getNumSlotsInUse(), ScriptExceptionPool::numSlots);

    for (std::size_t i = 0; i < held.size(); ++i)
    {
        try
        {
            std::rethrow_exception (held[i]);
        }
        catch (const std::string& text)
        {
            // The last element was made from 99, not from its index: 99 % 26 is 21, so its text is
            // all 'v'.
            EXPECT_EQ (text, std::string (200, (char) ('a' + (i + 1 == held.size() ? 99 : (int) i) % 26)));
        }
    }

    held.clear();
    EXPECT_EQ (ScriptExceptionPool::getNumSlotsInUse(), 0);
}

} // namespace
