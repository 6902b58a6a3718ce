#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

/** The program's rules for Unicode text: what enters it is made valid, and names are compared as they look.

    A juce::String holds whatever bytes it was made from. JUCE's JSON parser turns each "\uXXXX" into one
    character, so a surrogate pair written that way ("\ud83c\udfb8") becomes two halves encoded on their
    own (CESU-8), as do file names and Lua strings holding such bytes. JUCE's XML writer then writes each
    half as a character reference that no reader accepts. So text is made clean where it enters (a pair
    joined into its character, a lone half or an invalid byte replaced by U+FFFD), and the XML the
    program writes has its references mended the same way as a last defence.
    @code
    const auto name = UnicodeText::clean (juce::String::fromUTF8 (bytes, size));
    if (UnicodeText::toNfc (a) == UnicodeText::toNfc (b))
        refuse ("a patch of that name exists already");
    @endcode
*/
namespace UnicodeText
{
//==============================================================================
/** The text of UTF-8 bytes as valid Unicode: a pair of encoded surrogate halves becomes its character, a
    lone half, a byte that starts no valid sequence and a NUL become U+FFFD. */
juce::String fromUtf8 (const char* bytes, size_t size);

/** text as valid Unicode, as fromUtf8 makes it; text itself when it already is. */
juce::String clean (const juce::String& text);

/** True when text is valid Unicode (what clean gives back unchanged). */
bool isClean (const juce::String& text);

/** True when bytes are well-formed UTF-8 of valid Unicode: no overlong form, no encoded surrogate half,
    nothing beyond U+10FFFF and no NUL. */
bool isWellFormedUtf8 (const char* bytes, size_t size) noexcept;

/** XML text with its numeric character references made valid: a reference to a high surrogate followed
    at once by one to a low surrogate becomes one reference to their character, any other reference to a
    surrogate becomes one to U+FFFD. Everything else, including the text's own characters, is left as it
    is. For the XML the program writes: JUCE's writer writes every character beyond ASCII as a
    reference, each half of a pair on its own. */
juce::String mendCharacterReferences (const juce::String& xmlText);

//==============================================================================
/** text in Unicode normalisation form C, for the letters the program's names are made of: canonical
    decomposition, ordering of the combining marks and composition are done for the Latin, Greek and
    Cyrillic letters (U+00C0-U+04FF, U+1E00-U+1FFF) with the combining marks U+0300-U+036F, and for the
    Hangul syllables. Any other character is kept as it is and counts as a base letter (so a mark outside
    U+0300-U+036F blocks composition across it). */
juce::String toNfc (const juce::String& text);

/** True for characters that show nothing or change the direction of what follows, so that two names
    holding them look alike: the C1 controls, the soft hyphen, the zero-width space, the direction marks,
    embeddings, overrides and isolates, the line and paragraph separators, the word joiner and invisible
    operators, the byte-order mark, the Hangul fillers and the tag characters. The zero-width joiner and
    non-joiner are not among them: scripts and emoji sequences need them, and they change what is shown. */
bool isInvisibleOrDirection (juce::juce_wchar c) noexcept;
} // namespace UnicodeText
