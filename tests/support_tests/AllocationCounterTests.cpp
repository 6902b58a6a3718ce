/*
 * Checks that AllocationCounter counts heap allocations made by its own thread between its
 * construction and each reading. A test opens a counter, does a known amount of allocating and
 * compares the count exactly wherever the number is certain. Each reading is a running total, so a
 * later expectation includes the earlier allocations.
 */
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

using korvane::test::AllocationCounter;

TEST (AllocationCounter, CountsNewAndVectorGrowthOnThisThread)
{
    AllocationCounter counter;
    EXPECT_EQ (counter.getCount(), 0u);

    auto p = std::make_unique<int> (3);
    EXPECT_EQ (counter.getCount(), 1u);

    std::vector<float> v;
    // Growing an empty vector to 100 floats takes one block, so the total goes from 1 to 2.
    v.resize (100);
    EXPECT_EQ (counter.getCount(), 2u);
}

TEST (AllocationCounter, CountsMallocWhenItCanSeeIt)
{
    if (! korvane::test::allocationCounterSeesMalloc())
        GTEST_SKIP() << "malloc belongs to the sanitizer in this build";

    AllocationCounter counter;
    // volatile, so the compiler cannot elide the malloc/free pair
    void* volatile p = std::malloc (64);
    // Freeing before the reading shows that a release adds nothing: one malloc and one free still
    // give 1.
    std::free (p);
    EXPECT_EQ (counter.getCount(), 1u);
}

TEST (AllocationCounter, IgnoresOtherThreadsAndStackWork)
{
    AllocationCounter counter;
    float stackBuffer[256] = {};
    stackBuffer[3] = 1.0f;

    // The thread object itself may allocate here; what the other thread does must not count.
    const auto before = counter.getCount();
    std::thread other (
        []
        {
            std::vector<int> v (1000);
            (void) v;
        });
    // The other thread may fill its vector before or after this reading, so the exact comparison
    // waits until join has returned.
    const auto afterStart = counter.getCount();
    other.join();

    EXPECT_EQ (counter.getCount(), afterStart);
    EXPECT_LE (afterStart - before, 2u);
    EXPECT_EQ (stackBuffer[3], 1.0f);
}

TEST (AllocationCounter, NestedCountersEachSeeTheirOwnSpan)
{
    AllocationCounter outer;
    auto a = std::make_unique<int> (1);
    {
        AllocationCounter inner;
        auto b = std::make_unique<int> (2);
        EXPECT_EQ (inner.getCount(), 1u);
    }
    EXPECT_EQ (outer.getCount(), 2u);
}
