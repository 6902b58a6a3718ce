#pragma once

#include <cstdint>

/** The instrument's tuning: string count, open-string MIDI notes (lowest first) and a transpose.

    Nine bytes, copied by value into the player, each recogniser and its decoder. Only the first
    stringCount entries of openNote are strings; with six strings the seventh entry is carried and ignored.
*/
struct Tuning
{
    static constexpr int maxStrings = 7;

    std::uint8_t stringCount = 6;
    std::uint8_t openNote[maxStrings] = {40, 45, 50, 55, 59, 64, 69};
    std::int8_t transpose = 0;

    /** The MIDI note of an open string including the transpose; -1 for an index that is not a string. */
    int openStringNote (int stringIndex) const noexcept
    {
        if (stringIndex < 0 || stringIndex >= stringCount || stringIndex >= maxStrings)
            return -1;
        return openNote[stringIndex] + transpose;
    }

    bool operator== (const Tuning& other) const noexcept
    {
        if (stringCount != other.stringCount || transpose != other.transpose)
            return false;
        for (int i = 0; i < maxStrings; ++i)
            if (openNote[i] != other.openNote[i])
                return false;
        return true;
    }
    bool operator!= (const Tuning& other) const noexcept { return ! operator== (other); }
};

/** The ten-byte tuning record: the nine tuning bytes followed by an offset added to rebuilt notes.

    The recognisers set offset to 0; the player carries its pitch shift in it; a recorded track's
    frames carry their own.
*/
struct TuningRecord : Tuning
{
    std::int8_t offset = 0;

    TuningRecord() noexcept = default;
    TuningRecord (const Tuning& t, std::int8_t offsetToUse = 0) noexcept
        : Tuning (t)
        , offset (offsetToUse)
    {
    }
};

static_assert (sizeof (Tuning) == 9, "the tuning is nine bytes");
static_assert (sizeof (TuningRecord) == 10, "the tuning record is ten bytes");
