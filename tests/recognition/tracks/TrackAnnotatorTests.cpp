/*
 * Runs the annotators that split a track into playable segments, choose fingers and name chords,
 * and tests the TrackSearch template on a small problem of its own. Tracks are built frame by
 * frame, annotated in place and read back as segment numbers, fingers and grips. Finger and chord
 * annotation work segment by segment, so the segments have to be set first, either by hand or by
 * GlobalGripAnnotator. The searches must not share state, which a run on two threads checks.
 */
#include "recognition/tracks/FingerAnnotator.h"
#include "recognition/tracks/GlobalGripAnnotator.h"
#include "recognition/tracks/RootAnnotator.h"
#include "recognition/tracks/TrackSearch.h"
#include "support/recognition/TrackBuilders.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{

using namespace korvane::test;
using Segments = std::vector<int>;
using Fingers = std::vector<std::vector<int>>;

// Returns the string and fret pairs of each grip in track order, and also checks that each grip
// frame carries gripKind.
std::vector<std::vector<Position>> gripPositions (const Track& track)
{
    std::vector<std::vector<Position>> grips;
    for (auto* grip : track.grips)
    {
        EXPECT_EQ (grip->kind, TrackFrame::gripKind);
        grips.emplace_back();
        for (auto* note : grip->notes)
            grips.back().emplace_back (note->string, note->fret);
    }
    return grips;
}

/** Open string, fretted note, a chord at fret 2 with an empty frame and a note at fret 4, two notes the
    fret-2 window cannot reach, and a last open string.
*/
void fillSegmentationTrack (Track& track)
{
    addFrame (track, {{0, 0}});
    addFrame (track, {{0, 3}});
    addFrame (track, {{1, 2}, {2, 2}});
    addFrame (track, {});
    addFrame (track, {{3, 4}});
    addFrame (track, {{3, 7}});
    addFrame (track, {{3, 7}, {4, 8}});
    addFrame (track, {{5, 0}});
}

TEST (GlobalGripAnnotator, SegmentsATrackIntoPlayableShapes)
{
    Track track;
    fillSegmentationTrack (track);

    ASSERT_TRUE (GlobalGripAnnotator().annotate (track, true));
    // The start covers frames 0 and 1, the empty frame joins the chord's segment, and the goal covers the
    // last frame alone.
    EXPECT_EQ (segmentsOf (track), (Segments{0, 0, 1, 1, 1, 2, 2, 3}));

    using P = std::vector<Position>;
    // There is one grip per segment, holding the positions of its frames without repeats: (3, 7)
    // occurs in two frames of segment 2 but once in its grip.
    EXPECT_EQ (gripPositions (track),
               (std::vector<P>{P{{0, 0}, {0, 3}}, P{{1, 2}, {2, 2}, {3, 4}}, P{{3, 7}, {4, 8}}, P{{5, 0}}}));
}

TEST (GlobalGripAnnotator, KeepsExistingSegmentsAndRefusesWideTuningsAndFindsTrivialPaths)
{
    Track segmented;
    addFrame (segmented, {{0, 1}}, 4);
    addFrame (segmented, {{1, 1}}, 4);
    addFrame (segmented, {{2, 9}}, 255);
    // With true as the second argument, segments already on the track are kept, even the value
    // 255, and only the grips are added, here one for each of the two segment numbers.
    ASSERT_TRUE (GlobalGripAnnotator().annotate (segmented, true));
    EXPECT_EQ (segmentsOf (segmented), (Segments{4, 4, 255}));
    EXPECT_EQ (segmented.grips.size(), 2);

    // More than six strings makes both annotators return false and leaves the track as it was,
    // with no segment written and no grip added.
    Track seven;
    seven.stringCount = 7;
    addFrame (seven, {{0, 1}});
    EXPECT_FALSE (GlobalGripAnnotator().annotate (seven, false));
    EXPECT_FALSE (FingerAnnotator().annotate (seven, false));
    EXPECT_EQ (seven.frames[0]->segment, 0);
    EXPECT_TRUE (seven.grips.isEmpty());

    // One frame: the start is already the goal; the path is start then goal, and the goal covers the frame.
    Track single;
    addFrame (single, {{2, 3}});
    ASSERT_TRUE (GlobalGripAnnotator().annotate (single, false));
    EXPECT_EQ (segmentsOf (single), (Segments{1}));
    EXPECT_EQ (single.grips.size(), 1);

    // A track without frames counts as success, not failure, for all three annotators.
    Track empty;
    EXPECT_TRUE (GlobalGripAnnotator().annotate (empty, false));
    EXPECT_TRUE (FingerAnnotator().annotate (empty, false));
    EXPECT_TRUE (RootAnnotator().annotate (empty));
}

TEST (GlobalGripAnnotator, AFrameEvenAFreshGripRefusesIsSkippedWithTheNext)
{
    Track track;
    addFrame (track, {{0, 1}});
    addFrame (track, {{0, 2}});
    addFrame (track, {{3, 1}, {2, 2}, {4, 2}, {1, 3}, {0, 4}}); // needs five fingers
    addFrame (track, {{2, 5}});
    addFrame (track, {{2, 6}});
    addFrame (track, {{2, 7}});

    ASSERT_TRUE (GlobalGripAnnotator().annotate (track, false));
    // Frame 2 cannot be gripped, so it shares segment 1 with frame 3. Frame 4 then forms segment
    // 2, and the goal takes the last frame as segment 3.
    EXPECT_EQ (segmentsOf (track), (Segments{0, 0, 1, 1, 2, 3}));
}

/** Segment 2 needs all four fingers; segment 3 repeats its first two notes; the start covers frames 0, 1. */
void fillFingeringTrack (Track& track)
{
    addFrame (track, {{0, 3}}, 1);
    addFrame (track, {{1, 5}}, 1);
    addFrame (track, {{2, 5}, {4, 6}}, 2);
    addFrame (track, {{3, 7}, {1, 8}}, 2);
    addFrame (track, {{2, 5}}, 3);
    addFrame (track, {{4, 6}}, 3);
}

TEST (FingerAnnotator, ChoosesTheCheapestFingersSegmentBySegment)
{
    Track track;
    fillFingeringTrack (track);
    // This finger must disappear: with false as the second argument old fingers are not kept, and
    // frames covered by the start end up with 0.
    track.frames[0]->notes[0]->finger = 3;

    ASSERT_TRUE (FingerAnnotator().annotate (track, false));
    // Segment 3 keeps the index and middle fingers where segment 2 put them.
    EXPECT_EQ (fingersOf (track), (Fingers{{0}, {0}, {1, 2}, {3, 4}, {1}, {2}}));
    EXPECT_EQ (track.grips.size(), 3);
}

TEST (FingerAnnotator, KeepsFingeredTracksAndLeavesALoneLastSegment)
{
    Track fingered;
    fillFingeringTrack (fingered);
    // One fingered note is enough for the whole track to count as fingered. With true, annotate
    // then succeeds without filling in the other notes or adding grips.
    fingered.frames[3]->notes[0]->finger = 2;
    ASSERT_TRUE (FingerAnnotator().annotate (fingered, true));
    EXPECT_EQ (fingersOf (fingered), (Fingers{{0}, {0}, {0, 0}, {2, 0}, {0}, {0}}));
    EXPECT_TRUE (fingered.grips.isEmpty());

    Track loneLast;
    addFrame (loneLast, {{0, 3}}, 1);
    addFrame (loneLast, {{1, 5}}, 1);
    addFrame (loneLast, {{2, 5}, {4, 6}}, 2);
    addFrame (loneLast, {{3, 7}}, 3);
    // Segment 3 is only the last frame here, and its finger survives although false is passed. In
    // fillFingeringTrack segment 3 has two frames and does get new fingers.
    loneLast.frames[3]->notes[0]->finger = 4;
    ASSERT_TRUE (FingerAnnotator().annotate (loneLast, false));
    EXPECT_EQ (fingersOf (loneLast), (Fingers{{0}, {0}, {1, 2}, {4}}));
}

// Segment 1 holds C, E and G over two frames, so its ordinary frame is named C major from both.
// Segment 2 holds A, C and E, which gives A minor. Frames of keepChordKind keep their chord type,
// but one that starts a segment still gets a new root.
TEST (RootAnnotator, NamesEachSegmentsChordInTheStandardTuning)
{
    Track track;
    auto& first = addFrame (track, {{1, 3}, {2, 2}}, 1, TrackFrame::keepChordKind); // C E
    first.tuning.transpose = 1;
    first.chordType = (std::uint8_t) ChordType::sus2;
    addFrame (track, {{3, 0}}, 1);                               // G
    auto& third = addFrame (track, {{1, 0}, {1, 3}, {2, 2}}, 2); // A C E
    third.tuning.transpose = 2;
    auto& fourth = addFrame (track, {{4, 1}}, 2, TrackFrame::keepChordKind); // C
    fourth.root = 5;
    fourth.chordType = (std::uint8_t) ChordType::sus4;

    ASSERT_TRUE (RootAnnotator().annotate (track));

    struct Expected
    {
        // Roots are pitch classes, the MIDI note modulo 12. String 1 at fret 3 is 45 + 3 = 48, and
        // the frame's own transpose of 1 makes it 49, which gives root 1.
        int root;
        ChordType type;
    } expected[] = {
        {(48 + 1) % 12, ChordType::sus2}, // kind 1 starting a segment: its own first note, own tuning
        {0, ChordType::major},
        {9, ChordType::minor}, // own transpose ignored: the segment is named in standard tuning
        {5, ChordType::sus4},  // kind 1 inside a segment keeps everything
    };
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ (track.frames[i]->root, expected[i].root) << i;
        EXPECT_EQ (track.frames[i]->chordType, (int) expected[i].type) << i;
    }
}

//==============================================================================
/** A deterministic track long enough to make the searches work: single notes, chords and gaps. */
Track::Ptr makeLongTrack()
{
    Track::Ptr track (new Track());
    // The fixed seed gives each call the same sequence, which lets separately built tracks be
    // compared.
    std::uint32_t state = 12345;
    const auto next = [&state] (int range)
    {
        // The unsigned product wraps at 32 bits by definition. The result is taken from the upper
        // half because the low bits of such a generator repeat after short periods. The first next
        // (4) gives 1337 % 4 = 1, so the first frame has one note.
        state = state * 1664525u + 1013904223u;
        return (int) ((state >> 16) % (std::uint32_t) range);
    };

    for (int i = 0; i < 120; ++i)
    {
        auto& frame = addFrame (*track, {}, 0, 0, i * 50);
        // Zero to three notes per frame, where zero makes a gap. Frets run from the base, 0 to 9,
        // up to three above it, so none exceeds 12.
        const int notes = next (4);
        const int base = next (10);
        for (int n = 0; n < notes; ++n)
            frame.notes.add (new TrackNote ((std::uint8_t) next (6), (std::uint8_t) (base + next (4))));
    }
    return track;
}

struct Annotation
{
    Segments segments;
    Fingers fingers;
    std::vector<int> roots, types;
    int grips = 0;

    bool operator== (const Annotation& o) const
    {
        return segments == o.segments && fingers == o.fingers && roots == o.roots && types == o.types &&
               grips == o.grips;
    }
};

// The order matters: the first annotator writes the segments that the other two read. The grip
// count is taken after all three have run.
Annotation annotateAll (Track& track)
{
    EXPECT_TRUE (GlobalGripAnnotator().annotate (track, false));
    EXPECT_TRUE (FingerAnnotator().annotate (track, false));
    EXPECT_TRUE (RootAnnotator().annotate (track));

    Annotation a{segmentsOf (track), fingersOf (track), {}, {}, track.grips.size()};
    for (auto* frame : track.frames)
    {
        a.roots.push_back (frame->root);
        a.types.push_back (frame->chordType);
    }
    return a;
}

TEST (TrackAnnotators, TwoAnnotationsOnTwoThreadsMatchOneAfterTheOther)
{
    auto one = makeLongTrack(), two = makeLongTrack();
    const auto sequentialOne = annotateAll (*one);
    const auto sequentialTwo = annotateAll (*two);
    // More than ten segments show that the search did real work; otherwise two nearly empty
    // results could match and prove nothing.
    EXPECT_GT (*std::max_element (sequentialOne.segments.begin(), sequentialOne.segments.end()), 10);

    // The parallel runs need fresh tracks, since the first two already carry annotations. Both
    // threads are joined before their results are read.
    auto three = makeLongTrack(), four = makeLongTrack();
    Annotation parallelThree, parallelFour;
    std::thread a ([&] { parallelThree = annotateAll (*three); });
    std::thread b ([&] { parallelFour = annotateAll (*four); });
    a.join();
    b.join();

    EXPECT_TRUE (parallelThree == sequentialOne);
    EXPECT_TRUE (parallelFour == sequentialTwo);
}

//==============================================================================
/** Frames in a chain: a step covers one frame at cost 1 or three at cost jumpCost. */
struct ChainState
{
    int first = 0, last = 0;
    std::tuple<int, int, int> key() const noexcept { return {first, last, 0}; }
};

// The smallest problem that TrackSearch can run: a goal test, a step cost and a list of
// successors. Successors are not clipped at the last frame, so a jump may run past it; isGoal
// looks only at first and still accepts such a state.
struct ChainProblem
{
    using State = ChainState;
    int frames = 0;
    float jumpCost = 1.0f;
    bool dead = false;

    bool isGoal (const State& s) const noexcept { return s.first >= frames - 1; }
    float cost (const State&, const State& to) const noexcept { return to.last > to.first ? jumpCost : 1.0f; }
    void getSuccessors (const State& s, std::vector<State>& out) const
    {
        if (dead)
            return;
        out.push_back ({s.last + 1, s.last + 1});
        out.push_back ({s.last + 1, s.last + 3});
    }
};

// Steps the search until it succeeds or fails, then follows the child links from the start. A
// failed search has no solution start, so the path comes back empty.
std::vector<ChainState> solve (TrackSearch<ChainProblem>& search, int frames)
{
    search.start ({0, 0}, {frames - 1, frames});
    while (search.step() == TrackSearch<ChainProblem>::searching)
    {
    }
    std::vector<ChainState> path;
    for (auto* node = search.getSolutionStart(); node != nullptr; node = node->child)
        path.push_back (node->state);
    return path;
}

std::vector<int> lastsOf (const std::vector<ChainState>& path)
{
    std::vector<int> lasts;
    for (const auto& s : path)
        lasts.push_back (s.last);
    return lasts;
}

TEST (TrackSearch, FindsTheCheapestPathEndingInTheGoal)
{
    const ChainProblem cheapJumps{8, 1.5f};
    TrackSearch<ChainProblem> jumps (cheapJumps);
    // Two jumps and a single step cost 1.5 + 1.5 + 1 = 4, against 7 for single steps alone. The
    // path ends in the goal state passed to start, so its last value is 8 and not the 7 or 9 of a
    // successor.
    EXPECT_EQ (lastsOf (solve (jumps, 8)), (std::vector<int>{0, 3, 6, 8}));
    EXPECT_EQ (jumps.getStatus(), (TrackSearch<ChainProblem>::succeeded));

    const ChainProblem dearJumps{5, 4.0f};
    TrackSearch<ChainProblem> steps (dearJumps);
    // Four single steps cost 4, while a jump followed by one step costs 4 + 1 = 5.
    EXPECT_EQ (lastsOf (solve (steps, 5)), (std::vector<int>{0, 1, 2, 3, 5}));

    const ChainProblem oneFrame{1, 1.0f};
    TrackSearch<ChainProblem> single (oneFrame);
    EXPECT_EQ (lastsOf (solve (single, 1)), (std::vector<int>{0, 1}));
}

TEST (TrackSearch, FailsWithoutAPathOrWhenThePoolRunsDry)
{
    ChainProblem dead{8, 1.5f};
    dead.dead = true;
    TrackSearch<ChainProblem> noPath (dead);
    EXPECT_TRUE (solve (noPath, 8).empty());
    EXPECT_EQ (noPath.getStatus(), (TrackSearch<ChainProblem>::failed));

    const ChainProblem longChain{60, 1.5f};
    // The pool holds ten nodes. A step moves at most three frames ahead, so no path over 60 frames
    // fits, and the search must fail instead of running on. A further step reports failed again.
    TrackSearch<ChainProblem> tiny (longChain, 10);
    EXPECT_TRUE (solve (tiny, 60).empty());
    EXPECT_EQ (tiny.step(), (TrackSearch<ChainProblem>::failed));
}

} // namespace
