#pragma once

#include "recognition/FixedVector.h"
#include "recognition/FrameNote.h"

#include <cstdint>

/** The notes sounding at one moment: at most eight, in the order they started, plus the pitches the
    latest update ended and the per-channel pitch bend of the MIDI-side tracking.

    Held inline so an analysed frame copies without allocating.
*/
struct NoteTracker
{
    static constexpr int maxNotes = 8;
    /** Room for the pitches one update can end; a MIDI block can end a note, restart and end it again. */
    static constexpr int maxEndedPitches = 128;
    static constexpr int numChannels = 17;

    FixedVector<FrameNote, maxNotes> notes;
    FixedVector<std::int32_t, maxEndedPitches> endedPitches;
    float channelBend[numChannels] = {};

    /** The first tracked note of this pitch (any channel), or null. */
    FrameNote* findNote (int pitch) noexcept
    {
        for (auto& n : notes)
            if (n.pitch == pitch)
                return &n;
        return nullptr;
    }

    const FrameNote* findNote (int pitch) const noexcept
    {
        return const_cast<NoteTracker*> (this)->findNote (pitch);
    }
};
