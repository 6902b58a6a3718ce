/*
 * Replaces the global operator new and delete and, outside sanitizer builds, malloc, calloc and
 * realloc, so that allocations can be counted per thread. The allocating replacements report to
 * noteAllocation, which raises a thread-local total only while a counter lives on that thread. A
 * counter remembers the total at its construction and reports the difference, so the total needs
 * no reset and counters can nest.
 */
#include "support/AllocationCounter.h"

#include <cstdlib>
#include <new>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#    define KORVANE_COUNT_MALLOC 0
#else
#    define KORVANE_COUNT_MALLOC 1
#endif

namespace
{
// Plain thread_local ints: no constructor, so they are safe to touch from inside the allocator.
thread_local int activeCounters = 0;
thread_local std::size_t countedAllocations = 0;

inline void noteAllocation() noexcept
{
    if (activeCounters > 0)
        ++countedAllocations;
}

#if KORVANE_COUNT_MALLOC
// Above zero while operator new is inside its own request for memory; the malloc replacement below
// then stays silent.
thread_local int insideOperatorNew = 0;
#endif

void* allocateOrThrow (std::size_t size)
{
    noteAllocation();
#if KORVANE_COUNT_MALLOC
    ++insideOperatorNew; // operator new's own malloc is not counted twice
#endif
    // malloc (0) may return null, which would look like a failure here, so an empty request asks
    // for one byte.
    void* p = std::malloc (size == 0 ? 1 : size);
#if KORVANE_COUNT_MALLOC
    --insideOperatorNew;
#endif
    if (p == nullptr)
        throw std::bad_alloc();
    return p;
}

void* allocateAlignedOrThrow (std::size_t size, std::align_val_t alignment)
{
    noteAllocation();
    void* p = nullptr;
#if KORVANE_COUNT_MALLOC
    ++insideOperatorNew;
#endif
    // posix_memalign accepts only multiples of the pointer size, so on a 64-bit machine an
    // alignment of 4 is raised to 8. It reports failure through its result.
    const int rc = posix_memalign (
        &p,
        static_cast<std::size_t> (alignment) < sizeof (void*) ? sizeof (void*) : static_cast<std::size_t> (alignment),
        size == 0 ? 1 : size);
#if KORVANE_COUNT_MALLOC
    --insideOperatorNew;
#endif
    if (rc != 0)
        throw std::bad_alloc();
    return p;
}
} // namespace

#if KORVANE_COUNT_MALLOC
extern "C"
{
    // The C library's own entry points: calling malloc from its replacement would recurse for
    // ever.
    void* __libc_malloc (std::size_t);
    void* __libc_calloc (std::size_t, std::size_t);
    void* __libc_realloc (void*, std::size_t);

    void* malloc (std::size_t size)
    {
        if (insideOperatorNew == 0)
            noteAllocation();
        return __libc_malloc (size);
    }

    void* calloc (std::size_t n, std::size_t size)
    {
        noteAllocation();
        return __libc_calloc (n, size);
    }

    void* realloc (void* p, std::size_t size)
    {
        // Counts one even when the block shrinks or grows in place.
        noteAllocation();
        return __libc_realloc (p, size);
    }
}
#endif

void* operator new (std::size_t size)
{
    return allocateOrThrow (size);
}
void* operator new[] (std::size_t size)
{
    return allocateOrThrow (size);
}
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    // An exception leaving a noexcept function would end the program, so failure becomes null
    // here.
    try
    {
        return allocateOrThrow (size);
    }
    catch (...)
    {
        return nullptr;
    }
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try
    {
        return allocateOrThrow (size);
    }
    catch (...)
    {
        return nullptr;
    }
}
void* operator new (std::size_t size, std::align_val_t a)
{
    return allocateAlignedOrThrow (size, a);
}
void* operator new[] (std::size_t size, std::align_val_t a)
{
    return allocateAlignedOrThrow (size, a);
}
void operator delete (void* p) noexcept
{
    std::free (p);
}
void operator delete[] (void* p) noexcept
{
    std::free (p);
}
void operator delete (void* p, std::size_t) noexcept
{
    std::free (p);
}
void operator delete[] (void* p, std::size_t) noexcept
{
    std::free (p);
}
// Memory from posix_memalign is released with plain free, so the aligned forms need no path of
// their own.
void operator delete (void* p, std::align_val_t) noexcept
{
    std::free (p);
}
void operator delete[] (void* p, std::align_val_t) noexcept
{
    std::free (p);
}
void operator delete (void* p, std::size_t, std::align_val_t) noexcept
{
    std::free (p);
}
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept
{
    std::free (p);
}

namespace korvane::test
{

AllocationCounter::AllocationCounter() noexcept
    : startCount (countedAllocations)
{
    ++activeCounters;
}

AllocationCounter::~AllocationCounter() noexcept
{
    // Must run on the thread that made the counter, since activeCounters is separate for each
    // thread.
    --activeCounters;
}

std::size_t AllocationCounter::getCount() const noexcept
{
    // With a total of 5 at construction and 7 now, this gives 2.
    return countedAllocations - startCount;
}

bool allocationCounterSeesMalloc() noexcept
{
    return KORVANE_COUNT_MALLOC != 0;
}

} // namespace korvane::test
