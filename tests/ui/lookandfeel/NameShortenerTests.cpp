// Shortened names of a list: siblings that share a long start (a bank, a maker, the words of a family of
// plug-ins) must still read apart, in the shortened text and in the closed box that draws it.
#include "support/ui/ProgramLookAndFeelTest.h"
#include "ui/lookandfeel/KVLookAndFeel.h"
#include "ui/lookandfeel/NameShortener.h"

#include <gtest/gtest.h>

namespace
{
const juce::String ellipsis = juce::String::charToString ((juce::juce_wchar) 0x2026);

class NameShortenerTest : public ProgramLookAndFeelTest
{
protected:
    const juce::Font font{"bebas", 24.0f, juce::Font::plain};
};

/** A list's names, the word of each that tells it from the others, and widths (shares of each name's
    own) at which that word and the suffix still fit once the shared start is gone. */
struct SiblingSet
{
    const char* what;
    juce::StringArray names;
    juce::StringArray ownWords;
    std::vector<float> shares;
};

const std::vector<SiblingSet>& siblingSets()
{
    static const std::vector<SiblingSet> sets = {
        {"a family of LADSPA plug-ins with LV2 twins",
         {"Allpass delay line, cubic spline interpolation (LADSPA)",
          "Allpass delay line, linear interpolation (LADSPA)", "Allpass delay line, noninterpolating (LADSPA)",
          "Allpass delay line, cubic spline interpolation (LV2)", "Allpass delay line, linear interpolation (LV2)",
          "Allpass delay line, noninterpolating (LV2)"},
         {"cubic", "linear", "noninterpolating", "cubic", "linear", "noninterpolating"},
         {0.8f, 0.65f}},
        {"the presets of one bank",
         {"the_mysterious_bank: 0001-strings_pad.xiz", "the_mysterious_bank: 0002-analog_strings.xiz",
          "the_mysterious_bank: 0003-smooth_strings_pad.xiz", "the_mysterious_bank: 0010-synth_bass.xiz"},
         {"0001", "0002", "0003", "0010"},
         {0.75f, 0.55f}},
        {"one maker's models, letter case aside",
         {"MDA Piano (LV2)", "mda Piano (Built-in)", "MDA ePiano (LV2)", "mda ePiano (Built-in)"},
         {"Piano", "Piano", "ePiano", "ePiano"},
         {0.9f}},
    };
    return sets;
}

//==============================================================================
TEST_F (NameShortenerTest, SiblingsKeepTheWordsThatTellThemApartAndTheirSuffix)
{
    for (const auto& set : siblingSets())
    {
        for (const float share : set.shares)
        {
            juce::StringArray shown;
            for (int i = 0; i < set.names.size(); ++i)
            {
                const auto& name = set.names[i];
                const float width = font.getStringWidthFloat (name) * share;
                const auto text = NameShortener::shorten (name, set.names, font, width);
                SCOPED_TRACE (set.what + juce::String (" ") + name + " -> " + text);

                EXPECT_LE (font.getStringWidthFloat (text), width);
                EXPECT_TRUE (text.containsIgnoreCase (set.ownWords[i]));
                const int suffix = NameShortener::findSuffixStart (name);
                EXPECT_TRUE (text.endsWith (name.substring (suffix))) << "the format mark stays whole";
                shown.add (text.toUpperCase());
            }
            // What the closed box shows in capitals differs for every name of the set.
            auto distinct = shown;
            distinct.removeDuplicates (false);
            EXPECT_EQ (distinct.size(), shown.size())
                << set.what << " at " << share << ": " << shown.joinIntoString (" | ");
        }
    }
}

TEST_F (NameShortenerTest, TheOwnPartStartsAtTheWordWhereTheNamesPart)
{
    struct Case
    {
        juce::String text;
        juce::StringArray siblings;
        int start;
    };
    const Case cases[] = {
        {"Allpass delay line, cubic spline interpolation (LADSPA)",
         {"Allpass delay line, linear interpolation (LADSPA)", "Allpass delay line, cubic spline interpolation (LV2)"},
         20},
        {"the_mysterious_bank: 0001-strings_pad.xiz", {"the_mysterious_bank: 0002-analog_strings.xiz"}, 21},
        {"Cormi_Sound: 0013-Spazio1.xiz", {"Cormi_Sound: 0014-Spazio2.xiz", "Arpeggios: 0001-Arpeggio1.xiz"}, 13},
        {"MDA Piano", {"mda ePiano", "MDA PIANO (Built-in)"}, 4},             // letter case aside; the twin counts not
        {"Reverb Hall", {"Reverb"}, 7},                                       // a sibling that ends where this goes on
        {"Reverb", {"Reverb Hall"}, 0},                                       // nothing of its own beyond a shared word
        {"Spazio1", {"Spazio2"}, 0},                                          // parting inside the first word
        {"Simple amplifier (LADSPA)", {"Simple amplifier (LV2)", "None"}, 0}, // twins only
        {"Glass Organ", {}, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ (NameShortener::findOwnPartStart (c.text, c.siblings), c.start) << c.text;
}

TEST_F (NameShortenerTest, ANameThatFitsOrHasNothingToGiveStaysWhole)
{
    const juce::StringArray bank{"the_mysterious_bank: 0001-strings_pad.xiz", "the_mysterious_bank: 0002-bass.xiz"};
    const auto first = bank[0];
    EXPECT_EQ (NameShortener::shorten (first, bank, font, font.getStringWidthFloat (first)), first);
    EXPECT_EQ (NameShortener::shorten (first, bank, font, 3.0f), first) << "not even an ellipsis fits";

    // The shared start gives way first; only when the own part alone is too wide does its end go too.
    const auto own = ellipsis + "0001-strings_pad.xiz";
    EXPECT_EQ (NameShortener::shorten (first, bank, font, font.getStringWidthFloat (own)), own);
    const auto cut = NameShortener::shorten (first, bank, font, font.getStringWidthFloat (own) * 0.7f);
    EXPECT_TRUE (cut.startsWith (ellipsis + "0001")) << cut;
    EXPECT_TRUE (cut.endsWith (ellipsis)) << cut;
}

TEST_F (NameShortenerTest, AClosedBoxShowsEachSiblingApart)
{
    const auto& set = siblingSets()[0];
    const auto paintClosedBox = [this, &set] (int index)
    {
        juce::ComboBox box;
        box.setLookAndFeel (&lookAndFeel);
        box.setSize (150, 24);
        for (int i = 0; i < set.names.size(); ++i)
            box.addItem (set.names[i], i + 1);
        box.setSelectedItemIndex (index, juce::dontSendNotification);
        auto image = box.createComponentSnapshot (box.getLocalBounds(), true, 1.0f);
        box.setLookAndFeel (nullptr);
        return image;
    };
    const auto same = [] (const juce::Image& a, const juce::Image& b)
    {
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;
        return true;
    };

    std::vector<juce::Image> pictures;
    for (int i = 0; i < 3; ++i)
        pictures.push_back (paintClosedBox (i));
    EXPECT_FALSE (same (pictures[0], pictures[1]));
    EXPECT_FALSE (same (pictures[0], pictures[2]));
    EXPECT_FALSE (same (pictures[1], pictures[2]));
    EXPECT_FALSE (same (pictures[0], paintClosedBox (3))) << "an LADSPA build and its LV2 twin";
}
} // namespace
