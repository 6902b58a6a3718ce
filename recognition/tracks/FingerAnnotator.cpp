/*
 * Gives every note a finger by searching for a path of fingerings through the track, one fingering
 * per run of neighbouring frames with the same segment. FingeringProblem supplies the search with
 * successors, costs and the goal test; annotate then follows the resulting chain of nodes, writes
 * the fingers back to the notes and finally builds the segment grips.
 */
#include "recognition/tracks/FingerAnnotator.h"

#include "recognition/tracks/TrackSearch.h"
#include "recognition/tracks/TrackSearchStates.h"

namespace
{
struct FingeringProblem
{
    using State = FingeringState;

    const Track& track;

    int frameCount() const noexcept { return track.frames.size(); }

    // Tests the first frame of the run, not the last: with 8 frames, a run 3..7 is no goal yet and
    // needs the skip state that getSuccessors adds at 8.
    bool isGoal (const State& s) const noexcept { return s.first >= frameCount() - 1; }

    float cost (const State& from, const State& to) const noexcept
    {
        return fingeringCost (from.fingering, to.fingering);
    }

    void getSuccessors (const State& s, std::vector<State>& out) const
    {
        const int count = frameCount();
        const int begin = s.last + 1;
        if (begin >= count)
        {
            // Its last lies past the track, so annotate passes over it when writing fingers.
            State skip;
            skip.first = begin;
            skip.last = begin + 1;
            out.push_back (skip);
            return;
        }

        const auto segment = track.frames.getUnchecked (begin)->segment;
        Grip grip;
        int runLast = begin;
        for (int i = begin; i < count && track.frames.getUnchecked (i)->segment == segment; ++i)
        {
            grip.addGroupNotes (*track.frames.getUnchecked (i)); // a refused frame is left out
            runLast = i;
        }

        // Each fingering of the run's combined grip becomes one branch; with none, the path ends
        // here.
        FingeringList fingerings;
        grip.enumerateFingerings (fingerings, false);
        for (size_t j = 0; j < fingerings.size(); ++j)
        {
            State next;
            next.first = begin;
            next.last = runLast;
            next.fingering = fingerings[j];
            next.fingeringIndex = (int) j;
            out.push_back (next);
        }
    }
};

bool hasFingeredNote (const Track& track) noexcept
{
    for (auto* frame : track.frames)
        for (auto* note : frame->notes)
            if (note->finger >= 1 && note->finger <= 4)
                return true;
    return false;
}
} // namespace

bool FingerAnnotator::annotate (Track& track, bool keepFingers)
{
    if (track.stringCount > 6)
        return false;

    // One note with a finger from 1 to 4 is enough to keep the whole track as it is, without
    // building grips.
    if (keepFingers && hasFingeredNote (track))
        return true;

    const int count = track.frames.size();
    const FingeringProblem problem{track};
    TrackSearch<FingeringProblem> search (problem);

    const auto* node = search.solveTrack (count);
    if (node == nullptr)
        return false;

    for (; node != nullptr; node = node->child)
    {
        const int j = node->state.last;
        if (j < 0 || j >= count)
            continue;

        const auto segment = track.frames.getUnchecked (j)->segment;
        // Steps back from the run's last frame while the segment matches, so frames 7 down to 3
        // share one fingering.
        for (int k = j; k >= 0 && track.frames.getUnchecked (k)->segment == segment; --k)
            for (auto* note : track.frames.getUnchecked (k)->notes)
                note->finger = node->state.fingering.fingerAt (note->string, note->fret);
    }

    buildSegmentGrips (track);
    return true;
}
