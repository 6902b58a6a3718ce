#pragma once

#include "recognition/chords/ChordType.h"
#include "recognition/records/Tuning.h"
#include "recognition/tracks/TrackNote.h"

#include <juce_core/juce_core.h>

#include <cstdint>

/** One group of simultaneous notes of a recorded track, with its time, segment and chord.

    A copy starts from the standard tuning and then takes every field of the source, its notes as new
    copies. Grip frames (kind 3) are frames too: one per segment, holding the segment's distinct
    string and fret pairs.
*/
struct TrackFrame
{
    /** Kind of a frame whose root and chord type the root annotator leaves alone. */
    static constexpr std::int32_t keepChordKind = 1;
    /** Kind of a segment's grip frame. */
    static constexpr std::int32_t gripKind = 3;

    juce::OwnedArray<TrackNote> notes;
    std::int32_t kind = 0;
    std::int32_t timeMs = 0;
    float carriedValue = 0.0f;    ///< carried
    std::uint8_t carriedByte = 0; ///< carried
    std::uint16_t root = 0;       ///< root pitch class 0 to 11 (0 = C)
    std::uint8_t chordType = 0;   ///< a ChordType code
    std::uint8_t segment = 0;     ///< equal ids on consecutive frames form a segment; 0 and 255 mean none
    std::uint8_t carriedMark = 0; ///< carried; 255 in a scratch group
    std::uint8_t carriedFlag = 0; ///< carried
    TuningRecord tuning;          ///< the standard tuning unless set
    std::int32_t carriedInt = 0;  ///< carried

    TrackFrame() = default;
    TrackFrame (const TrackFrame& other) { *this = other; }
    TrackFrame& operator= (const TrackFrame& other);

    /** Appends a copy of a note. */
    void addNoteCopy (const TrackNote& note) { notes.add (new TrackNote (note)); }

    /** True when a note of the frame is at this string and fret. */
    bool holdsPosition (int string, int fret) const noexcept;

    /** The lowest 8-bit pitch of the group's notes; 0 for a group without a note that names an open note. */
    static std::uint8_t lowestNote (const TrackFrame& group) noexcept;

    /** Whether segment ids are "not segmented". */
    static bool isUnsegmentedId (std::uint8_t id) noexcept { return id == 0 || id == 255; }
};
