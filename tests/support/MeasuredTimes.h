#pragma once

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
} // namespace korvane::test
