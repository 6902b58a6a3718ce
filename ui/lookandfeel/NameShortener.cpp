#include "ui/lookandfeel/NameShortener.h"

#include <vector>

namespace
{
const juce::String ellipsis = juce::String::charToString ((juce::juce_wchar) 0x2026);

bool isWordCharacter (juce::juce_wchar c)
{
    return juce::CharacterFunctions::isLetterOrDigit (c);
}

/** The lengths of text's beginnings, below limit, that end in no blank (0 included), shortest first. */
std::vector<int> cutLengths (const juce::String& text, int limit)
{
    std::vector<int> lengths{0};
    int length = 0;
    for (auto p = text.getCharPointer(); ! p.isEmpty() && length + 1 < limit;)
    {
        ++length;
        if (! juce::CharacterFunctions::isWhitespace (p.getAndAdvance()))
            lengths.push_back (length);
    }
    return lengths;
}

/** The text make gives for the longest of lengths that fits width, or "" when none does. The width
    grows with the length, so it is found by halving: this runs on every paint of a closed list. */
template <typename Make>
juce::String longestFitting (const std::vector<int>& lengths, Make make, const juce::Font& font, float width)
{
    size_t numFitting = 0, firstTooWide = lengths.size();
    while (numFitting < firstTooWide)
    {
        const auto middle = numFitting + (firstTooWide - numFitting) / 2;
        if (font.getStringWidthFloat (make (lengths[middle])) <= width)
            numFitting = middle + 1;
        else
            firstTooWide = middle;
    }
    return numFitting > 0 ? make (lengths[numFitting - 1]) : juce::String();
}
} // namespace

int NameShortener::findSuffixStart (const juce::String& text)
{
    if (! text.endsWithChar (')'))
        return text.length();
    const int open = text.lastIndexOf (" (");
    return open > 0 ? open : text.length();
}

int NameShortener::findOwnPartStart (const juce::String& text, const juce::StringArray& siblings)
{
    // Compared a character at a time, with no copies: a closed list of a thousand presets asks at every paint.
    const int nameLength = findSuffixStart (text);
    int agreeing = 0;
    for (const auto& sibling : siblings)
    {
        const int otherLength = findSuffixStart (sibling);
        auto a = text.getCharPointer(), b = sibling.getCharPointer();
        int common = 0;
        while (common < nameLength && common < otherLength &&
               juce::CharacterFunctions::toUpperCase (a.getAndAdvance()) ==
                   juce::CharacterFunctions::toUpperCase (b.getAndAdvance()))
            ++common;
        // A sibling that reads as this name is its twin, told apart by the suffix.
        if (common == nameLength && otherLength == nameLength)
            continue;
        agreeing = juce::jmax (agreeing, common);
    }

    const auto name = text.substring (0, nameLength);
    // The own part begins with a whole word: where the names part at a separator, after it; inside a
    // word, at that word's start.
    int start = agreeing;
    if (start < name.length() && ! isWordCharacter (name[start]))
    {
        while (start < name.length() && ! isWordCharacter (name[start]))
            ++start;
        return start < name.length() ? start : 0;
    }
    while (start > 0 && isWordCharacter (name[start - 1]))
        --start;
    return start;
}

juce::String NameShortener::shorten (const juce::String& text, const juce::StringArray& siblings,
                                     const juce::Font& font, float width)
{
    if (font.getStringWidthFloat (text) <= width)
        return text;

    const int suffixStart = findSuffixStart (text);
    const auto name = text.substring (0, suffixStart);
    const auto suffix = text.substring (suffixStart);
    const int ownStart = findOwnPartStart (text, siblings);

    if (ownStart > 0)
    {
        // First the shared start gives way, down to nothing; then the own part loses its end.
        const auto own = name.substring (ownStart);
        const auto withHead = [&] (int length) { return name.substring (0, length) + ellipsis + own + suffix; };
        if (auto fitted = longestFitting (cutLengths (name, ownStart), withHead, font, width); fitted.isNotEmpty())
            return fitted;

        auto ownCuts = cutLengths (own, own.length());
        ownCuts.erase (ownCuts.begin());
        const auto withOwnCut = [&] (int length) { return ellipsis + own.substring (0, length) + ellipsis + suffix; };
        const auto fitted = longestFitting (ownCuts, withOwnCut, font, width);
        return fitted.isNotEmpty() ? fitted : text;
    }

    if (suffix.isEmpty())
        return text;
    auto heads = cutLengths (name, name.length() + 1);
    heads.erase (heads.begin());
    const auto withSuffix = [&] (int length) { return name.substring (0, length) + ellipsis + suffix; };
    const auto fitted = longestFitting (heads, withSuffix, font, width);
    return fitted.isNotEmpty() ? fitted : text;
}
