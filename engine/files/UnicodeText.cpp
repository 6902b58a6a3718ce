/*
 * Turns text of doubtful encoding into valid Unicode, repairs surrogate references in XML text,
 * and brings names into one composed form so that they can be compared. The encoding checks and
 * the repair share readSequence, which lets encoded surrogate halves through so that its callers
 * can refuse them or join a pair. fromUtf8 rebuilds text only after a scan has found something
 * wrong in it. toNfc depends on the order of its passes: decompose everything, sort each run of
 * marks, then compose from left to right.
 */
#include "engine/files/UnicodeText.h"

#include "engine/files/UnicodeCompositionTable.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>

namespace
{
constexpr juce::juce_wchar replacement = 0xfffd;

bool isHighSurrogate (juce::uint32 c) noexcept
{
    return c >= 0xd800 && c <= 0xdbff;
}

bool isLowSurrogate (juce::uint32 c) noexcept
{
    return c >= 0xdc00 && c <= 0xdfff;
}

/** Reads one character at bytes[i] as UTF-8 would have it if surrogates were characters (so that CESU-8
    halves are seen); the number of bytes it takes, 0 for a byte that starts no well-formed sequence. */
int readSequence (const unsigned char* bytes, size_t size, size_t i, juce::uint32& character) noexcept
{
    // The lead byte is read without a bounds test, so the caller must pass an i below size.
    const auto lead = bytes[i];
    if (lead < 0x80)
    {
        character = lead;
        // A NUL is valid UTF-8 but gets length 0, so callers treat it like an invalid byte.
        return lead == 0 ? 0 : 1;
    }
    int more = 0;
    unsigned char low = 0x80, high = 0xbf; // the allowed range of the second byte
    // 0xc0 and 0xc1 could only start overlong forms of ASCII. They fall through to the last else,
    // as do stray continuation bytes and leads above 0xf4.
    if (lead >= 0xc2 && lead <= 0xdf)
        more = 1;
    else if (lead >= 0xe0 && lead <= 0xef)
    {
        more = 2;
        low = lead == 0xe0 ? 0xa0 : 0x80; // overlong below U+0800
    }
    else if (lead >= 0xf0 && lead <= 0xf4)
    {
        more = 3;
        if (lead == 0xf0)
            low = 0x90; // overlong below U+10000
        else if (lead == 0xf4)
            high = 0x8f; // beyond U+10FFFF
    }
    else
        return 0;
    // size - i counts the lead byte too, so a sequence cut off by the end of the text is refused
    // here, before bytes[i + 1] is touched.
    if (size - i <= (size_t) more || bytes[i + 1] < low || bytes[i + 1] > high)
        return 0;
    // The mask keeps the payload bits of the lead: 0x1f, 0x0f or 0x07 for one, two or three more
    // bytes. ED A0 BC thus gives 0xD83C, a high surrogate.
    juce::uint32 c = lead & (0x3fu >> more);
    for (int k = 1; k <= more; ++k)
    {
        if ((bytes[i + (size_t) k] & 0xc0) != 0x80)
            return 0;
        c = (c << 6) | (bytes[i + (size_t) k] & 0x3fu);
    }
    character = c;
    return more + 1;
}

void appendUtf8 (std::string& out, juce::uint32 c)
{
    char encoded[4];
    const auto length = juce::CharPointer_UTF8::getBytesRequiredFor ((juce::juce_wchar) c);
    // write adds no terminator, so four bytes hold the longest character and the length has to be
    // passed to append.
    juce::CharPointer_UTF8 (encoded).write ((juce::juce_wchar) c);
    out.append (encoded, length);
}

bool isCleanUtf8 (const unsigned char* bytes, size_t size) noexcept
{
    for (size_t i = 0; i < size;)
    {
        // ASCII skips the full decoding. A NUL is kept out of this shortcut so that readSequence
        // refuses it.
        if (bytes[i] < 0x80 && bytes[i] != 0)
        {
            ++i;
            continue;
        }
        juce::uint32 c = 0;
        const auto length = readSequence (bytes, size, i, c);
        if (length == 0 || isHighSurrogate (c) || isLowSurrogate (c))
            return false;
        i += (size_t) length;
    }
    return true;
}

//==============================================================================
juce::uint8 combiningClass (juce::uint32 c) noexcept
{
    // Characters outside the table's range report class 0, which makes toNfc treat them as base
    // letters.
    return c >= 0x300 && c < 0x370 ? UnicodeCompositionTable::markClasses[c - 0x300] : 0;
}

// trailBase lies one below the first trailing consonant, so that offset 0 can mean "no trailing
// consonant"; trailCount includes that case.
constexpr juce::uint32 hangulBase = 0xac00, leadBase = 0x1100, vowelBase = 0x1161, trailBase = 0x11a7;
constexpr juce::uint32 vowelCount = 21, trailCount = 28, syllableCount = 11172;

// The binary search needs the table sorted by ascending composite; a row out of order could be
// missed.
const UnicodeCompositionTable::Decomposition* findDecomposition (juce::uint32 c) noexcept
{
    const auto* begin = std::begin (UnicodeCompositionTable::decompositions);
    const auto* end = std::end (UnicodeCompositionTable::decompositions);
    const auto* found =
        std::lower_bound (begin, end, c, [] (const auto& row, juce::uint32 value) { return row.composite < value; });
    return found != end && found->composite == c ? found : nullptr;
}

// Appends the full decomposition of c to out. Syllables are split by arithmetic: U+D55C has index
// 10588, which gives lead 18, vowel 0 and trail 4, so U+1112 U+1161 U+11AB. Other characters go
// through the table recursively, because a part may itself be decomposable; a second part of 0
// marks a one-to-one mapping.
void decompose (juce::uint32 c, std::u32string& out)
{
    if (c >= hangulBase && c < hangulBase + syllableCount)
    {
        const auto index = c - hangulBase;
        out += (char32_t) (leadBase + index / (vowelCount * trailCount));
        out += (char32_t) (vowelBase + (index % (vowelCount * trailCount)) / trailCount);
        if (index % trailCount != 0)
            out += (char32_t) (trailBase + index % trailCount);
        return;
    }
    if (const auto* row = findDecomposition (c))
    {
        decompose (row->first, out);
        if (row->second != 0)
            decompose (row->second, out);
        return;
    }
    out += (char32_t) c;
}

/** The primary composite of a and b, or 0. */
juce::uint32 compose (juce::uint32 a, juce::uint32 b) noexcept
{
    // Lead and vowel make a syllable without a trail: U+1112 and U+1161 give 0xac00 + (18 * 21 +
    // 0) * 28, which is U+D558.
    if (a >= leadBase && a < leadBase + 19 && b >= vowelBase && b < vowelBase + vowelCount)
        return hangulBase + ((a - leadBase) * vowelCount + (b - vowelBase)) * trailCount;
    // Only a syllable that has no trail yet, its offset being a multiple of 28, can take one:
    // U+D558 and U+11AB give U+D55C.
    if (a >= hangulBase && a < hangulBase + syllableCount && (a - hangulBase) % trailCount == 0 && b > trailBase &&
        b < trailBase + trailCount)
        return a + (b - trailBase);
    // Table pairs are only looked up for a second character in the combining mark range, which
    // spares the linear search below for ordinary letters.
    if (b < 0x300 || b >= 0x370)
        return 0;
    // Rows without composes serve decomposition alone: such a character is taken apart and never
    // built again.
    for (const auto& row : UnicodeCompositionTable::decompositions)
        if (row.composes && row.first == a && row.second == b)
            return row.composite;
    return 0;
}

//==============================================================================
struct CharacterRange
{
    // Both ends are inclusive, so a single character has first equal to last.
    juce::juce_wchar first, last;
};

constexpr CharacterRange invisibleOrDirection[] = {
    {0x0080, 0x009f},   // C1 controls
    {0x00ad, 0x00ad},   // soft hyphen
    {0x034f, 0x034f},   // combining grapheme joiner
    {0x061c, 0x061c},   // Arabic letter mark
    {0x115f, 0x1160},   // Hangul fillers
    {0x180e, 0x180e},   // Mongolian vowel separator
    {0x200b, 0x200b},   // zero-width space
    {0x200e, 0x200f},   // left-to-right and right-to-left marks
    {0x2028, 0x202e},   // line and paragraph separators, embeddings and overrides
    {0x2060, 0x206f},   // word joiner, invisible operators, isolates, deprecated format characters
    {0x3164, 0x3164},   // Hangul filler
    {0xfeff, 0xfeff},   // zero-width no-break space (byte-order mark)
    {0xffa0, 0xffa0},   // halfwidth Hangul filler
    {0xfff9, 0xfffb},   // interlinear annotation
    {0xe0000, 0xe007f}, // tag characters
};
} // namespace

//==============================================================================
juce::String UnicodeText::fromUtf8 (const char* text, size_t size)
{
    const auto* bytes = reinterpret_cast<const unsigned char*> (text);
    if (isCleanUtf8 (bytes, size))
        return juce::String::fromUTF8 (text, (int) size);

    std::string out;
    // Only a first guess: an invalid byte grows into the three bytes of U+FFFD, so out may still
    // have to grow.
    out.reserve (size + 8);
    for (size_t i = 0; i < size;)
    {
        juce::uint32 c = 0;
        const auto length = readSequence (bytes, size, i, c);
        if (length == 0)
        {
            appendUtf8 (out, replacement);
            // Only one byte is skipped, so a valid character right after a broken sequence
            // survives: E2 41 becomes U+FFFD and "A".
            ++i;
            continue;
        }
        i += (size_t) length;
        if (isHighSurrogate (c))
        {
            juce::uint32 low = 0;
            // The test of i is needed because readSequence reads its first byte unchecked, and a
            // high half may end the text.
            const auto lowLength = i < size ? readSequence (bytes, size, i, low) : 0;
            if (lowLength > 0 && isLowSurrogate (low))
            {
                // Each half carries ten bits: 0xD83C and 0xDFB8 give 0x10000 + 0xF000 + 0x3B8,
                // which is U+1F3B8.
                appendUtf8 (out, 0x10000 + ((c - 0xd800) << 10) + (low - 0xdc00));
                i += (size_t) lowLength;
                continue;
            }
            // Whatever followed the lone high half has not been consumed; the next turn of the
            // loop reads it afresh.
            c = replacement;
        }
        else if (isLowSurrogate (c))
            c = replacement;
        appendUtf8 (out, c);
    }
    return juce::String::fromUTF8 (out.data(), (int) out.size());
}

bool UnicodeText::isClean (const juce::String& text)
{
    return isCleanUtf8 (reinterpret_cast<const unsigned char*> (text.toRawUTF8()), text.getNumBytesAsUTF8());
}

bool UnicodeText::isWellFormedUtf8 (const char* bytes, size_t size) noexcept
{
    return isCleanUtf8 (reinterpret_cast<const unsigned char*> (bytes), size);
}

juce::String UnicodeText::clean (const juce::String& text)
{
    return isClean (text) ? text : fromUtf8 (text.toRawUTF8(), text.getNumBytesAsUTF8());
}

juce::String UnicodeText::mendCharacterReferences (const juce::String& xmlText)
{
    const auto* bytes = xmlText.toRawUTF8();
    const auto size = xmlText.getNumBytesAsUTF8();

    /** The character a reference "&#...;" at position names, with its length; false when none stands there. */
    const auto readReference = [bytes, size] (size_t position, juce::uint32& code, size_t& length)
    {
        // Three bytes are the least that must remain, so the reads up to bytes[position + 2] stay
        // inside the text. This also covers the call for a second reference that would start at
        // the very end.
        if (position + 3 > size || bytes[position] != '&' || bytes[position + 1] != '#')
            return false;
        auto i = position + 2;
        const bool hex = bytes[i] == 'x' || bytes[i] == 'X';
        if (hex)
            ++i;
        code = 0;
        int digits = 0;
        for (; i < size && bytes[i] != ';'; ++i)
        {
            const int value = hex ? juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) bytes[i])
                                  : (bytes[i] >= '0' && bytes[i] <= '9' ? bytes[i] - '0' : -1);
            // Seven digits at most keep code far from overflowing 32 bits. Leading zeros count
            // too, so a longer reference is not recognised and stays as it stands.
            if (value < 0 || ++digits > 7)
                return false;
            code = code * (hex ? 16u : 10u) + (juce::uint32) value;
        }
        if (i >= size || digits == 0)
            return false;
        length = i + 1 - position;
        return true;
    };

    std::string out;
    size_t copied = 0; // bytes of the text already in out
    for (const char* at = static_cast<const char*> (std::memchr (bytes, '&', size)); at != nullptr;
         at = static_cast<const char*> (std::memchr (at + 1, '&', size - (size_t) (at + 1 - bytes))))
    {
        const auto position = (size_t) (at - bytes);
        // The search moves on by one byte, so it meets the low reference of a pair that was
        // already replaced; without this test that half would be written again.
        if (position < copied)
            continue;
        juce::uint32 code = 0;
        size_t length = 0;
        if (! readReference (position, code, length) || ! (isHighSurrogate (code) || isLowSurrogate (code)))
            continue;
        juce::uint32 low = 0;
        size_t lowLength = 0;
        auto character = (juce::uint32) replacement;
        // "&#55356;&#57272;" becomes "&#127928;". A high half without a low one directly behind
        // it, or a low half on its own, keeps the replacement and becomes "&#65533;".
        if (isHighSurrogate (code) && readReference (position + length, low, lowLength) && isLowSurrogate (low))
        {
            character = 0x10000 + ((code - 0xd800) << 10) + (low - 0xdc00);
            length += lowLength;
        }
        out.append (bytes + copied, position - copied);
        out += "&#" + std::to_string (character) + ";";
        copied = position + length;
    }
    // Each replacement leaves copied above 0, so 0 means that nothing was changed.
    if (copied == 0)
        return xmlText;
    out.append (bytes + copied, size - copied);
    return juce::String::fromUTF8 (out.data(), (int) out.size());
}

//==============================================================================
juce::String UnicodeText::toNfc (const juce::String& text)
{
    // Below U+00C0 nothing decomposes or composes.
    bool plain = true;
    for (auto c : text)
        if (c >= 0xc0)
        {
            plain = false;
            break;
        }
    if (plain)
        return text;

    std::u32string characters;
    for (auto c : text)
        decompose ((juce::uint32) c, characters);

    // Canonical order: each run of marks sorted by class, marks of one class kept in their order.
    for (size_t start = 0; start < characters.size();)
    {
        if (combiningClass (characters[start]) == 0)
        {
            ++start;
            continue;
        }
        auto end = start;
        while (end < characters.size() && combiningClass (characters[end]) != 0)
            ++end;
        // For example, an acute (U+0301, class 230) before a dot below (U+0323, class 220) changes
        // places with it, so both spellings of a letter end up in the same order.
        std::stable_sort (characters.begin() + (std::ptrdiff_t) start, characters.begin() + (std::ptrdiff_t) end,
                          [] (char32_t a, char32_t b) { return combiningClass (a) < combiningClass (b); });
        start = end;
    }

    // Composition: a mark joins the last base letter unless a mark of its class or higher, or another
    // base letter, stands between them.
    std::u32string composed;
    // Index in composed of the last base letter; npos until one is seen, so marks at the start of
    // the text are copied unchanged.
    size_t starter = std::u32string::npos;
    int lastClass = 0;
    for (auto c : characters)
    {
        const int markClass = combiningClass (c);
        // A lastClass of 0 means that nothing stands between the base and c, which also lets
        // Hangul vowels and trails join. After a mark that stayed, only a higher class may still
        // join, so a second mark of class 230 is blocked by a first one.
        if (starter != std::u32string::npos && (lastClass < markClass || lastClass == 0))
            if (const auto composite = compose (composed[starter], c); composite != 0)
            {
                composed[starter] = (char32_t) composite;
                // lastClass stays as it was, since a mark absorbed into the base no longer stands
                // between it and the next one.
                continue;
            }
        if (markClass == 0)
            starter = composed.size();
        lastClass = markClass;
        composed += c;
    }

    juce::String result;
    result.preallocateBytes (composed.size() * 3);
    for (auto c : composed)
        result += (juce::juce_wchar) c;
    return result;
}

bool UnicodeText::isInvisibleOrDirection (juce::juce_wchar c) noexcept
{
    return std::any_of (std::begin (invisibleOrDirection), std::end (invisibleOrDirection),
                        [c] (const CharacterRange& range) { return c >= range.first && c <= range.last; });
}
