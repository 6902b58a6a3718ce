/*
 * Cuts a track into segments by a cheapest-path search whose states are frame spans, each with the
 * grip built up over it. The search only reads the track. The ids go into the frames once a path
 * is found, and the grips are rebuilt after that because they are derived from the ids.
 */
#include "recognition/tracks/GlobalGripAnnotator.h"

#include "recognition/tracks/TrackSearch.h"
#include "recognition/tracks/TrackSearchStates.h"

namespace
{
struct SegmentationProblem
{
    using State = SegmentState;

    /** How far past the previous segment a segment may reach. */
    static constexpr int maxLookAhead = 32;

    const Track& track;

    int frameCount() const noexcept { return track.frames.size(); }

    bool isGoal (const State& s) const noexcept { return s.first >= frameCount() - 1; }

    float cost (const State&, const State& to) const noexcept { return segmentCost (to); }

    void getSuccessors (const State& s, std::vector<State>& out) const
    {
        const int count = frameCount();
        const int begin = s.last + 1;
        State next;
        next.first = begin;

        bool added = false;
        for (int i = begin; i < s.last + maxLookAhead && i < count;)
        {
            // The grip grows from one span to the next, so each state pushed carries on the grip
            // of the shorter spans before it. A refused group ends the list.
            if (! next.grip.addGroupToSegment (*track.frames.getUnchecked (i)))
                break;

            // Frames without notes join the span before them: with frames 3 and 4 empty, a span
            // from 2 ends at 4, not at 2.
            int j = i;
            while (j + 1 < count && track.frames.getUnchecked (j + 1)->notes.isEmpty())
                ++j;

            next.last = j;
            out.push_back (next);
            added = true;
            i = j + 1;
        }

        // Also reached once s ends on the last frame: begin is then count, which isGoal accepts,
        // so the path can close.
        if (! added)
        {
            State skip;
            skip.first = begin;
            skip.last = begin + 1;
            out.push_back (skip);
        }
    }
};

bool isSegmented (const Track& track) noexcept
{
    for (auto* frame : track.frames)
        if (! TrackFrame::isUnsegmentedId (frame->segment))
            return true;
    return false;
}
} // namespace

bool GlobalGripAnnotator::annotate (Track& track, bool keepSegments)
{
    if (track.stringCount > 6)
        return false;

    if (keepSegments && isSegmented (track))
    {
        buildSegmentGrips (track);
        return true;
    }

    const int count = track.frames.size();
    const SegmentationProblem problem{track};
    TrackSearch<SegmentationProblem> search (problem);

    const auto* node = search.solveTrack (count);
    if (node == nullptr)
        return false;

    // The goal's span is {count - 1, count}, or {-1, 0} for an empty track, hence both bounds on
    // i.
    for (int k = 0; node != nullptr; node = node->child, ++k)
        for (int i = juce::jmax (node->state.first, 0); i <= node->state.last && i < count; ++i)
            track.frames.getUnchecked (i)->segment = (std::uint8_t) k;

    buildSegmentGrips (track);
    return true;
}
