#pragma once

#include <cstdint>

/** The chord types that chord naming writes into a note group.

    Code 9 is never written; code 13 stands both for the minor ninth (with a fifth) and for the
    diminished chord (without one).
*/
enum class ChordType : std::uint8_t
{
    major = 0,
    seventh = 1,
    majorSeventh = 2,
    ninth = 3,
    sixth = 4,
    sixNine = 5,
    addNine = 6,
    sus2 = 7,
    sus4 = 8,
    minor = 10,
    minorSeventh = 11,
    minorSixth = 12,
    minorNinth = 13,
    diminished = 13,
    augmented = 14,
    sevenFlatFive = 15
};
