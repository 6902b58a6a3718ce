#pragma once

#include <juce_core/juce_core.h>

/** A 64-bit FNV-1a checksum of bytes, and its text form: how the program tells data it wrote itself
    (a cached impulse, a saved plug-in state) from data damaged since.

    It guards against damage, not against someone who means to forge data: the checked bytes still
    go through their own range checks.
*/
struct ContentChecksum
{
    /** The checksum of size bytes at data. */
    static juce::uint64 of (const void* data, size_t size) noexcept
    {
        juce::uint64 hash = 14695981039346656037ull;
        const auto* bytes = static_cast<const juce::uint8*> (data);
        for (size_t i = 0; i < size; ++i)
            hash = (hash ^ bytes[i]) * 1099511628211ull;
        return hash;
    }

    /** The checksum of a text's UTF-8 bytes. */
    static juce::uint64 of (const juce::String& text) noexcept
    {
        return of (text.toRawUTF8(), text.getNumBytesAsUTF8());
    }

    /** The checksum as 16 lower-case hexadecimal digits. */
    static juce::String toText (juce::uint64 checksum)
    {
        return juce::String::toHexString ((juce::int64) checksum).paddedLeft ('0', 16);
    }

    /** The checksum written as 16 hexadecimal digits; false for any other text. */
    static bool fromText (const juce::String& text, juce::uint64& checksum) noexcept
    {
        if (text.length() != 16 || ! text.containsOnly ("0123456789abcdef"))
            return false;
        checksum = (juce::uint64) text.getHexValue64();
        return true;
    }
};
