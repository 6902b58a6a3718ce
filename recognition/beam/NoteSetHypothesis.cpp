/*
 * Creates hypotheses, prunes their notes and envelopes harmonic levels against a parent. A value
 * row carries no note number: it belongs to a note only by the note's rank in notes. Code that
 * changes notes must therefore move the rows with it.
 */
#include "recognition/beam/NoteSetHypothesis.h"

#include <algorithm>
#include <cstring>

void NoteSetHypothesis::restrictTo (NoteSet keep) noexcept
{
    const NoteSet kept = notes.intersection (keep);
    float packed[maxValueRows][numHarmonics] = {};
    int row = 0;
    int oldRow = 0;
    // Walks the old set upwards so that oldRow is each note's present row. With notes 40, 45 and
    // 52 and 45 dropped, row 2 is copied to row 1 and row 2 becomes zero.
    for (int note = notes.next (0); note >= 0 && oldRow < maxValueRows; note = notes.next (note + 1), ++oldRow)
        if (kept.contains (note))
            std::memcpy (packed[row++], noteValues[oldRow], sizeof (packed[0]));

    notes.difference (kept).forEach ([this] (int note) { noteAges.setAge (note, 0); });
    std::memcpy (noteValues, packed, sizeof (noteValues));
    notes = kept;
}

void initHypothesis (NoteSetHypothesis& h, std::int32_t step, NoteSet parentNotes, NoteSet notes, double score,
                     const NoteAgeTable* parentAges, int markNote) noexcept
{
    h.step = step;
    h.parentNotes = parentNotes;
    h.notes = notes;
    h.score = score;
    // The ages are cleared before parentAges is read, so parentAges must not point at h.noteAges.
    h.noteAges = NoteAgeTable();
    std::memset (h.noteValues, 0, sizeof (h.noteValues));

    if (parentAges != nullptr)
        notes.forEach ([&] (int note)
                       { h.noteAges.setAge (note, NoteAgeTable::incremented (parentAges->ageOf (note))); });

    if (markNote > 0)
        h.noteAges.setAge (markNote, 3);
}

namespace
{
template <typename Combine>
bool envelopeToParent (const NoteSetHypothesis& parent, int note, float* row, Combine combine) noexcept
{
    const int parentRow = parent.valueRowOf (note);
    // A parent's note beyond its sixth has no row either, so it is treated like a new one.
    if (parentRow < 0)
        return false;
    for (int k = 1; k <= NoteSetHypothesis::numHarmonics; ++k)
        row[k] = combine (row[k], parent.noteValues[parentRow][k - 1]);
    return true;
}
} // namespace

bool raiseToParent (const NoteSetHypothesis& parent, int note, float* row) noexcept
{
    return envelopeToParent (parent, note, row, [] (float a, float b) { return std::max (a, b); });
}

bool lowerToParent (const NoteSetHypothesis& parent, int note, float* row) noexcept
{
    return envelopeToParent (parent, note, row, [] (float a, float b) { return std::min (a, b); });
}
