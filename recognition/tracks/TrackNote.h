#pragma once

#include "recognition/records/Tuning.h"

#include <cstdint>
#include <map>
#include <memory>

/** One note of a recorded track's note group: a string and a fret, with its velocity and finger.

    The values marked "carried" belong to the recorder and the views; the annotators copy them and
    never read them. Copying deep-copies the optional property map.
*/
struct TrackNote
{
    using PropertyMap = std::map<std::uint32_t, std::uint32_t>;

    /** The strings a note may name: one per open note of the tuning record (grip positions take six);
        higher indices are refused wherever an open note is read. */
    static constexpr int maxStrings = Tuning::maxStrings;

    std::int32_t state = 0;                  ///< carried; cleared when the track is rewound past the note
    std::uint8_t string = 0;                 ///< 0 = lowest string
    std::uint8_t fret = 0;                   ///< 0 = open string
    std::uint8_t velocity = 0;               ///< 0 = released
    std::uint8_t carriedA = 0;               ///< carried
    std::uint8_t carriedB = 0;               ///< carried
    std::uint8_t finger = 0;                 ///< 0 none, 1 to 4
    std::int32_t carriedInt = 0;             ///< carried
    std::unique_ptr<PropertyMap> properties; ///< optional, owned

    TrackNote() = default;
    TrackNote (std::uint8_t stringIndex, std::uint8_t fretNumber, std::uint8_t noteVelocity = 100) noexcept
        : string (stringIndex)
        , fret (fretNumber)
        , velocity (noteVelocity)
    {
    }

    TrackNote (const TrackNote& other) { *this = other; }

    TrackNote& operator= (const TrackNote& other)
    {
        if (this != &other)
        {
            state = other.state;
            string = other.string;
            fret = other.fret;
            velocity = other.velocity;
            carriedA = other.carriedA;
            carriedB = other.carriedB;
            finger = other.finger;
            carriedInt = other.carriedInt;
            properties = other.properties != nullptr ? std::make_unique<PropertyMap> (*other.properties) : nullptr;
        }
        return *this;
    }

    /** The note's 8-bit pitch in a tuning (open note + fret + transpose, modulo 256), or -1 when its
        string index is 7 or more and so names no open note.
    */
    int pitchIn (const Tuning& tuning) const noexcept
    {
        if (string >= maxStrings)
            return -1;
        return (std::uint8_t) (tuning.openNote[string] + fret + tuning.transpose);
    }
};
