#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Shortens a name from a list so that it still reads apart from the other names of that list.

    A list's names often share a long start (a bank's name before each preset, a maker's words before
    each model) and end in a format suffix that tells twins apart (" (LV2)"). Cutting such a name at its
    end leaves only the part every sibling has, so the shortener takes the room from the shared start
    instead: "Allpass…cubic spline interpolation (LADSPA)" beside "Allpass…linear interpolation (LADSPA)",
    and "the_myst…0001-strings_pad.xiz" for a bank's first preset. The suffix always stays whole.
    @code
    const auto shown = NameShortener::shorten (box.getText(), itemTexts, font, (float) area.getWidth());
    @endcode
    Letter case is ignored when names are compared, since the lists show capitals only.
*/
struct NameShortener
{
    /** text as it fits width in font among siblings (which may hold text itself): text when it fits;
        else its shared start cut back, then its own part cut at the end, always keeping a bracketed
        suffix; text unchanged when not even the suffix fits, or when it has neither a shared start nor a
        suffix (the drawing's own ellipsis then ends it). */
    static juce::String shorten (const juce::String& text, const juce::StringArray& siblings, const juce::Font& font,
                                 float width);

    /** Where text's own part begins: the start of the word in which it stops agreeing with the sibling
        it agrees with longest (suffixes and letter case aside). 0 when no sibling shares a word with it;
        siblings that read as text (twins, told apart by their suffix) do not count. */
    static int findOwnPartStart (const juce::String& text, const juce::StringArray& siblings);

    /** The length of text's name before its bracketed suffix (" (LADSPA)"): text's length when it has none. */
    static int findSuffixStart (const juce::String& text);
};
