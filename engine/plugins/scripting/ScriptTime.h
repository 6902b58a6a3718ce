#pragma once

#include <cstdint>

/** The time MIDI Machine scripts took on the calling thread, so that the audio thread can tell how much
    of a block went to scripts. Plain thread-local counting: nothing allocates, locks or waits. */
namespace ScriptTime
{
namespace detail
{
inline thread_local std::int64_t spentNs = 0;
}

/** Adds the time one script call took on this thread. */
inline void add (std::int64_t ns) noexcept
{
    detail::spentNs += ns > 0 ? ns : 0;
}

/** The time scripts took on this thread since the last take, which starts the count afresh. */
inline std::int64_t take() noexcept
{
    const auto spent = detail::spentNs;
    detail::spentNs = 0;
    return spent;
}
} // namespace ScriptTime
