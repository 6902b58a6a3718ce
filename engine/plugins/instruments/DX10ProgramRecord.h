#pragma once

/** One program of the DX10 FM synthesizer: its 16 parameter values and its name.

    The layout is part of the instrument's saved state (the record's bytes follow the program index
    in the state blob), so it is fixed at 88 bytes: 16 single-precision values from 0.0 to 1.0 in
    parameter order, then a 24-byte field holding a zero-terminated name. The bytes after the name's
    terminator are always zero, so two engines holding the same program save the same bytes.
*/
struct DX10ProgramRecord
{
    static constexpr int numParameters = 16;
    static constexpr int nameSize = 24;

    float values[numParameters];
    char name[nameSize];
};

static_assert (sizeof (DX10ProgramRecord) == 88, "the program record is part of the saved state");
