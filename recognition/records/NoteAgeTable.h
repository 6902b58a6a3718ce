#pragma once

#include "recognition/records/NoteSet.h"

#include <cstdint>

/** For each note 28..91 (entry i is note 28 + i), the number of consecutive decoder steps the note has
    belonged to the chosen hypothesis, counting the current one as 1 and stopping at 255; 0 for notes
    outside the decided set.
*/
struct NoteAgeTable
{
    std::uint8_t age[64] = {};

    /** The entry of a MIDI note; 0 for notes outside 28..91. */
    std::uint8_t ageOf (int note) const noexcept
    {
        return NoteSet::isRepresentable (note) ? age[note - NoteSet::lowestNote] : 0;
    }

    void setAge (int note, std::uint8_t value) noexcept
    {
        if (NoteSet::isRepresentable (note))
            age[note - NoteSet::lowestNote] = value;
    }

    /** Counts one more step for a note that stays in the set; stops at 255. */
    static constexpr std::uint8_t incremented (std::uint8_t value) noexcept
    {
        return value == 255 ? value : static_cast<std::uint8_t> (value + 1);
    }
};
