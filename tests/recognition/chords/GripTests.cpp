/*
 * Checks how fretted notes gather into a hand shape, how fingers are assigned to it and what a
 * change of shape costs. Notes enter a Grip singly or as groups, which marks positions in a
 * four-fret window. enumerateFingerings then turns the marks into Fingering values with finger
 * numbers, and fingeringCost takes two of those. A refused note or group must leave the grip as it
 * was, so several tests compare it with an earlier copy or an empty grip.
 */
#include "recognition/chords/Grip.h"
#include "recognition/tracks/TrackSearchStates.h"
#include "support/recognition/TrackBuilders.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{

using korvane::test::makeFrame;

// A grip marks a needed position as pressed, with no finger chosen yet; the enumerated fingerings
// hold finger numbers in its place.
constexpr auto freePos = Fingering::freePosition;
constexpr auto pressed = Fingering::pressedPosition;

/** A grip whose window starts at baseFret and holds the given fretted positions. */
Grip gripAt (int baseFret, std::initializer_list<korvane::test::Position> held)
{
    Grip g;
    g.baseFret = (std::int8_t) baseFret;
    // Writes the marks directly, without addNote's window checks, so each fret must lie from
    // baseFret to baseFret + 3. Column 0 is kept for open strings: with base 5, fret 7 lands in
    // column 3.
    for (const auto& p : held)
        g.positions[p.first][p.second - baseFret + 1] = pressed;
    return g;
}

Grip gripOf (std::initializer_list<korvane::test::Position> notes)
{
    Grip g;
    // Order matters, since each note is placed in the window left by the ones before it.
    for (const auto& p : notes)
        EXPECT_TRUE (g.addNote (p.first, p.second)) << p.first << "/" << p.second;
    return g;
}

/** A fingering from (string, fret, finger) triples, for the cost tests. */
Fingering fingeringOf (int baseFret, std::initializer_list<std::array<int, 3>> fingers, int barreColumn = 0,
                       int barreFinger = 0)
{
    Fingering f;
    f.baseFret = (std::int8_t) baseFret;
    for (const auto& t : fingers)
        f.positions[t[0]][t[1] == 0 ? 0 : t[1] - baseFret + 1] = (std::uint8_t) t[2];
    // Barre column 0 stands for no barre, as column 0 holds the open strings.
    f.barreColumn = (std::uint8_t) barreColumn;
    f.barreFinger = (std::uint8_t) barreFinger;
    return f;
}

bool sameGrip (const Grip& a, const Grip& b)
{
    return static_cast<const Fingering&> (a) == static_cast<const Fingering&> (b) &&
           a.singleNotesOnly == b.singleNotesOnly;
}

TEST (Grip, FretsJoinTheFourFretWindowOrAreRefused)
{
    // The window covers frets 5 to 8 and holds fret 7. Fret 9 is refused although 7 to 9 would fit
    // in four frets, because the window is not moved up. Fret 3 would push fret 7 to column 5,
    // past the last one.
    struct Case
    {
        int fret;
        bool accepted;
        int column;
    } cases[] = {
        {5, true, 1},  // the window's first fret
        {9, false, 0}, // above the window
        {3, false, 0}, // frets 3 and 7 would span five frets
        {0, true, 0},  // open strings always fit
    };

    for (const auto& c : cases)
    {
        auto g = gripAt (5, {{1, 7}});
        const auto before = g;
        EXPECT_EQ (g.addNote (2, c.fret), c.accepted) << c.fret;
        if (c.accepted)
            EXPECT_EQ (g.positions[2][c.column], pressed) << c.fret;
        else
            EXPECT_TRUE (sameGrip (g, before)) << c.fret;
    }

    // The first fretted note of an empty grip sets the base fret, so it lands in column 1.
    Grip fresh;
    EXPECT_TRUE (fresh.addNote (3, 12));
    EXPECT_EQ (fresh.baseFret, 12);
    EXPECT_EQ (fresh.positions[3][1], pressed);
}

TEST (Grip, AFretBelowTheWindowSlidesItDown)
{
    auto g = gripAt (5, {{1, 6}});
    ASSERT_TRUE (g.addNote (2, 4));
    EXPECT_EQ (g.baseFret, 4);
    EXPECT_EQ (g.positions[1][3], pressed); // fret 6 moved from column 2 to 3
    EXPECT_EQ (g.positions[1][2], freePos);
    EXPECT_EQ (g.positions[2][1], pressed);

    auto top = gripAt (5, {{1, 8}}); // column 4 in use
    // Sliding by one would move fret 8 from column 4 to 5, so it is refused and the base fret
    // stays at 5. A slide by zero succeeds and changes nothing here.
    EXPECT_FALSE (top.slideDown (1));
    EXPECT_TRUE (top.slideDown (0));
    EXPECT_EQ (top.baseFret, 5);
    EXPECT_FALSE (top.slideDown (4));
}

TEST (Grip, ChordNotesMayNotShareAString)
{
    auto g = gripOf ({{1, 3}});
    auto chord = g;
    EXPECT_FALSE (chord.addChordNote (1, 5));
    EXPECT_TRUE (g.addNote (1, 5));

    // An open string counts as taken for a chord, yet it does not fix the window: fret 3 still
    // fits on another string.
    auto open = gripOf ({{2, 0}});
    EXPECT_FALSE (open.addChordNote (2, 3));
    EXPECT_TRUE (open.addChordNote (3, 3));
}

TEST (Grip, StringIndicesOfSixOrMoreAreRefused)
{
    Grip g;
    for (int s : {6, 7, 255, -1})
    {
        EXPECT_FALSE (g.addNote (s, 3)) << s;
        // Fret 0 fits any window, so only the string index can cause this refusal.
        EXPECT_FALSE (g.addChordNote (s, 0)) << s;
    }
    EXPECT_TRUE (sameGrip (g, Grip()));

    // The first note is valid and the second is not; the group is taken whole or not at all, so
    // string 2 must stay free too.
    EXPECT_FALSE (g.addGroupToSegment (*makeFrame ({{2, 3}, {6, 3}})));
    EXPECT_FALSE (g.addGroupNotes (*makeFrame ({{2, 3}, {6, 3}})));
    EXPECT_TRUE (sameGrip (g, Grip()));

    const auto fingered = fingeringOf (3, {{2, 3, 1}});
    EXPECT_EQ (fingered.fingerAt (2, 3), 1);
    EXPECT_EQ (fingered.fingerAt (6, 3), 0);
}

TEST (Grip, TwoNotesAtOneFretMayBeBarredOrFingeredSeparately)
{
    auto g = gripOf ({{2, 5}, {4, 5}});

    // With true the list stops at the first fingering found, here the barre; with false it holds
    // the alternatives as well. The barre marks only the strings that have notes, so string 3
    // stays free beneath it.
    FingeringList first;
    g.enumerateFingerings (first, true);
    ASSERT_EQ (first.size(), 1u);
    EXPECT_EQ (first[0].barreColumn, 1);
    EXPECT_EQ (first[0].barreFinger, 1);
    EXPECT_EQ (first[0].positions[2][1], 1);
    EXPECT_EQ (first[0].positions[4][1], 1);
    EXPECT_EQ (first[0].positions[3][1], freePos);

    FingeringList all;
    g.enumerateFingerings (all, false);
    const auto withoutBarre = fingeringOf (5, {{2, 5, 1}, {4, 5, 2}});
    EXPECT_NE (std::find (all.begin(), all.end(), withoutBarre), all.end());
    EXPECT_NE (std::find (all.begin(), all.end(), first[0]), all.end());

    // The grip is left with its positions pressed, ready for the next note.
    EXPECT_EQ (g.positions[2][1], pressed);
}

TEST (Grip, AShapeNeedingFiveFingersHasNoFingering)
{
    // Column 2 cannot be barred: string 3 presses column 1 above its lowest string.
    auto g = gripOf ({{3, 1}, {2, 2}, {4, 2}, {1, 3}, {0, 4}});
    // The list starts with one entry, so finding it empty shows that old contents are cleared even
    // when no fingering exists.
    FingeringList out{Fingering()};
    g.enumerateFingerings (out, false);
    EXPECT_TRUE (out.empty());

    Grip segment;
    // addNote accepted these five notes one by one in gripOf; addGroupNotes also requires that the
    // result can be fingered.
    EXPECT_FALSE (segment.addGroupNotes (*makeFrame ({{3, 1}, {2, 2}, {4, 2}, {1, 3}, {0, 4}})));
    EXPECT_TRUE (sameGrip (segment, Grip()));
}

TEST (Grip, OpenStringsGiveOneFingerlessFingeringPerStartingFinger)
{
    auto g = gripOf ({{0, 0}, {5, 0}});
    FingeringList all, first;
    g.enumerateFingerings (all, false);
    g.enumerateFingerings (first, true);

    // Duplicates are kept: starting from finger 1, 2, 3 or 4 gives the same result when nothing is
    // fretted.
    ASSERT_EQ (all.size(), 4u);
    ASSERT_EQ (first.size(), 1u);
    for (const auto& f : all)
    {
        EXPECT_EQ (f, first[0]);
        EXPECT_EQ (f.positions[0][0], 0);
        EXPECT_EQ (f.positions[5][0], 0);
        EXPECT_EQ (f.baseFret, 0);
    }
}

TEST (Grip, EmptyFretsInsideTheShapeMayBeSkippedByAFinger)
{
    auto g = gripOf ({{2, 5}, {4, 7}});
    FingeringList all;
    g.enumerateFingerings (all, false);
    // Fret 6 is empty, so fret 7 may take the next finger, 2, or leave finger 2 unused and take 3.
    EXPECT_NE (std::find (all.begin(), all.end(), fingeringOf (5, {{2, 5, 1}, {4, 7, 2}})), all.end());
    EXPECT_NE (std::find (all.begin(), all.end(), fingeringOf (5, {{2, 5, 1}, {4, 7, 3}})), all.end());
}

TEST (Grip, FingerAtReadsTheWindow)
{
    const auto f = fingeringOf (5, {{2, 5, 1}, {4, 7, 3}, {0, 0, 0}});
    EXPECT_EQ (f.fingerAt (2, 5), 1);
    EXPECT_EQ (f.fingerAt (4, 7), 3);
    EXPECT_EQ (f.fingerAt (0, 0), 0); // open
    EXPECT_EQ (f.fingerAt (2, 9), 0); // outside the window
    EXPECT_EQ (f.fingerAt (2, 6), 0); // free position (255)
    EXPECT_EQ (Fingering().fingerAt (2, 5), 0);
}

TEST (Grip, SegmentGroupsAndSegmentCost)
{
    SegmentState state;
    EXPECT_FLOAT_EQ (segmentCost (state), 1.0f);

    // Single notes may stack on one string while the grip holds single notes only.
    ASSERT_TRUE (state.grip.addGroupToSegment (*makeFrame ({{2, 5}})));
    ASSERT_TRUE (state.grip.addGroupToSegment (*makeFrame ({{2, 7}})));
    EXPECT_EQ (state.grip.singleNotesOnly, 1);
    EXPECT_FLOAT_EQ (segmentCost (state), 1.0f);

    // String 2 holds frets 5 and 7, one position more than a chord can use. That much is
    // tolerated, but from here on the grip no longer counts as single notes only.
    ASSERT_TRUE (state.grip.addGroupToSegment (*makeFrame ({{0, 5}, {1, 7}})));
    EXPECT_EQ (state.grip.singleNotesOnly, 0);
    EXPECT_FLOAT_EQ (segmentCost (state), 1.5f);

    // Now even a single note is a chord note: string 2 already holds other frets.
    const auto before = state.grip;
    // Fret 8 lies within the window of 5 to 8, so the refusal comes from the taken string alone.
    EXPECT_FALSE (state.grip.addGroupToSegment (*makeFrame ({{2, 8}})));
    EXPECT_TRUE (sameGrip (state.grip, before));
    EXPECT_TRUE (state.grip.addGroupToSegment (*makeFrame ({})));

    // More than one extra position refuses any chord.
    Grip crowded;
    for (int fret : {5, 6, 7})
        ASSERT_TRUE (crowded.addGroupToSegment (*makeFrame ({{2, fret}})));
    // Three frets on string 2 make two extra positions, so even two open strings on other strings
    // are refused.
    EXPECT_FALSE (crowded.addGroupToSegment (*makeFrame ({{0, 0}, {5, 0}})));
}

TEST (Grip, FingeringCosts)
{
    const auto twoFingers = fingeringOf (5, {{2, 5, 1}, {4, 6, 2}});
    const auto barre = fingeringOf (5, {{2, 5, 1}, {4, 5, 1}}, 1, 1);
    // Its positions equal those of the lower barre, column for column; only baseFret tells the two
    // apart.
    const auto barreHigher = fingeringOf (7, {{2, 7, 1}, {4, 7, 1}}, 1, 1);
    const auto split = fingeringOf (5, {{2, 5, 1}, {4, 5, 2}});
    // Finger 1 is absent here, so the barre finger has left the fret. That costs 10.1, against 9.1
    // when it stays down in split.
    const auto splitElsewhere = fingeringOf (5, {{2, 6, 2}, {4, 8, 4}});

    // Where nothing moves, the costs fit 0.1 plus 2 for each unused finger: 4.1 with two unused,
    // 6.1 with three under a barre, 8.1 with all four.
    struct Case
    {
        const char* name;
        Fingering from, to;
        float cost;
    } cases[] = {
        {"identical two-finger shapes: two unused fingers", twoFingers, twoFingers, 4.1f},
        {"no fingers at all", Fingering(), Fingering(), 8.1f},
        {"from nothing to a shape: a far shift and four moves", Fingering(), twoFingers, 9.1f},
        {"same barre kept", barre, barre, 6.1f},
        {"barre moved up two frets with the same finger", barre, barreHigher, 10.1f},
        {"barre released, its finger stays on the barre fret", barre, split, 9.1f},
        {"barre taken, the finger was already on its fret", split, barre, 9.1f},
        {"barre released, its finger leaves the fret", barre, splitElsewhere, 10.1f},
    };

    for (const auto& c : cases)
        EXPECT_NEAR (fingeringCost (c.from, c.to), c.cost, 1.0e-5f) << c.name;
}

} // namespace
