/*
 * Finds the earliest matching frame by halving long ranges and scanning short ones from front to
 * back.
 */
#include "recognition/tracks/Track.h"

namespace
{
bool isWantedKind (std::int32_t kind, bool wantKind1, bool wantKind0, bool wantKind2) noexcept
{
    return (kind == 1 && wantKind1) || (kind == 0 && wantKind0) || (kind == 2 && wantKind2);
}
} // namespace

int findTrackEventFrom (const Track& track, int timeMs, int first, int last, bool wantKind1, bool wantKind0,
                        bool wantKind2)
{
    first = juce::jmax (first, 0);
    last = juce::jmin (last, track.frames.size() - 1);

    // For 0 to 11, half is 5: 0 to 4 is searched first, then 5 to 11 by the scan below. The lower
    // half goes first so that the lowest matching index wins.
    while (last - first >= 11 && track.frames.getUnchecked (last)->timeMs >= timeMs)
    {
        const int half = (last - first) / 2;
        const int found = findTrackEventFrom (track, timeMs, first, first + half - 1, wantKind1, wantKind0, wantKind2);
        if (found >= 0)
            return found;
        first += half;
    }

    for (int i = first; i <= last; ++i)
    {
        const auto& frame = *track.frames.getUnchecked (i);
        if (frame.timeMs >= timeMs && isWantedKind (frame.kind, wantKind1, wantKind0, wantKind2))
            return i;
    }
    return -1;
}
