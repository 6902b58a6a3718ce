#pragma once

#include <cstddef>

namespace korvane::test
{

/** Counts the heap allocations made on the current thread while it exists.

    The test executables replace the global allocation functions; while at least one counter is
    alive on a thread, every operator new and malloc on that thread is counted. Use it to prove that
    a real-time path allocates nothing:

    @code
    process (block);                      // warm-up
    AllocationCounter counter;
    process (block);
    EXPECT_EQ (counter.getCount(), 0u);
    @endcode
*/
class AllocationCounter
{
public:
    AllocationCounter() noexcept;
    ~AllocationCounter() noexcept;

    /** The allocations counted on this thread since this counter was made. */
    std::size_t getCount() const noexcept;

    AllocationCounter (const AllocationCounter&) = delete;
    AllocationCounter& operator= (const AllocationCounter&) = delete;

private:
    std::size_t startCount;
};

/** True when the counter also sees malloc, calloc and realloc (not under sanitizers, which own them). */
bool allocationCounterSeesMalloc() noexcept;

} // namespace korvane::test
