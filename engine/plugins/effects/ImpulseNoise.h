#pragma once

#include <cstdint>

/** The seeded noise of the built-in impulses: a 48-bit linear congruential generator.

    Each draw sets state = (state * 0x5DEECE66D + 11) mod 2^48 and yields bits 16 to 47 of the new state;
    nextDouble scales that value by 2^-32 in double precision. Kept here rather than taken from a library,
    because the impulse files must come out the same on every build and every version.
*/
class ImpulseNoise
{
public:
    explicit ImpulseNoise (std::int64_t seed) noexcept
        : state ((std::uint64_t) seed & mask)
    {
    }

    /** The next 32-bit value. */
    std::uint32_t nextValue() noexcept
    {
        state = (state * multiplier + 11u) & mask;
        return (std::uint32_t) (state >> 16);
    }

    /** The next uniform number in [0, 1). */
    double nextDouble() noexcept { return (double) nextValue() / 4294967296.0; }

private:
    static constexpr std::uint64_t multiplier = 0x5DEECE66Dull;
    static constexpr std::uint64_t mask = (std::uint64_t{1} << 48) - 1;

    std::uint64_t state;
};
