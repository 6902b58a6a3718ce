#pragma once

#include "engine/files/UnicodeText.h"

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstring>

/** One line of script output (a printed line or an error message) held in a fixed array.

    Script output is produced on the audio thread, so it is built and queued in place instead of in
    heap strings; text beyond maxBytes is cut at a character boundary. It becomes a juce::String only
    on the reading side.
*/
struct ScriptLine
{
    static constexpr int maxBytes = 1024;

    char bytes[maxBytes] = {};
    int size = 0;

    //==============================================================================
    void clear() noexcept { size = 0; }

    /** Appends UTF-8 text, cutting it at the last whole character that still fits. */
    void append (const char* text, std::size_t length) noexcept
    {
        if (text == nullptr)
            return;

        const auto room = (std::size_t) (maxBytes - size);
        auto count = length;

        if (count > room)
        {
            count = room;
            // Back off from the middle of a multi-byte character.
            while (count > 0 && (static_cast<unsigned char> (text[count]) & 0xc0) == 0x80)
                --count;
        }

        std::memcpy (bytes + size, text, count);
        size += (int) count;
    }

    void append (const char* text) noexcept { append (text, text != nullptr ? std::strlen (text) : 0); }

    void assign (const char* text, std::size_t length) noexcept
    {
        clear();
        append (text, length);
    }

    /** The line as a juce::String of valid Unicode (UnicodeText::fromUtf8: bytes that are not valid UTF-8
        become U+FFFD, a pair of encoded surrogate halves its character). */
    juce::String toString() const { return UnicodeText::fromUtf8 (bytes, (std::size_t) size); }
};
