/*
 * Pins down the help page table: which ids exist, which titles they carry, and how the text a user
 * sees depends on the product info. getHelpPageTable gives the raw pages with their placeholders,
 * while getShownHelpPage gives a page filled in from whatever setHelpProductInfo stored last. That
 * stored info is shared by the whole process, so a test has to set it before it reads a shown
 * page. The placeholder test at the end passes its info directly to fillHelpPlaceholders and needs
 * no stored state.
 */
#include "ui/help/HelpPageTable.h"

#include <gtest/gtest.h>

namespace
{
/** Sets the product info for one test and puts the default back afterwards. */
class HelpPageTableTest : public ::testing::Test
{
protected:
    // GoogleTest builds a new fixture object for each test and destroys it even when an ASSERT has
    // ended the test early, so one edition cannot leak into the next test.
    ~HelpPageTableTest() override { setHelpProductInfo ({}); }

    // Leaves serverAddress at its default; a test that reads the web links fills it in on the
    // returned copy.
    static HelpProductInfo edition (int code, const char* product, const char* instrument)
    {
        HelpProductInfo info;
        info.productName = product;
        info.instrumentWord = instrument;
        info.edition = code;
        return info;
    }
};

// Splits a text at its blank lines. addTokens takes a set of single break characters, so passing
// "\n\n" would cut at every newline; each pair is first turned into one \x01 instead. "a\nb\n\nc"
// gives "a\nb" and "c", with the single line break kept inside its paragraph.
juce::StringArray paragraphsOf (const juce::String& text)
{
    juce::StringArray parts;
    parts.addTokens (text.replace ("\n\n", "\x01"), "\x01", {});
    return parts;
}

TEST_F (HelpPageTableTest, NamedIdsPickThePagesTheyAreNamedFor)
{
    const auto& table = getHelpPageTable();
    EXPECT_EQ ((size_t) numHelpPages, table.size());
    // Ties the enum names to the table's numbers. A page inserted without renumbering the enum
    // would make later names open a neighbour's page, and its title would show up here.
    const std::pair<HelpPageId, const char*> cases[] = {
        {introductionHelp, "Introduction"},
        {visualisationsHelp, "Visualisations"},
        {noiseGateHelp, "Noise Gate"},
        {tuningHelp, "Tuning"},
        {recognitionTypeHelp, "Recognition Type"},
        {sustainPedalHelp, "Sustain Pedal"},
        {pitchBendHelp, "Pitch Bend"},
        {pitchShiftHelp, "Pitch Shift"},
        {midiMachineHelp, "MIDI Machine"},
        {pitchVelocityHelp, "Pitch Velocity"},
        {velocityToneHelp, "Velocity Tone"},
        {velocityGainHelp, "Velocity Gain"},
        {velocityCurveHelp, "Velocity Curve"},
        {outputRouteHelp, "Output Route"},
        {panicHelp, "Panic"},
        {instrumentGainHelp, "Instrument Gain"},
        {instrumentsHelp, "Instruments"},
        {effectGainHelp, "Effect Gain"},
        {effectsHelp, "Effects"},
        {cabinetHelp, "Cabinet"},
        {masterReverbHelp, "Master Reverb"},
        {keyboardHelp, "Keyboard"},
    };
    for (const auto& [id, title] : cases)
        EXPECT_EQ (table.at (id).title, juce::String (title)) << id;
}

TEST_F (HelpPageTableTest, HoldsExactlyTheSixtySixPagesWithTheirTitles)
{
    const auto& table = getHelpPageTable();
    // The size and the loop below work together: with 66 entries and each id from 0 to 65 present,
    // there is no room for any other id.
    ASSERT_EQ (table.size(), 66u);
    juce::StringArray titles;
    for (int id = 0; id < 66; ++id)
    {
        // Has to be fatal, because at() throws for an id that is missing.
        ASSERT_EQ (table.count (id), 1u) << id;
        // The id is held twice, as the key and inside the page, and both must agree.
        EXPECT_EQ (table.at (id).id, id);
        EXPECT_TRUE (table.at (id).text.isNotEmpty()) << id;
        titles.add (table.at (id).title);
    }
    // The position in this list is the page id, counted from 0. Some titles occur twice, such as
    // Panic at 38 and 58, so a page is identified by its id and not by its title.
    EXPECT_EQ (titles.joinIntoString ("|"),
               "Introduction|Standalone|Standalone with Digital Audio Workstation|Plugin to Digital Audio Workstation|"
               "Standalone with GarageBand|Tracking Issues|Setup|The MIDI stack|The output stack|Audio Device|"
               "Audio Channels|Sample Rate|Buffer size|MIDI Inputs|Instance name|Host|Input channels|Audio System|"
               "Noise Gate|Sensitivity|Tuning|Note Buttons|Visualisations|Patch|Recognition Type|Multi-channel MIDI|"
               "Sustain Pedal|MIDI Learn|Pitch Bend|Pitch Shift|MIDI Machine|Pitch Velocity|Velocity Tone|"
               "Velocity Gain|Velocity Curve|Output Route|Not used|Not used|Panic|Instrument Gain|Instruments|"
               "Guitarizer|Effect Gain|Effects|Cabinet|Reset Setup|Instruments|Effects|Output Settings|"
               "Master Reverb|Master Sensitivity|Pitch Sensitivity|Plugin Categories|Plugin List|Options|"
               "User Interface|Script|Apply|Panic|New|Rename|Delete|Script Editor|MIDI Machine Selector|Console|"
               "Keyboard");

    // The texts carry no placeholder beyond the two they are written with.
    for (auto& [id, page] : table)
        EXPECT_FALSE (page.text.replace ("%product%", "").replace ("%instrument%", "").contains ("%")) << id;
}

TEST_F (HelpPageTableTest, IdsOutsideTheTableShowAnEmptyPage)
{
    // The last page is 65, so 66 is the first id past the end.
    for (int id : {66, -1, 100})
    {
        EXPECT_EQ (getHelpPageTable().count (id), 0u) << id;
        const auto page = getShownHelpPage (id);
        EXPECT_TRUE (page.title.isEmpty() && page.text.isEmpty()) << id;
    }
}

TEST_F (HelpPageTableTest, TheGuitarEditionNamesItsProductAndInstrument)
{
    setHelpProductInfo (edition (10, "Korvane", "Guitar"));
    const auto page = getShownHelpPage (0);
    EXPECT_EQ (page.title, "Introduction");
    const auto parts = paragraphsOf (page.text);
    ASSERT_EQ (parts.size(), 5);
    EXPECT_EQ (parts[0],
               "Korvane turns ANY guitar into a true polyphonic MIDI guitar, with latency and accuracy comparable "
               "to expensive and inconvenient hardware MIDI guitar solutions.");
    // The comparison is exact, down to the two spaces after the dash, so an edit to the page text
    // has to be repeated here.
    EXPECT_EQ (parts[1],
               "Thus, you can now play thousands of virtual instruments, synths or samplers using your guitar "
               "or integrate your guitar as a MIDI controller into most digital audio workstations -  with "
               "no special hardware requirements!");
    EXPECT_EQ (parts[4], "You can navigate by pressing the left/right arrow keys on your keyboard.");
    EXPECT_EQ (
        getShownHelpPage (18).text,
        "Set this as low as possible while keeping quiet when not playing. For legato playing and optimal left "
        "hand articulation (pull-offs, hammer-ons, etc.) set it low. This is a logarithmic dB scale, so at higher "
        "levels one step will make a big difference.");
    EXPECT_TRUE (getShownHelpPage (25).text.startsWith ("Korvane operates by default only on MIDI Channel 1."));
    EXPECT_EQ (paragraphsOf (getShownHelpPage (23).text).size(), 3);
    EXPECT_TRUE (getShownHelpPage (23).text.startsWith ("Patches are a convenient way"));
    EXPECT_TRUE (getShownHelpPage (23).text.contains ("everything that composes your sound"));
    // An example that fits every edition's instrument.
    EXPECT_TRUE (getShownHelpPage (23).text.contains ("\"004 my cello patch\", your cello patch"));
    // Lines break where the card is narrow, never inside a sentence of the text.
    for (int id = 0; id < 66; ++id)
        EXPECT_FALSE (getShownHelpPage (id).text.contains (" \n")) << id;
    // Pages 36 and 37 hold their places in the numbering, which keeps Panic at 38 and the pages
    // after it at their ids.
    EXPECT_EQ (getShownHelpPage (36).text, "Not used in application");
    EXPECT_EQ (getShownHelpPage (37).text, "Not used in application");
}

TEST_F (HelpPageTableTest, PagesDescribeWhatTheControlsReallyDo)
{
    setHelpProductInfo (edition (10, "Korvane", "Guitar"));
    // Each row names a phrase that must be absent and one that must be present, both
    // case-sensitive. A page with two phrases to rule out takes two rows, as 40 and 43 do.
    const struct
    {
        int page;
        const char* wrong;
        const char* right;
    } cases[] = {
        {20, "440 Hz", "strings"},
        {26, "MIDI Learn", "controller 64"},
        {32, "bright", "by pitch"},
        {40, "instrument's programs.", "select patches"},
        {40, "Layer several", "The instrument that plays"},
        {43, "effect's programs.", "select patches"},
        {43, "in the order listed", "The amp simulation or effect"},
        {46, "Layer several", "The instrument that plays"},
        {47, "in the order listed", "The amp simulation or effect"},
        {53, "load it", "show or hide it"},
    };
    for (const auto& c : cases)
    {
        const auto text = getShownHelpPage (c.page).text;
        EXPECT_FALSE (text.contains (c.wrong)) << c.page << ": " << text;
        EXPECT_TRUE (text.contains (c.right)) << c.page << ": " << text;
    }
}

TEST_F (HelpPageTableTest, OnlyTheBassEditionTakesTheSecondTexts)
{
    const juce::String lastBassPoint =
        "6. Remember its monophonic for now - you can only have one note sounding at any time.";
    // Code 20 is the one row that expects the second texts; 10, 30 and 100 share the first ones,
    // whatever their instrument word.
    struct
    {
        HelpProductInfo info;
        bool second;
    } cases[] = {
        {edition (20, "Dulmere", "Bass"), true},
        {edition (10, "Korvane", "Guitar"), false},
        {edition (100, "Ombrix", "Ombrix"), false},
        {edition (30, "Satrelle", "Violin"), false},
    };
    for (const auto& c : cases)
    {
        setHelpProductInfo (c.info);
        const auto intro = paragraphsOf (getShownHelpPage (0).text);
        const auto tracking = getShownHelpPage (5).text;
        // The second introduction has two paragraphs, the first has five.
        EXPECT_EQ (intro.size(), c.second ? 2 : 5) << c.info.edition;
        EXPECT_EQ (tracking.contains (lastBassPoint), c.second) << c.info.edition;
        // Both tracking lists reach point 4, and only the second goes on to 5 and 6. The leading
        // newline ties the number to the start of a line.
        EXPECT_EQ (tracking.contains ("\n4. "), true);
        EXPECT_EQ (tracking.contains ("\n5. "), c.second) << c.info.edition;
    }
    // Set again because the loop leaves its last row, the violin edition, in place.
    setHelpProductInfo (edition (20, "Dulmere", "Bass"));
    EXPECT_TRUE (getShownHelpPage (0).text.startsWith (
        "Dulmere turns your bass into a MIDI bass without any special pickups or hardware requirements."));
}

TEST_F (HelpPageTableTest, PagesThatSendTheUserToTheWebNameTheServerSetting)
{
    // Two different addresses show that the link follows the setting and is not fixed in the page
    // text.
    for (const char* address : {"www.brevanta.example", "help.example.org"})
    {
        auto info = edition (10, "Korvane", "Guitar");
        info.serverAddress = address;
        setHelpProductInfo (info);
        for (int id : {3, 5, 8, 52})
        {
            const auto text = getShownHelpPage (id).text;
            // Takes what follows the last newline, so the link sentence must stand alone as the
            // final line. The page adds the slash after the address, so the setting is given
            // without one.
            EXPECT_TRUE (text.fromLastOccurrenceOf ("\n", false, false)
                             .startsWith ("Please see " + juce::String (address) + "/"))
                << id << ": " << text;
            EXPECT_TRUE (text.endsWith (" for more info.")) << id;
        }
    }
}

TEST (HelpPlaceholders, ReplacedInOrderAndOnlyInTheirOwnSpelling)
{
    HelpProductInfo info;
    info.productName = "Dulmere";
    info.instrumentWord = "Bass";
    struct
    {
        const char* written;
        const char* shown;
    } cases[] = {
        {"%product% on %instrument%", "Dulmere on bass"},
        {"%Instrument% Tuning", "Bass Tuning"},
        {"%PRODUCT% %Product% %INSTRUMENT%", "%PRODUCT% %Product% %INSTRUMENT%"},
        {"No placeholders here", "No placeholders here"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ (fillHelpPlaceholders (c.written, info), c.shown) << c.written;

    // A product name that itself reads like a placeholder is filled in first, then replaced in its turn.
    info.productName = "%instrument%";
    // "%product%" becomes "%instrument%" and then "bass". In the opposite order the result would
    // stop at "%instrument%".
    EXPECT_EQ (fillHelpPlaceholders ("%product%", info), "bass");
}
} // namespace
