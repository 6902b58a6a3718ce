#pragma once

#include <juce_core/juce_core.h>

/** The saved state of a built-in instrument: its current program index and the current program's
    record, as stored inside patches.

    Layout, little-endian, every byte fixed: a 32-bit signed program index, the program's
    numParameters values as 32-bit floats in parameter order, then the 24-byte name field (a
    zero-terminated text). The size is therefore 4 + 4 x numParameters + 24 bytes: 92 for the DX10,
    124 for the JX10 and 76 for the two pianos.

    read() is the guard against crafted or damaged patches: it accepts only a state of the exact size
    with a program index in range, and hands back values and a name that are safe to put into an
    engine's program table.
*/
struct SynthState
{
    static constexpr int nameSize = 24;

    /** The size in bytes of a state with the given number of parameters. */
    static constexpr int getSize (int numParameters) noexcept { return 4 + 4 * numParameters + nameSize; }

    /** Appends a state to dest. name points at a field of nameSize bytes, which is copied as it is. */
    static void append (juce::MemoryBlock& dest, int program, const float* values, int numParameters, const char* name);

    /** Reads a state made for numParameters values and numPrograms programs. Returns false, writing
        nothing, when data is null, size is not getSize (numParameters) or the program index is
        outside 0 to numPrograms - 1. Otherwise fills program, values (each limited to 0 to 1) and
        name (nameSize bytes, its last byte forced to the terminator and every byte after the first
        terminator zeroed) and returns true. */
    static bool read (const void* data, int size, int numParameters, int numPrograms, int& program, float* values,
                      char* name) noexcept;

    /** Why read would refuse a state, as the end of a sentence that starts with the instrument's name
        (e.g. "has 12 bytes; its states have 92"); empty when read accepts it. */
    static juce::String describeProblem (const void* data, int size, int numParameters, int numPrograms);
};
