// When a window's own size is put back: once sizes stop coming, once per burst, and not for ever against
// a window manager that answers every put-back with its own size again.
#include "app/shell/SizeRestorer.h"
#include "support/ui/ComponentTesting.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
const juce::Rectangle<int> imposed (0, 0, 1600, 1000);

struct Restores
{
    int count = 0;
    /** What the window manager does with a put-back; nothing unless set. */
    std::function<void()> answer;
};
} // namespace

TEST (SizeRestorer, PutsTheSizeBackOnceTheSizesStopComing)
{
    Restores restores;
    SizeRestorer restorer{[&] { ++restores.count; }};

    restorer.sizeImposed (imposed);
    EXPECT_EQ (restores.count, 0) << "not while the frame may still be dragged";
    EXPECT_TRUE (runMessageLoopUntil ([&] { return restores.count == 1; }, 5000));

    // A drag of the frame's edge: one size after another, each before the last could be put back, and
    // one put-back after the last.
    for (int step = 0; step < 10; ++step)
        restorer.sizeImposed (imposed.withWidth (1000 + step * 10));
    EXPECT_EQ (restores.count, 1);
    EXPECT_TRUE (runMessageLoopUntil ([&] { return restores.count == 2; }, 5000));
    runMessageLoop (2 * SizeRestorer::settleMs);
    EXPECT_EQ (restores.count, 2);

    // A put-back that held: the same size imposed much later is a new one, and put back.
    runMessageLoop (SizeRestorer::refusalMs + 100);
    restorer.sizeImposed (imposed.withWidth (1090));
    EXPECT_TRUE (runMessageLoopUntil ([&] { return restores.count == 3; }, 5000));
    EXPECT_FALSE (restorer.hasGivenUp());
}

TEST (SizeRestorer, GivesUpOnAWindowManagerThatAnswersEachPutBackWithItsSize)
{
    Restores restores;
    SizeRestorer* self = nullptr;
    SizeRestorer restorer{[&]
                          {
                              ++restores.count;
                              // A tiling window manager: its tile's size again, at once.
                              if (restores.answer != nullptr)
                                  restores.answer();
                          }};
    self = &restorer;
    restores.answer = [&] { self->sizeImposed (imposed); };

    restorer.sizeImposed (imposed);
    EXPECT_TRUE (runMessageLoopUntil ([&] { return restores.count == SizeRestorer::maxRefusals; }, 10000));
    runMessageLoop (3 * SizeRestorer::settleMs);
    EXPECT_EQ (restores.count, SizeRestorer::maxRefusals) << "a few rounds, then the size is left";
    EXPECT_TRUE (restorer.hasGivenUp());

    // The window manager keeps telling that size: left alone.
    restores.answer = nullptr;
    restorer.sizeImposed (imposed);
    runMessageLoop (3 * SizeRestorer::settleMs);
    EXPECT_EQ (restores.count, SizeRestorer::maxRefusals);

    // Another size (a new tile, or the user's) is put back again.
    restorer.sizeImposed (imposed.withHeight (700));
    EXPECT_TRUE (runMessageLoopUntil ([&] { return restores.count == SizeRestorer::maxRefusals + 1; }, 5000));
    EXPECT_FALSE (restorer.hasGivenUp());
}
