/*
 * Builds tracks by hand and flattens them into plain vectors, so that a test can compare a track's
 * segments or fingers in one expression.
 */
#pragma once

#include "recognition/tracks/Track.h"

#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

namespace korvane::test
{

/** A (string, fret) pair of a hand-built note. */
using Position = std::pair<int, int>;

inline std::unique_ptr<TrackFrame> makeFrame (std::initializer_list<Position> positions, int segment = 0, int kind = 0,
                                              int timeMs = 0)
{
    auto frame = std::make_unique<TrackFrame>();
    for (const auto& p : positions)
        frame->notes.add (new TrackNote ((std::uint8_t) p.first, (std::uint8_t) p.second));
    // The cast keeps the low 8 bits, so segment 256 would be stored as 0; strings and frets narrow
    // alike.
    frame->segment = (std::uint8_t) segment;
    frame->kind = kind;
    frame->timeMs = timeMs;
    return frame;
}

inline TrackFrame& addFrame (Track& track, std::initializer_list<Position> positions, int segment = 0, int kind = 0,
                             int timeMs = 0)
{
    // release() gives the frame up to the track's list, so the returned reference is good only
    // while that entry exists.
    return *track.frames.add (makeFrame (positions, segment, kind, timeMs).release());
}

inline std::vector<int> segmentsOf (const Track& track)
{
    std::vector<int> ids;
    for (auto* frame : track.frames)
        ids.push_back (frame->segment);
    return ids;
}

inline std::vector<std::vector<int>> fingersOf (const Track& track)
{
    std::vector<std::vector<int>> fingers;
    for (auto* frame : track.frames)
    {
        // Added before the notes are read, so a frame without notes still gets an empty list and
        // indexes match the track's: frames of 2, 0 and 1 notes give sizes 2, 0, 1.
        fingers.emplace_back();
        for (auto* note : frame->notes)
            fingers.back().push_back (note->finger);
    }
    return fingers;
}

} // namespace korvane::test
