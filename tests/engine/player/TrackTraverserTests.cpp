/*
 * Walks small tracks by calling advanceTo with chosen times and compares what the hooks recorded.
 * A call delivers at most one frame, with its notes, and the settings and markers that belong to
 * its time. A seek is only requested; the next advanceTo carries it out with the time it is given.
 * The remaining tests cover the frame search the kinds take part in, and the annotation of a whole
 * track.
 */
#include "engine/player/TrackTraverser.h"
#include "recognition/tracks/FingerAnnotator.h"
#include "recognition/tracks/GlobalGripAnnotator.h"
#include "support/recognition/TrackBuilders.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

using korvane::test::addFrame;
using korvane::test::fingersOf;

/** Records what the hooks are handed. */
struct RecordingTraverser : TrackTraverser
{
    void frameReached (TrackFrame& frame, int frameIndex, int timeMs) override
    {
        frames.push_back (frameIndex);
        times.push_back (timeMs);
        (void) frame;
        // The flag is cleared first, so the track is dropped once and not again at a later frame.
        if (replaceTrackOnNextFrame)
        {
            replaceTrackOnNextFrame = false;
            setTrack (nullptr); // the walk holds its own reference
        }
    }
    void frameNoteReached (TrackNote&, TrackFrame&, int frameIndex, int noteIndex) override
    {
        // Packs both indices into one number: 11 is note 1 of frame 1. This stays unambiguous
        // while a frame has fewer than ten notes.
        notes.push_back (frameIndex * 10 + noteIndex);
    }
    void markerReached (TrackFrame& grip) override { markers.push_back (grip.timeMs); }
    void started() override
    {
        // The override replaces the base method, so it has to call it for the base's own work at
        // the start to happen.
        TrackTraverser::started();
        ++startCount;
    }

    std::vector<int> frames, times, notes, markers;
    int startCount = 0;
    bool replaceTrackOnNextFrame = false;
};

// Frame i lies at 100 + 100 * i ms, so the first is at 100, not at 0, and each frame has two
// notes.
Track::Ptr trackWithFramesEvery100ms (int count)
{
    Track::Ptr track (new Track());
    for (int i = 0; i < count; ++i)
        addFrame (*track, {{0, 3}, {1, 2}}, 0, 0, 100 + 100 * i);
    return track;
}

TEST (TrackTraverser, DeliversOneReachedFramePerCall)
{
    RecordingTraverser t;
    t.advanceTo (1000); // no track: nothing
    t.setTrack (trackWithFramesEvery100ms (10));
    // 50 lies before the first frame at 100: the walk counts as started although no frame has been
    // delivered.
    t.advanceTo (50);
    EXPECT_TRUE (t.frames.empty());
    EXPECT_EQ (t.startCount, 1);

    // Frames 0 to 3 are all due at 450, yet two calls deliver only frames 0 and 1. Late frames are
    // caught up one by one, not skipped.
    t.advanceTo (450);
    t.advanceTo (450);
    EXPECT_EQ (t.frames, (std::vector<int>{0, 1}));
    EXPECT_EQ (t.notes, (std::vector<int>{0, 1, 10, 11}));
    EXPECT_EQ (t.startCount, 1);

    // The offset is added to the time passed in: 1000 + 0 makes frame 2 due, and the hook is
    // handed 1000, not the frame's own 300.
    t.setTimeOffset (1000);
    t.advanceTo (0);
    EXPECT_EQ (t.times.back(), 1000);
}

TEST (TrackTraverser, SeekFindsTheFirstFrameAtOrAfterTheTime)
{
    RecordingTraverser t;
    t.setTrack (trackWithFramesEvery100ms (10));
    t.requestSeek();
    t.advanceTo (550); // between frames 4 (500) and 5 (600)
    EXPECT_TRUE (t.frames.empty());
    EXPECT_EQ (t.getNextFrameIndex(), 5);
    // The seek has chosen frame 5 but does not deliver it early; it waits for its own time, 600.
    t.advanceTo (599);
    EXPECT_TRUE (t.frames.empty());
    t.advanceTo (600);
    EXPECT_EQ (t.frames, (std::vector<int>{5}));

    t.requestSeek();
    t.advanceTo (5000); // past the last frame
    // -1 means that no frame is left, so the later call at 6000 adds nothing.
    EXPECT_EQ (t.getNextFrameIndex(), -1);
    t.advanceTo (6000);
    EXPECT_EQ (t.frames.size(), 1u);

    t.rewind();
    t.advanceTo (6000);
    EXPECT_EQ (t.frames.size(), 1u);
    t.requestSeek();
    // Frame 0 lies exactly at 100, so the seek finds it and the same call delivers it.
    t.advanceTo (100);
    EXPECT_EQ (t.frames.back(), 0);
}

TEST (TrackTraverser, SettingsEventsAndMarkersAtTheFrameTime)
{
    auto track = trackWithFramesEvery100ms (3);
    // The key is the time at which the {kind, value} pairs take effect: after the call at 100 the
    // header is still untouched.
    track->settings[200] = {{2, 7}, {3, 9}, {0, 1}, {6, 99}};
    // release gives up the smart pointer's ownership, so the track's list takes the frame over.
    // Only this grip shares its time with a frame; the one at 250 must not be reported.
    track->grips.add (korvane::test::makeFrame ({}, 1, 3, 200).release());
    track->grips.add (korvane::test::makeFrame ({}, 2, 3, 250).release());

    RecordingTraverser t;
    t.setTrack (track);
    t.advanceTo (100);
    EXPECT_EQ (track->headerValues[3], 0);
    t.advanceTo (200);
    EXPECT_EQ (track->headerValues[0], 1);
    EXPECT_EQ (track->headerValues[3], 7); // kind 2 writes the 4th value
    EXPECT_EQ (track->headerValues[2], 9); // kind 3 the 3rd
    EXPECT_EQ (t.markers, (std::vector<int>{200}));
}

TEST (TrackTraverser, AHookMayDropTheTrackDuringTheWalk)
{
    RecordingTraverser t;
    t.setTrack (trackWithFramesEvery100ms (2));
    t.replaceTrackOnNextFrame = true;
    t.advanceTo (100);
    EXPECT_EQ (t.getTrack(), nullptr);
    EXPECT_EQ (t.notes.size(), 2u); // the frame's notes were still delivered
}

TEST (TrackTraverser, FindFrameIndexHonoursKinds)
{
    Track track;
    addFrame (track, {{0, 0}}, 0, 0, 100);
    addFrame (track, {{0, 0}}, 0, 2, 200);
    addFrame (track, {{0, 0}}, 0, 1, 300);
    // The frames differ in addFrame's third argument: 0, 2 and 1. Clearing the last flag skips the
    // one with 2 at 200, and clearing the first flag too skips the one with 1 at 300. Nothing is
    // left then, and the result is 3, the number of frames.
    EXPECT_EQ (findTrackFrameIndex (track, 150, true, true, true), 1);
    EXPECT_EQ (findTrackFrameIndex (track, 150, true, true, false), 2);
    EXPECT_EQ (findTrackFrameIndex (track, 150, false, true, false), 3);
    EXPECT_EQ (findTrackFrameIndex (track, 301, true, true, true), 3);
    // The same rule gives 0 for a track without frames, so a caller must compare the index with
    // the size before using it.
    EXPECT_EQ (findTrackFrameIndex (Track(), 0, true, true, true), 0);
}

TEST (TrackTraverser, AnnotationGivesKindNineNoFingers)
{
    auto build = [] (int kind)
    {
        Track::Ptr track (new Track());
        track->kind = (std::uint16_t) kind;
        addFrame (*track, {{0, 0}, {0, 3}}, 0, 0, 0);
        addFrame (*track, {{1, 2}, {2, 2}}, 0, 0, 100);
        addFrame (*track, {{3, 4}}, 0, 0, 200);
        addFrame (*track, {{3, 7}, {4, 8}}, 0, 0, 300);
        addFrame (*track, {{5, 0}}, 0, 0, 400);
        return track;
    };

    auto plain = build (0);
    Track::Ptr expected = build (0);
    // The expected result comes from running both annotators by hand, grips before fingers.
    GlobalGripAnnotator().annotate (*expected, true);
    FingerAnnotator().annotate (*expected, true);
    annotateTrack (*plain);
    EXPECT_FALSE (plain->grips.isEmpty());
    EXPECT_EQ (fingersOf (*plain), fingersOf (*expected));
    int fingered = 0;
    for (const auto& frame : fingersOf (*plain))
        for (int f : frame)
            fingered += f != 0 ? 1 : 0;
    // Without this, two tracks that both lack fingers would pass as equal.
    EXPECT_GT (fingered, 0);

    auto nine = build (9);
    annotateTrack (*nine);
    EXPECT_EQ (nine->grips.size(), plain->grips.size()); // segmented all the same
    for (const auto& frame : fingersOf (*nine))
        for (int f : frame)
            EXPECT_EQ (f, 0);
}

} // namespace
