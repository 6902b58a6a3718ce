#pragma once

#include <cstdint>
#include <ctime>

namespace korvane::test
{
/** False in the sanitizer trees. They check what the code does; its times there (several times those of
    the shipped build, with the checks' own work inside the measured calls) say nothing of the bounds the
    shipped build keeps, which the ordinary run checks. */
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool timesAreMeasured = false;
#else
inline constexpr bool timesAreMeasured = true;
#endif

/** The calling thread's own running time, in nanoseconds: what a call cost the thread, whatever else
    the machine ran meanwhile. */
inline std::int64_t threadRunningNs()
{
    timespec t{};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (std::int64_t) t.tv_sec * 1000000000 + t.tv_nsec;
}
} // namespace korvane::test
