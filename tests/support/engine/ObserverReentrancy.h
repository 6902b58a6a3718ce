#pragma once

#include <gtest/gtest.h>

#include <array>
#include <functional>

namespace korvane::test
{

/** Checks that an observer list survives observers that change it from inside a delivery.

    A test gives it three ways into the list under test (add observer i, remove observer i, deliver
    once) and makes each of its observers call told (i) whenever it is told anything. runAllCases()
    then registers observers 0 to 2, lets observer 1 act during a first delivery (remove itself,
    remove 0, which was told already, remove 2, which was not, or add 3), and checks who was told
    in that delivery and in a second one.
*/
class ObserverReentrancy
{
public:
    static constexpr int numObservers = 4;
    using Counts = std::array<int, numObservers>;

    std::function<void (int)> addObserver;
    std::function<void (int)> removeObserver;
    std::function<void()> deliver;

    /** Called by observer index each time the list tells it something. */
    void told (int index)
    {
        ++counts[(size_t) index];
        if (index != 1 || actionDone)
            return;
        actionDone = true;
        switch (action)
        {
        case Action::removeSelf:
            removeObserver (1);
            break;
        case Action::removeEarlier:
            removeObserver (0);
            break;
        case Action::removeLater:
            removeObserver (2);
            break;
        case Action::addNew:
            addObserver (3);
            break;
        }
    }

    /** Runs every case; the list must be empty before and is empty after. */
    void runAllCases()
    {
        const struct
        {
            const char* name;
            Action action;
            Counts firstDelivery, secondDelivery;
        } cases[] = {
            {"1 removes itself", Action::removeSelf, {1, 1, 1, 0}, {1, 0, 1, 0}},
            {"1 removes 0, told before it", Action::removeEarlier, {1, 1, 1, 0}, {0, 1, 1, 0}},
            {"1 removes 2, not told yet", Action::removeLater, {1, 1, 0, 0}, {1, 1, 0, 0}},
            {"1 adds 3", Action::addNew, {1, 1, 1, 0}, {1, 1, 1, 1}},
        };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.name);
            for (int i = 0; i < 3; ++i)
                addObserver (i);
            action = c.action;
            actionDone = false;

            counts = {};
            deliver();
            EXPECT_EQ (counts, c.firstDelivery) << "first delivery";
            counts = {};
            deliver();
            EXPECT_EQ (counts, c.secondDelivery) << "second delivery";

            for (int i = 0; i < numObservers; ++i)
                removeObserver (i);
        }
    }

private:
    enum class Action
    {
        removeSelf,
        removeEarlier,
        removeLater,
        addNew
    };

    Counts counts{};
    Action action = Action::removeSelf;
    bool actionDone = true;
};

} // namespace korvane::test
