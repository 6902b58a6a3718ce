#pragma once

#include <algorithm>

/** The per-note values (notes 0..127) a recogniser stores for its player without consulting them: 0.7 below
    note 40, then rising by 0.3 over 47 semitones to 1.0 from note 87.
*/
class NoteThresholdTable
{
public:
    static constexpr int numNotes = 128;

    NoteThresholdTable() noexcept
    {
        for (int note = 0; note < numNotes; ++note)
            values[note] = note < 40 ? 0.7f : std::min (1.0f, (float) (note - 40) / 47.0f * 0.3f + 0.7f);
    }

    /** Stores a note's value; notes outside 0..127 are ignored. */
    void set (int note, float value) noexcept
    {
        if (note >= 0 && note < numNotes)
            values[note] = value;
    }

    /** A note's value; 0 for notes outside 0..127. */
    float get (int note) const noexcept { return note >= 0 && note < numNotes ? values[note] : 0.0f; }

private:
    float values[numNotes];
};
