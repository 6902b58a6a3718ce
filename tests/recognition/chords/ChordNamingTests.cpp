/*
 * Checks how a group of notes gets its chord name, and the pitch arithmetic beneath that. A table
 * of pitch lists is turned into groups, named, and compared by root (0 for C up to 11 for B) and
 * chord type, with ties and fallbacks included. The other tests set tunings and string indices
 * directly, because a note's pitch is its open note plus fret plus transpose.
 */
#include "recognition/chords/ChordNaming.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

/** A group holding MIDI pitches, each on the lowest string at fret pitch - 40 (standard tuning). */
TrackFrame groupOf (const std::vector<int>& pitches)
{
    TrackFrame group;
    // Pitches must be 40 or higher: a lower one gives a negative fret, which the cast would wrap
    // to a large one.
    for (int pitch : pitches)
        group.notes.add (new TrackNote (0, (std::uint8_t) (pitch - 40)));
    return group;
}

struct ChordCase
{
    const char* name;
    std::vector<int> pitches;
    int root;
    ChordType type;
};

TEST (ChordNaming, NamesRootAndTypeByBestScore)
{
    const ChordCase cases[] = {
        {"C E G is C major", {60, 64, 67}, 0, ChordType::major},
        {"A C E is A minor", {57, 60, 64}, 9, ChordType::minor},
        {"C E G Bb D is a C ninth, above the score-4 readings on E and G", {60, 64, 67, 70, 74}, 0, ChordType::ninth},
        {"C E G A is A minor seventh, above C sixth", {60, 64, 67, 69}, 9, ChordType::minorSeventh},
        {"C Eb Gb A is C diminished", {60, 63, 66, 69}, 0, ChordType::diminished},
        {"adding Bb gives C seven flat five; Eb minor sixth ties on a higher root",
         {60, 63, 66, 69, 70},
         0,
         ChordType::sevenFlatFive},
        {"E B power chord is E major", {40, 47}, 4, ChordType::major},
        {"D G A: D sus4 ties with G sus2 and keeps the lower root", {50, 55, 57}, 2, ChordType::sus4},
        {"C E G# is C augmented", {60, 64, 68}, 0, ChordType::augmented},
        {"C E alone falls back to the lowest note, major by its third", {60, 64}, 0, ChordType::major},
        {"E above C falls back to E, with no third major", {64, 72}, 4, ChordType::major},
        {"A C falls back to A minor", {57, 60}, 9, ChordType::minor},
        {"an empty group is C major", {}, 0, ChordType::major},
    };

    for (const auto& c : cases)
    {
        auto group = groupOf (c.pitches);
        // No case expects root 11, so nameChord has to write its result even for an empty group,
        // where C major must not be a leftover.
        group.root = 11;
        group.chordType = 99;
        nameChord (group);
        EXPECT_EQ (group.root, c.root) << c.name;
        EXPECT_EQ (group.chordType, (int) c.type) << c.name;
    }
}

TEST (ChordNaming, PitchesUseTheTuningAndWrapInEightBits)
{
    TrackFrame group;
    group.tuning.transpose = 127;
    group.notes.add (new TrackNote (5, 100)); // 64 + 100 + 127 = 291, 35 in eight bits
    // The wrap changes the pitch class, because 256 is not a multiple of 12: 35 gives 11, while
    // 291 would give 3.
    EXPECT_TRUE (hasPitchClass (group, 35 % 12));
    EXPECT_FALSE (hasPitchClass (group, 291 % 12));
    EXPECT_EQ (TrackFrame::lowestNote (group), 35);

    TrackFrame drop;
    drop.tuning.openNote[0] = 38; // drop D
    drop.notes.add (new TrackNote (0, 0));
    // The only note is 38, class 2. It lies 2 above root 0, and also 4 above root 10 and 3 above
    // root 11, since both sums reach 14 and wrap to 2.
    EXPECT_TRUE (hasInterval (drop, 0, 2));
    EXPECT_TRUE (hasMajorThird (drop, 10));
    EXPECT_TRUE (hasMinorThird (drop, 11));
    EXPECT_EQ (TrackFrame::lowestNote (TrackFrame()), 0);
}

TEST (ChordNaming, TheSeventhOpenNoteNamesAPitchAndIndicesBeyondItNone)
{
    // String 6 reads the seventh open note (69, an A): C E G A is A minor seventh. Index 7 and above
    // would read past the tuning and name no pitch.
    auto group = groupOf ({60, 64, 67});
    group.notes.add (new TrackNote (6, 0));
    group.notes.add (new TrackNote (7, 0));
    group.notes.add (new TrackNote (200, 0));
    nameChord (group);
    EXPECT_EQ (group.root, 9);
    EXPECT_EQ (group.chordType, (int) ChordType::minorSeventh);
    EXPECT_TRUE (hasPitchClass (group, 9));
    // The notes on strings 7 and 200 are skipped, not counted as pitch 0, which would be the
    // lowest.
    EXPECT_EQ (TrackFrame::lowestNote (group), 60);

    auto beyond = groupOf ({60, 64, 67});
    beyond.notes.add (new TrackNote (7, 2));
    nameChord (beyond);
    EXPECT_EQ (beyond.root, 0);
    EXPECT_EQ (beyond.chordType, (int) ChordType::major);
}

} // namespace
