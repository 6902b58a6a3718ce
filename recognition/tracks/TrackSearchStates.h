#pragma once

#include "recognition/chords/Grip.h"

#include <tuple>

/** A state of the segmentation search: frames first to last (inclusive) played with one grip. */
struct SegmentState
{
    int first = 0;
    int last = 0;
    Grip grip;

    std::tuple<int, int, int> key() const noexcept { return {first, last, 0}; }
};

/** A state of the finger search: frames first to last played with the segment's fingering number
    fingeringIndex.
*/
struct FingeringState
{
    int first = 0;
    int last = 0;
    Fingering fingering;
    int fingeringIndex = 0;

    std::tuple<int, int, int> key() const noexcept { return {first, last, fingeringIndex}; }
};

/** The cost of a segment: 1 for single notes, more for a grip that holds several positions on a string. */
inline float segmentCost (const SegmentState& state) noexcept
{
    if (state.grip.singleNotesOnly != 0)
        return 1.0f;
    return 1.0f + 0.5f * (float) state.grip.extraPositions();
}
