#pragma once

#include <cstddef>
#include <type_traits>

/** One program of the JX10 instrument: its 24 parameter values, each 0.0 to 1.0, followed by a
    24-byte name field holding a zero-terminated text.

    The layout is fixed (120 bytes, no padding) because the instrument's saved state copies the
    current record byte for byte. Names are always stored with the rest of the field zero-filled,
    so that two saves of the same program give the same bytes.
*/
struct JX10ProgramRecord
{
    static constexpr int numParameters = 24;
    static constexpr int nameSize = 24;
    static constexpr int numFactoryPrograms = 45;

    float values[numParameters];
    char name[nameSize];

    //==============================================================================
    /** Stores a name, cut to 23 characters, and zero-fills the rest of the name field. */
    void setName (const char* newName) noexcept;

    /** The record every program starts from: the default values and the name "Empty Patch". */
    static JX10ProgramRecord makeDefault() noexcept;

    /** Fills numFactoryPrograms records with the default record and then the factory programs. */
    static void fillFactoryPrograms (JX10ProgramRecord* records) noexcept;
};

static_assert (sizeof (JX10ProgramRecord) == 120, "a JX10 program record is stored byte for byte");
static_assert (offsetof (JX10ProgramRecord, name) == 96, "the name follows the 24 values");
static_assert (std::is_trivially_copyable<JX10ProgramRecord>::value, "records are copied as bytes");
