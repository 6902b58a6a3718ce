/*
 * Pins down the small value types that carry recognition results: note sets, tunings, per-note
 * rings, the note tracker, whole frames and the per-note tables. Most checks sit on the edges,
 * such as the first and last note a set can hold, a ring that wraps, a full tracker and an age at
 * its ceiling. Copying a frame must allocate nothing and share nothing with its source.
 */
#include "recognition/records/AnalysisFrame.h"
#include "recognition/records/HarmonicLevelTable.h"
#include "recognition/records/NoteAgeTable.h"
#include "recognition/records/Tuning.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{

// Keeps the order in which forEach visits the notes, so comparing with a sorted list also checks
// that enumeration ascends.
std::vector<int> members (NoteSet s)
{
    std::vector<int> out;
    s.forEach ([&] (int n) { out.push_back (n); });
    return out;
}

// A note's bit is its number minus 28, so 64 notes fill the 64-bit mask exactly. Notes 27 and 92
// would need shifts of -1 and 64, which C++ leaves undefined, so out-of-range notes have to be
// turned away before shifting.
TEST (NoteSet, BitsMapToNotes28To91)
{
    EXPECT_EQ (NoteSet ({28}).mask, 1ull);
    EXPECT_EQ (NoteSet ({91}).mask, 1ull << 63);
    EXPECT_EQ (NoteSet ({59}).mask, 1ull << 31); // the low word ends at 59
    EXPECT_EQ (NoteSet ({60}).mask, 1ull << 32);

    NoteSet s;
    for (int outside : {-1, 0, 27, 92, 127, 1000})
    {
        s.add (outside);
        EXPECT_FALSE (s.contains (outside)) << outside;
    }
    EXPECT_TRUE (s.isEmpty());
}

TEST (NoteSet, SetOperationsAndOrderedEnumeration)
{
    const NoteSet a{40, 45, 50, 91};
    const NoteSet b{45, 91, 60};

    EXPECT_EQ (members (a.intersection (b)), (std::vector<int>{45, 91}));
    EXPECT_EQ (members (a.difference (b)), (std::vector<int>{40, 50}));
    EXPECT_EQ (members (a.unionWith (b)), (std::vector<int>{40, 45, 50, 60, 91}));
    EXPECT_EQ (a.count(), 4);
    EXPECT_EQ (a.lowest(), 40);
    EXPECT_EQ (a.highest(), 91);
    EXPECT_EQ (NoteSet().lowest(), -1);

    std::vector<int> viaNext;
    // Asking from n + 1 steps past the member just found. After 91 the loop asks for next (92),
    // gets -1 and stops.
    for (int n = a.next (0); n >= 0; n = a.next (n + 1))
        viaNext.push_back (n);
    EXPECT_EQ (viaNext, members (a));
    EXPECT_EQ (a.next (92), -1);

    NoteSet c = a;
    c.remove (45);
    EXPECT_NE (c, a);
    c.add (45);
    EXPECT_EQ (c, a);
}

TEST (NoteSet, SixLowestAndSixHighest)
{
    const NoteSet eight{30, 35, 40, 45, 50, 55, 60, 65};
    EXPECT_EQ (members (eight.lowestNotes (6)), (std::vector<int>{30, 35, 40, 45, 50, 55}));
    // The two lowest notes, 30 and 35, are dropped, and the rest are still listed upwards. A set
    // with fewer than six notes comes back whole, as the next check shows.
    EXPECT_EQ (members (eight.highestNotes (6)), (std::vector<int>{40, 45, 50, 55, 60, 65}));
    EXPECT_EQ (NoteSet ({28, 91}).lowestNotes (6), NoteSet ({28, 91}));
}

TEST (Tuning, DefaultsSizesAndIgnoredSeventhString)
{
    const Tuning t;
    EXPECT_EQ (t.stringCount, 6);
    EXPECT_EQ (t.openStringNote (0), 40);
    EXPECT_EQ (t.openStringNote (5), 64);
    EXPECT_EQ (t.openStringNote (6), -1); // carried, but not a string
    EXPECT_EQ (t.openStringNote (-1), -1);

    Tuning dropped = t;
    dropped.openNote[0] = 38;
    dropped.transpose = -2;
    // The transpose is added to the stored open note: 38 - 2 = 36.
    EXPECT_EQ (dropped.openStringNote (0), 36);

    const TuningRecord record (t);
    EXPECT_EQ (record.offset, 0);
    EXPECT_EQ (static_cast<const Tuning&> (record), t);
}

TEST (FrameNote, RingAdvancesThenWrites)
{
    FrameNote n;
    EXPECT_EQ (n.pitchIndex, 0);
    for (int i = 1; i <= 25; ++i)
        n.pushPitch ((float) i);

    // The index moves before the write, so push i lands in entry i % 20. Push 25 overwrites entry
    // 5, and the oldest value left is 6, which is 19 pushes back.
    EXPECT_EQ (n.pitchIndex, 25 % 20);
    EXPECT_EQ (n.newestPitch(), 25.0f);
    EXPECT_EQ (n.pitchAgo (1), 24.0f);
    EXPECT_EQ (n.pitchAgo (19), 6.0f);
    EXPECT_EQ (n.pitchAgo (20), 25.0f); // a full turn comes back to the newest

    n.pushLoudness (0.5f);
    EXPECT_EQ (n.loudnessIndex, 1); // the first push writes entry 1, not 0
    EXPECT_EQ (n.loudnessRing[1], 0.5f);
    EXPECT_EQ (n.loudnessRing[0], 0.0f);

    for (int k = 0; k < FrameNote::numHarmonics; ++k)
        EXPECT_EQ (n.harmonics[(size_t) k].number, k + 1);
}

TEST (AnalysisFrame, CopyIsADeepSnapshotWithoutAllocation)
{
    auto source = std::make_unique<AnalysisFrame>();
    FrameNote note;
    note.pitch = 45;
    note.harmonics[3].frequencyHz = 440.0;
    note.harmonics[3].peakAmplitude = 0.25f;
    source->notes.notes.push_back (note);
    source->notes.endedPitches.push_back (52);
    source->summary.notes = NoteSet{45};
    source->summary.rmsLevel = 0.1f;

    // Built before the counter starts, so only the assignment itself is measured.
    AnalysisFrame copy;
    {
        korvane::test::AllocationCounter counter;
        copy = *source;
        EXPECT_EQ (counter.getCount(), 0u);
    }

    // Changing, clearing and then freeing the source would show up in the checks below if the copy
    // still pointed into it.
    source->notes.notes[0].harmonics[3].frequencyHz = 1.0;
    source->notes.notes.clear();
    source.reset();

    ASSERT_EQ (copy.notes.notes.size(), 1u);
    EXPECT_EQ (copy.notes.notes[0].pitch, 45);
    EXPECT_EQ (copy.notes.notes[0].harmonics[3].frequencyHz, 440.0);
    EXPECT_EQ (copy.notes.notes[0].harmonics[3].peakAmplitude, 0.25f);
    EXPECT_EQ (copy.notes.endedPitches[0], 52);
    EXPECT_EQ (copy.summary.notes, NoteSet ({45}));
}

TEST (NoteTracker, HoldsAtMostEightNotesInStartOrder)
{
    NoteTracker t;
    for (int i = 0; i < 9; ++i)
    {
        FrameNote n;
        n.pitch = 40 + i;
        // The ninth push returns false and leaves the list as it was, so 48 is never stored.
        EXPECT_EQ (t.notes.push_back (n), i < 8);
    }
    ASSERT_EQ (t.notes.size(), 8u);
    // Erases by position, not pitch: entry 2 is note 42, and the later notes move down one place
    // with their order kept.
    t.notes.erase (2);
    EXPECT_EQ (t.notes[2].pitch, 43);
    EXPECT_EQ (t.notes.back().pitch, 47);
    ASSERT_NE (t.findNote (47), nullptr);
    EXPECT_EQ (t.findNote (42), nullptr);
}

TEST (NoteAgeTable, StopsAt255AndIgnoresNotesOutsideTheSet)
{
    NoteAgeTable table;
    table.setAge (91, 254);
    table.setAge (91, NoteAgeTable::incremented (table.ageOf (91)));
    EXPECT_EQ (table.ageOf (91), 255);
    // A second increment at the ceiling must stay at 255 and not wrap to 0, which would make a
    // long-held note look new.
    table.setAge (91, NoteAgeTable::incremented (table.ageOf (91)));
    EXPECT_EQ (table.ageOf (91), 255);
    table.setAge (20, 5);
    EXPECT_EQ (table.ageOf (20), 0);
    // The array is offset by 28, so note 91 sits in the last entry, 91 - 28 = 63.
    EXPECT_EQ (table.age[63], 255);
}

TEST (HarmonicLevelTable, ClearingLeavesRowsBelow28)
{
    HarmonicLevelTable t;
    t.level[10][1] = 1.0f;
    t.level[50][5] = 2.0f;
    // Clears only the rows from 28 up, so row 10 keeps its value while row 50 returns to zero.
    t.clearNoteRows();
    EXPECT_EQ (t.level[10][1], 1.0f);
    EXPECT_EQ (t.level[50][5], 0.0f);
}

} // namespace
