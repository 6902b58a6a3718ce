/*
 * Checks that copying a TrackFrame gives independent notes, and that findTrackEventFrom returns
 * the first frame in an index range that is late enough and of a wanted kind. The search is tested
 * with a table of small ranges and then against a plain linear scan on a longer track. The time
 * order is broken on purpose there, so a search that relied on sorted times would give wrong
 * answers.
 */
#include "recognition/tracks/Track.h"
#include "support/recognition/TrackBuilders.h"

#include <gtest/gtest.h>

namespace
{

using namespace korvane::test;

TEST (TrackFrame, CopiesDeeplyWithEveryField)
{
    TrackFrame source;
    source.kind = 2;
    source.timeMs = 1234;
    source.carriedValue = 0.5f;
    source.root = 7;
    source.chordType = 11;
    source.segment = 9;
    source.carriedMark = 255;
    source.tuning.openNote[0] = 38;
    source.tuning.offset = -12;
    source.carriedInt = -3;
    auto* note = source.notes.add (new TrackNote (3, 5, 90));
    note->finger = 2;
    note->properties = std::make_unique<TrackNote::PropertyMap>();
    (*note->properties)[7u] = 42u;

    const TrackFrame copy (source);
    // The source is changed after the copy was made. If the copy shared the note or its property
    // map, the checks below would see fret 6 and value 1.
    note->fret = 6;
    (*note->properties)[7u] = 1u;

    ASSERT_EQ (copy.notes.size(), 1);
    EXPECT_EQ (copy.notes[0]->fret, 5);
    EXPECT_EQ (copy.notes[0]->finger, 2);
    EXPECT_EQ (copy.notes[0]->velocity, 90);
    // Asserted, not just expected, because the next line dereferences the pointer.
    ASSERT_NE (copy.notes[0]->properties, nullptr);
    EXPECT_EQ (copy.notes[0]->properties->at (7u), 42u);
    EXPECT_EQ (copy.kind, 2);
    EXPECT_EQ (copy.timeMs, 1234);
    EXPECT_EQ (copy.root, 7);
    EXPECT_EQ (copy.chordType, 11);
    EXPECT_EQ (copy.segment, 9);
    EXPECT_EQ (copy.carriedMark, 255);
    EXPECT_EQ (copy.carriedInt, -3);
    EXPECT_EQ (copy.tuning.openNote[0], 38);
    EXPECT_EQ (copy.tuning.offset, -12);

    const TrackFrame fresh;
    EXPECT_EQ (fresh.tuning, Tuning());
    EXPECT_EQ (fresh.tuning.stringCount, 6);
    // Index 6 lies past the six strings in use, yet the default tuning still fills it.
    EXPECT_EQ (fresh.tuning.openNote[6], 69);
    EXPECT_EQ (fresh.tuning.offset, 0);
}

//==============================================================================
/** Frames at 0, 10, 20 ... ms with the given kinds. */
Track::Ptr trackOfKinds (const std::vector<int>& kinds)
{
    Track::Ptr track (new Track());
    for (size_t i = 0; i < kinds.size(); ++i)
        addFrame (*track, {}, 0, kinds[i], (int) i * 10);
    return track;
}

// The reference answer for the long ranges. Both ends of the range are inclusive and are clipped
// to the track, and a frame of kind 3 never matches, whatever the flags say.
int linearSearch (const Track& t, int timeMs, int first, int last, bool k1, bool k0, bool k2)
{
    for (int i = juce::jmax (first, 0); i <= last && i < t.frames.size(); ++i)
    {
        const auto* f = t.frames[i];
        if (f->timeMs >= timeMs && ((f->kind == 1 && k1) || (f->kind == 0 && k0) || (f->kind == 2 && k2)))
            return i;
    }
    return -1;
}

TEST (FindTrackEventFrom, SmallRangesScanInOrder)
{
    const auto track = trackOfKinds ({0, 1, 2, 0, 3, 1});
    // The flags stand in the order kind 1, kind 0, kind 2, as in the call below, and expected is a
    // frame index or -1. For example, time 10 with only kind 0 skips frame 0 as too early and
    // finds frame 3 at 30 ms.
    struct Case
    {
        int timeMs, first, last;
        bool k1, k0, k2;
        int expected;
    } cases[] = {
        {0, 0, 5, true, true, true, 0},      {1, 0, 5, true, true, true, 1}, // the first frame at or after the time
        {10, 0, 5, false, true, false, 3},                                   // kind 0 only
        {0, 0, 5, false, false, true, 2},                                    // kind 2 only
        {0, 2, 4, true, false, false, -1},                                   // kind 1 lies outside the range
        {0, 0, 5, false, false, false, -1},  {41, 0, 5, true, true, true, 5},
        {51, 0, 5, true, true, true, -1},    // none late enough
        {0, 4, 4, true, true, true, -1},     // kind 3 is never wanted
        {0, -4, 100, false, true, false, 0}, // indices outside the track are clipped
    };
    for (const auto& c : cases)
        EXPECT_EQ (findTrackEventFrom (*track, c.timeMs, c.first, c.last, c.k1, c.k0, c.k2), c.expected)
            << c.timeMs << " " << c.first << ".." << c.last;

    // An empty track is searched with last = -1, the index of its last frame by the usual size -
    // 1.
    Track empty;
    EXPECT_EQ (findTrackEventFrom (empty, 0, 0, -1, true, true, true), -1);
}

TEST (FindTrackEventFrom, LongRangesSplitButFindTheFirstMatch)
{
    // 40 frames, kinds cycling 0 1 2 3, with times that go back once so halves matter.
    std::vector<int> kinds;
    for (int i = 0; i < 40; ++i)
        kinds.push_back (i % 4);
    auto track = trackOfKinds (kinds);
    track->frames[20]->timeMs = 5;
    // Frame 37 is now the only one at 999 ms or later. Its kind is 37 % 4 = 1, so times 999 and
    // 1000 match only when kind 1 is wanted and the range reaches it.
    track->frames[37]->timeMs = 1000;

    // Covers 9 times, 4 starts, 3 ends and 7 masks, 756 searches in all. The ends give ranges of
    // 12 and 13 frames and one that runs to the end of the track.
    for (int timeMs : {0, 5, 6, 150, 205, 390, 999, 1000, 1001})
        for (int first : {0, 3, 11, 19})
            for (int last : {first + 11, first + 12, 39})
                for (int mask = 1; mask < 8; ++mask)
                {
                    // Each mask bit switches one kind on, so mask 5 wants kinds 1 and 2. Mask 0 is
                    // left out of the loop.
                    const bool k1 = mask & 1, k0 = mask & 2, k2 = mask & 4;
                    EXPECT_EQ (findTrackEventFrom (*track, timeMs, first, last, k1, k0, k2),
                               linearSearch (*track, timeMs, first, last, k1, k0, k2))
                        << timeMs << " " << first << ".." << last << " kinds " << mask;
                }

    // Frame 10 is at 100 ms and 10 % 4 = 2, so the very first frame that is late enough already
    // matches.
    EXPECT_EQ (findTrackEventFrom (*track, 100, 0, 39, false, false, true), 10);
    EXPECT_EQ (findTrackEventFrom (*track, 2000, 0, 39, true, true, true), -1);
}

} // namespace
