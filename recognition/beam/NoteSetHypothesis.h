#pragma once

#include "recognition/records/NoteAgeTable.h"
#include "recognition/records/NoteSet.h"

#include <cstdint>

/** One note-set hypothesis of a beam decoder: its notes, the set it was continued from, its accumulated
    score, how long each note has belonged to it and its ancestors, and the enveloped level of harmonics
    1..11 of its first six notes (row j is the j-th lowest note).
*/
struct NoteSetHypothesis
{
    static constexpr int maxValueRows = 6;
    static constexpr int numHarmonics = 11;

    std::int32_t step = 0;
    NoteSet parentNotes;
    NoteSet notes;
    double score = 0.0;
    NoteAgeTable noteAges;
    float noteValues[maxValueRows][numHarmonics] = {};

    /** The row of noteValues that holds a note: the number of notes below it, or -1 when the note is not
        one of the first six. */
    int valueRowOf (int note) const noexcept
    {
        if (! notes.contains (note))
            return -1;
        const int row = NoteSet (notes.mask & (NoteSet::bitOf (note) - 1)).count();
        return row < maxValueRows ? row : -1;
    }

    /** Keeps only the notes of keep: the value rows of the remaining notes move up so that row j is again the
        j-th lowest note, and the ages of the removed notes become 0. */
    void restrictTo (NoteSet keep) noexcept;
};

/** Sets step, parent notes, notes and score. With parent ages each note of notes gets its parent's age + 1
    (255 stays 255) and every other note 0; without them all ages are 0. A markNote above 0 then gets age 3,
    which makes the tracker restart it. The enveloped values are zeroed. */
void initHypothesis (NoteSetHypothesis& h, std::int32_t step, NoteSet parentNotes, NoteSet notes, double score,
                     const NoteAgeTable* parentAges, int markNote) noexcept;

/** The envelope rules: when note is one of the parent's notes, each level of row (harmonics 1..11 in
    columns 1..11) becomes the larger (raise) or smaller (lower) of itself and the parent's value; a note new
    to the parent keeps its levels. True when the parent held the note. */
bool raiseToParent (const NoteSetHypothesis& parent, int note, float* row) noexcept;
bool lowerToParent (const NoteSetHypothesis& parent, int note, float* row) noexcept;
