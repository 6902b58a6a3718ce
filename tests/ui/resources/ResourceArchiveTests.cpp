/*
 * Checks the packed archive and its loaders: which entries exist, how SVG and PNG entries are
 * decoded, and how placeholder colours turn into the colours of an edition. The colour test comes
 * first because later tests take getEditionColour as their expected value. Loaded drawables are
 * painted into images and compared by pixel, so the tests see the result of a replacement and not
 * the SVG text. Small archives built in memory cover letter case and bad entries that the packed
 * one does not have.
 */
#include "support/ui/TestArchives.h"
#include "ui/resources/ResourceArchive.h"

#include <gtest/gtest.h>

namespace
{
const int editions[] = {10, 20, 30, 100};

/** Every skin the program reads, and whether it carries placeholder colours. */
struct SkinEntry
{
    const char* name;
    bool hasPlaceholders;
};

// The entry count and the colour comparison both run over this table, so a skin added to the
// archive needs a row here with the right flag.
const SkinEntry skinEntries[] = {
    {"downarrow_normal", false},
    {"downarrow_down", true},
    {"leftarrow_normal", false},
    {"rightarrow_normal", false},
    {"leftarrow_down", true},
    {"rightarrow_down", true},
    {"header_background", false},
    {"helparrow_up", true},
    {"helparrow_down", true},
    {"helparrow_left", true},
    {"helparrow_right", true},
    {"helpclose", false},
    {"helpclose_over", true},
    {"helpleft", false},
    {"helpright", false},
    {"helpleft_over", true},
    {"helpright_over", true},
    {"flow_garageband", false},
    {"questionmarkbutton", false},
    {"questionmarkbuttonover", false},
    {"bvlogo", false},
};
} // namespace

TEST (EditionColours, EachEditionHasItsPairAndHexText)
{
    struct Row
    {
        int edition;
        float shade;
        const char* hex;
    };
    // The shade picks one of two colours and does not blend them: 0.5 gives the same colour as
    // 1.0. Editions 0 and -1, which have no pair of their own, get the pair that 30 and 100 share.
    const Row rows[] = {
        {10, 1.0f, "#682941"},  {10, 0.0f, "#a64165"}, {10, 0.5f, "#682941"}, {20, 1.0f, "#00467a"},
        {20, 0.0f, "#0088a8"},  {30, 1.0f, "#ba5536"}, {30, 0.0f, "#da6a48"}, {100, 1.0f, "#ba5536"},
        {100, 0.0f, "#da6a48"}, {0, 1.0f, "#ba5536"},  {-1, 0.0f, "#da6a48"},
    };
    for (auto& row : rows)
    {
        const auto colour = getEditionColour (row.edition, row.shade);
        EXPECT_TRUE (colour.isOpaque()) << row.edition;
        EXPECT_EQ (colourToHexText (colour), row.hex) << "edition " << row.edition << " shade " << row.shade;
    }
    // Alpha is not written.
    EXPECT_EQ (colourToHexText (juce::Colour (0x2001020a)), "#01020a");
}

TEST (ResourceArchive, PackedArchiveHoldsEveryEntryAtTopLevelByExactName)
{
    auto archive = openPackedArchive (10);
    juce::StringArray names{"Warning.png", "bebasneue.font", "helvetica.font", "prosto-one.font", "xolonium.font"};
    for (auto& skin : skinEntries)
        names.add (juce::String (skin.name) + ".svg");

    // With 5 fixed names and 21 skins the archive must hold exactly 26 entries. The equal count
    // rules out extra files, and the loop below rules out missing ones.
    EXPECT_EQ (archive->getNumEntries(), names.size());
    for (auto& name : names)
    {
        auto in = archive->openResourceStream (name);
        ASSERT_NE (in, nullptr) << name;
        EXPECT_GT (in->readEntireStreamAsString().length(), 0) << name;
    }
    // The stream lookup needs the exact letter case and the extension, whereas loadSVG and loadPNG
    // take the bare name.
    EXPECT_EQ (archive->openResourceStream ("warning.png"), nullptr);
    EXPECT_EQ (archive->openResourceStream ("Warning"), nullptr);

    for (auto& skin : skinEntries)
    {
        auto drawable = archive->loadSVG (skin.name);
        ASSERT_NE (drawable, nullptr) << skin.name;
        EXPECT_FALSE (drawable->getDrawableBounds().isEmpty()) << skin.name;
    }

    const auto warning = archive->loadPNG ("Warning");
    ASSERT_TRUE (warning.isValid());
    // A clear corner and an opaque point near the bottom centre show that the alpha channel
    // survives decoding.
    EXPECT_EQ (warning.getPixelAt (0, 0).getAlpha(), 0);
    EXPECT_TRUE (warning.getPixelAt (warning.getWidth() / 2, warning.getHeight() - 12).isOpaque());
}

TEST (ResourceArchive, PlaceholdersBecomeTheEditionColours)
{
    // Points of each skin (painted 24 x 24) that lie on a placeholder-coloured shape.
    struct Row
    {
        const char* skin;
        int x, y;
        bool isColourA;
    };
    // Colour A is the edition's colour at shade 1 and the other is the one at shade 0. In edition
    // 10, downarrow_down must therefore show #a64165 at (3, 6) and #682941 at (3, 18). Points have
    // to lie well inside a shape, as a blended edge pixel would match neither.
    const Row rows[] = {
        {"downarrow_down", 3, 6, false},  {"downarrow_down", 3, 18, true},  {"leftarrow_down", 20, 5, false},
        {"leftarrow_down", 20, 19, true}, {"rightarrow_down", 3, 5, false}, {"rightarrow_down", 3, 19, true},
        {"helparrow_up", 12, 18, true},   {"helparrow_down", 12, 5, true},  {"helparrow_left", 18, 12, true},
        {"helparrow_right", 5, 12, true}, {"helpclose_over", 4, 12, true},  {"helpleft_over", 4, 12, true},
        {"helpright_over", 19, 12, true},
    };
    for (int edition : editions)
    {
        auto archive = openPackedArchive (edition);
        for (auto& row : rows)
        {
            auto drawable = archive->loadSVG (row.skin);
            ASSERT_NE (drawable, nullptr) << row.skin;
            const auto image = paintDrawable (*drawable, 24, 24);
            const auto expected = getEditionColour (edition, row.isColourA ? 1.0f : 0.0f);
            // The area is a single pixel, and an empty description means that it matches.
            EXPECT_EQ (describeMismatches (image, {row.x, row.y, 1, 1}, expected), "")
                << row.skin << " in edition " << edition;
        }
    }
}

TEST (ResourceArchive, OnlySkinsWithPlaceholdersChangeWithTheEdition)
{
    auto guitar = openPackedArchive (10);
    auto bass = openPackedArchive (20);
    for (auto& skin : skinEntries)
    {
        const auto guitarImage = paintDrawable (*guitar->loadSVG (skin.name), 48, 48);
        const auto bassImage = paintDrawable (*bass->loadSVG (skin.name), 48, 48);
        // This checks both directions: a skin without placeholders must look identical in both
        // editions, and one with them must differ, so a wrong flag in the table fails too.
        EXPECT_EQ (haveSamePixels (guitarImage, bassImage), ! skin.hasPlaceholders) << skin.name;
    }
}

TEST (ResourceArchive, PlaceholdersAreReplacedWhateverTheirLetterCase)
{
    // Yellow stands for the first colour given to the archive and magenta for the second. The
    // three fills write them in upper, lower and mixed case.
    const auto zip = makeZipArchive ({{"cases.svg", R"(<svg xmlns="http://www.w3.org/2000/svg" width="30" height="10">
        <rect x="0" y="0" width="10" height="10" fill="#FFFF00"/>
        <rect x="10" y="0" width="10" height="10" fill="#ff00ff"/>
        <rect x="20" y="0" width="10" height="10" fill="#fFfF00"/></svg>)"}});
    ResourceArchive archive (zip.getData(), zip.getSize(), juce::Colour (0xff102030), juce::Colour (0xff405060));

    auto drawable = archive.loadSVG ("cases");
    ASSERT_NE (drawable, nullptr);
    const auto image = paintDrawable (*drawable, 30, 10);
    // Each 10-pixel square is checked one pixel in from its border, which keeps the neighbouring
    // colour out of the comparison.
    EXPECT_EQ (describeMismatches (image, {1, 1, 8, 8}, juce::Colour (0xff102030)), "");
    EXPECT_EQ (describeMismatches (image, {11, 1, 8, 8}, juce::Colour (0xff405060)), "");
    EXPECT_EQ (describeMismatches (image, {21, 1, 8, 8}, juce::Colour (0xff102030)), "");
}

TEST (ResourceArchive, MissingOrBrokenEntriesGiveNothing)
{
    // The entries fail at different stages: broken.svg is not XML, page.svg is well-formed XML
    // with a root other than svg, and text.png lacks the PNG signature.
    const auto zip = makeZipArchive (
        {{"broken.svg", "no markup at all"}, {"page.svg", "<html><body/></html>"}, {"text.png", "not a picture"}});
    ResourceArchive archive (zip.getData(), zip.getSize(), juce::Colours::red, juce::Colours::blue);

    EXPECT_EQ (archive.loadSVG ("absent"), nullptr);
    EXPECT_EQ (archive.loadSVG ("broken"), nullptr);
    EXPECT_EQ (archive.loadSVG ("page"), nullptr);
    EXPECT_TRUE (archive.loadPNG ("absent").isNull());
    EXPECT_TRUE (archive.loadPNG ("text").isNull());

    // The free functions accept a null archive and answer as if the entry were absent, so a caller
    // without an archive needs no check of its own.
    EXPECT_EQ (loadSVG (nullptr, "downarrow_normal"), nullptr);
    EXPECT_TRUE (loadPNG (nullptr, "Warning").isNull());
    EXPECT_EQ (openResourceStream (nullptr, "Warning.png"), nullptr);

    // Bytes that are no zip at all, and no bytes, open as an empty archive.
    const char garbage[] = "PK\x05\x06 this is not a zip archive";
    // The bytes begin with the signature of a zip's end record, so finding that signature is not
    // enough to accept the data.
    ResourceArchive notZip (garbage, sizeof (garbage), juce::Colours::red, juce::Colours::blue);
    // The size claims 100 bytes, but a null pointer must still give an empty archive.
    ResourceArchive empty (nullptr, 100, juce::Colours::red, juce::Colours::blue);
    for (auto* broken : {&notZip, &empty})
    {
        EXPECT_EQ (broken->getNumEntries(), 0);
        EXPECT_EQ (broken->loadSVG ("downarrow_normal"), nullptr);
    }
}
