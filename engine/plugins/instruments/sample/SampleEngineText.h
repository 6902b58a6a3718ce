#pragma once

#include <cstdio>
#include <cstring>

/** Text helpers shared by the sample engines, which hand their texts out through caller-owned char buffers.

    A buffer passed to an engine's name, label or display operation must have room for
    sampleEngineTextSize characters, terminator included.
*/
constexpr int sampleEngineTextSize = 32;

/** Display texts are cut to this many characters, as hosts of this kind of engine expect. */
constexpr int sampleEngineDisplayLength = 8;

/** Copies text into dest, cut to maxLength characters and always terminated. */
inline void copySampleEngineText (char* dest, const char* text, int maxLength = sampleEngineTextSize - 1) noexcept
{
    const auto length = std::strlen (text);
    const auto kept = length < (size_t) maxLength ? length : (size_t) maxLength;
    std::memcpy (dest, text, kept);
    dest[kept] = 0;
}

/** Formats one number with a C format and keeps the first eight characters. */
template <typename Value>
void formatSampleEngineValue (char* dest, const char* format, Value value) noexcept
{
    char full[64];
    std::snprintf (full, sizeof (full), format, value);
    copySampleEngineText (dest, full, sampleEngineDisplayLength);
}

/** How one parameter is named and shown: value text = format of (offset + scale x p), p squared when asked. */
struct SampleEngineParameterText
{
    const char* name;
    const char* label;
    const char* format;
    float offset;
    float scale;
    bool squared;
};

/** Writes the display text of parameter value p as the row describes it. */
inline void formatSampleEngineParameter (char* dest, const SampleEngineParameterText& row, float p) noexcept
{
    const float shaped = row.squared ? p * p : p;
    formatSampleEngineValue (dest, row.format, (double) (row.offset + row.scale * shaped));
}
