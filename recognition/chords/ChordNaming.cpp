/*
 * Reduces a group of notes to a 12-bit mask of pitch classes and names the chord from that mask
 * alone. Each present pitch class is scored as a root by its intervals, and the best one is
 * written to the group. Octaves and doubled notes make no difference; the bass note matters only
 * when no root scores.
 */
#include "recognition/chords/ChordNaming.h"

namespace
{
/** Bit p is set when pitch class p is present. */
int pitchClassMask (const TrackFrame& group) noexcept
{
    int mask = 0;
    for (auto* note : group.notes)
    {
        const int pitch = note->pitchIn (group.tuning);
        if (pitch >= 0)
            mask |= 1 << (pitch % 12);
    }
    return mask;
}

bool maskHas (int mask, int root, int interval) noexcept
{
    // The second modulo keeps the shift within 0 to 11 for a negative interval too: root 0 with
    // interval -1 tests bit 11.
    return (mask & (1 << (((root + interval) % 12 + 12) % 12))) != 0;
}

// Score 0 means no chord was recognised, which sends nameChord to its fallback.
struct RootChoice
{
    ChordType type = ChordType::major;
    int score = 0;
};

RootChoice chooseType (int mask, int root) noexcept
{
    const auto has = [mask, root] (int interval) { return maskHas (mask, root, interval); };

    // With a fifth the first match returns, so richer chords must be tested before plainer ones:
    // 0, 2, 4, 7, 10 on root 0 is a ninth, not a seventh.
    if (has (7))
    {
        if (has (4))
        {
            if (has (11))
                return {ChordType::majorSeventh, 4};
            if (has (10))
                return has (2) ? RootChoice{ChordType::ninth, 5} : RootChoice{ChordType::seventh, 4};
            if (has (9))
                return has (2) ? RootChoice{ChordType::sixNine, 4} : RootChoice{ChordType::sixth, 3};
            if (has (2))
                return {ChordType::addNine, 4};
            return {ChordType::major, 2};
        }
        if (has (3))
        {
            if (has (9))
                return {ChordType::minorSixth, 4};
            if (has (2))
                return {ChordType::minorNinth, 4};
            if (has (10))
                return {ChordType::minorSeventh, 4};
            return {ChordType::minor, 3};
        }
        if (has (2))
            return {ChordType::sus2, 3};
        if (has (5))
            return {ChordType::sus4, 3};
        return {ChordType::major, 2};
    }

    // Without a fifth, each rule that holds replaces the ones before it.
    RootChoice choice;
    if ((int) has (3) + (int) has (6) + (int) has (9) >= 2)
        choice = {ChordType::diminished, 3};
    if (has (3) && has (6) && has (10))
        choice = {ChordType::sevenFlatFive, 4};
    if (has (4) && has (8))
        choice = {ChordType::augmented, 4};
    return choice;
}
} // namespace

bool hasPitchClass (const TrackFrame& group, int pitchClass)
{
    return pitchClass >= 0 && pitchClass < 12 && (pitchClassMask (group) & (1 << pitchClass)) != 0;
}

bool hasInterval (const TrackFrame& group, int root, int interval)
{
    return maskHas (pitchClassMask (group), root, interval);
}

void nameChord (TrackFrame& group)
{
    const int mask = pitchClassMask (group);
    int bestScore = 0;
    group.chordType = (std::uint8_t) ChordType::major;

    for (int root = 0; root < 12; ++root)
    {
        if ((mask & (1 << root)) == 0)
            continue;

        const auto choice = chooseType (mask, root);
        // Pitch classes 0, 4, 7, 9 score 3 as a sixth on 0 but 4 as a minor seventh on 9, so 9
        // wins. The strict comparison lets 0, 4, 8, which scores 4 on each root, keep 0.
        if (choice.score > bestScore)
        {
            bestScore = choice.score;
            group.root = (std::uint16_t) root;
            group.chordType = (std::uint8_t) choice.type;
        }
    }

    // Reached by a lone note or a bare third, for example; root has not been written yet.
    if (bestScore == 0)
    {
        const int root = TrackFrame::lowestNote (group) % 12;
        group.root = (std::uint16_t) root;
        group.chordType = (std::uint8_t) (maskHas (mask, root, 4)   ? ChordType::major
                                          : maskHas (mask, root, 3) ? ChordType::minor
                                                                    : ChordType::major);
    }
}
