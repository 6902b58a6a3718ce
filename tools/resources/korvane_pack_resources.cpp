// Builds the program's resource archive at build time: the hand-drawn SVG skins, a warning picture
// painted here, and four typefaces converted from Debian's font packages into JUCE's custom-typeface
// stream. Everything is deflated into one zip with a fixed entry time (so the archive only changes when
// its contents do), and the zip is written out as a C++ source that the UI library compiles in.
//
// korvane_pack_resources <skins folder> <output .zip> <output .cpp> <fallback font> <entry>=<name>=<font>...
//
// Each <entry>=<name>=<font> packs the font file as the typeface <name> under the archive entry <entry>.
// Characters a face lacks are taken from the fallback font, so no text shows a missing-glyph box.

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdio>

namespace
{
/** Latin-1 plus the punctuation that texts typed in other programs often carry. */
const juce::juce_wchar extraCharacters[] = {0x2013, 0x2014, 0x2018, 0x2019, 0x201c, 0x201d, 0x2022, 0x2026, 0x20ac};

/** Fixed entry time: the archive bytes then depend only on the entries. */
const juce::Time entryTime (2020, 0, 1, 0, 0, 0, 0, false);

[[noreturn]] void fail (const juce::String& message)
{
    std::fprintf (stderr, "korvane_pack_resources: %s\n", message.toRawUTF8());
    std::exit (1);
}

juce::Typeface::Ptr loadFont (const juce::File& fontFile)
{
    juce::MemoryBlock data;
    if (! fontFile.loadFileAsData (data) || data.getSize() == 0)
        fail ("cannot read the font " + fontFile.getFullPathName());

    auto typeface = juce::Typeface::createSystemTypefaceFor (data.getData(), data.getSize());
    if (typeface == nullptr || typeface->getAscent() <= 0.0f)
        fail ("cannot load the font " + fontFile.getFullPathName());
    return typeface;
}

/** The outline a face gives for c, and its advance; a face without c gives its missing-glyph shape. */
std::pair<juce::Path, float> glyphOf (juce::Typeface& typeface, juce::juce_wchar c)
{
    juce::Array<int> glyphs;
    juce::Array<float> offsets;
    typeface.getGlyphPositions (juce::String::charToString (c), glyphs, offsets);
    juce::Path outline;
    if (glyphs.isEmpty() || glyphs.getFirst() < 0 || offsets.size() < 2)
        return {outline, -1.0f};
    typeface.getOutlineForGlyph (glyphs.getFirst(), outline);
    return {outline, offsets[1]};
}

bool hasCharacter (juce::Typeface& typeface, juce::juce_wchar c, const std::pair<juce::Path, float>& missing)
{
    if (c == ' ')
        return true;
    const auto glyph = glyphOf (typeface, c);
    if (glyph.second < 0.0f)
        return false;
    // A space-like character may rightly be empty; any other empty or missing-glyph shape is a gap.
    if (glyph.first.isEmpty())
        return c == 0xa0;
    return ! (glyph.first == missing.first && juce::approximatelyEqual (glyph.second, missing.second));
}

juce::MemoryBlock convertTypeface (const juce::File& fontFile, const juce::String& typefaceName,
                                   juce::Typeface& fallback)
{
    auto source = loadFont (fontFile);
    // A private-use code point no text face draws: what the face shows for a character it lacks.
    const auto missing = glyphOf (*source, 0xf8ff);

    juce::CustomTypeface packed;
    const auto copy = [&] (juce::juce_wchar c)
    {
        auto& from = hasCharacter (*source, c, missing) ? *source : fallback;
        packed.addGlyphsFromOtherTypeface (from, c, 1);
    };
    for (juce::juce_wchar c = 32; c < 256; ++c)
        if (c < 0x7f || c >= 0xa0)
            copy (c);
    for (auto c : extraCharacters)
        copy (c);
    // Copying from the fallback sets its metrics; the face's own decide how its lines sit.
    packed.setCharacteristics (typefaceName, source->getAscent(), false, false, ' ');

    juce::MemoryOutputStream out;
    if (! packed.writeToStream (out))
        fail ("cannot write the typeface " + typefaceName);
    return out.getMemoryBlock();
}

/** A warning triangle in amber with a dark exclamation mark, on a transparent ground. */
juce::MemoryBlock paintWarningPicture()
{
    constexpr int size = 64;
    juce::Image image (juce::Image::ARGB, size, size, true);
    {
        juce::Graphics g (image);
        juce::Path triangle;
        triangle.addTriangle (size * 0.5f, 4.0f, size - 3.0f, size - 6.0f, 3.0f, size - 6.0f);
        triangle = triangle.createPathWithRoundedCorners (6.0f);
        g.setColour (juce::Colour (0xfff2b233));
        g.fillPath (triangle);
        g.setColour (juce::Colour (0xff6b4a0c));
        g.strokePath (triangle, juce::PathStrokeType (2.5f, juce::PathStrokeType::curved));

        g.setColour (juce::Colour (0xff2a2a2a));
        g.fillRoundedRectangle (size * 0.5f - 3.5f, 20.0f, 7.0f, 22.0f, 3.0f);
        g.fillEllipse (size * 0.5f - 4.0f, 45.0f, 8.0f, 8.0f);
    }

    juce::MemoryOutputStream out;
    juce::PNGImageFormat png;
    if (! png.writeImageToStream (image, out))
        fail ("cannot encode the warning picture");
    return out.getMemoryBlock();
}

void writeSource (const juce::MemoryBlock& zip, const juce::File& target)
{
    juce::MemoryOutputStream text;
    text << "// Generated at build time by korvane_pack_resources: the program's packed resource archive.\n\n"
         << "#include <cstddef>\n\n"
         << "namespace korvane::resources\n{\n"
         << "extern const unsigned char packedArchive[];\n"
         << "extern const std::size_t packedArchiveSize;\n\n"
         << "alignas (16) const unsigned char packedArchive[] = {\n";

    auto* bytes = static_cast<const unsigned char*> (zip.getData());
    for (size_t i = 0; i < zip.getSize(); ++i)
    {
        text << (int) bytes[i] << ',';
        if (i % 32 == 31)
            text << '\n';
    }
    text << "};\n\nconst std::size_t packedArchiveSize = " << (juce::int64) zip.getSize() << ";\n}\n";

    if (! target.replaceWithData (text.getData(), text.getDataSize()))
        fail ("cannot write " + target.getFullPathName());
}

void addEntry (juce::ZipFile::Builder& builder, juce::OwnedArray<juce::MemoryBlock>& keep, juce::MemoryBlock data,
               const juce::String& name)
{
    auto* block = keep.add (new juce::MemoryBlock (std::move (data)));
    builder.addEntry (new juce::MemoryInputStream (*block, false), 9, name, entryTime);
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 6)
        fail ("usage: korvane_pack_resources <skins folder> <output .zip> <output .cpp> <fallback font> "
              "<entry>=<name>=<font>...");

    // Typefaces need the GUI side of JUCE running.
    juce::ScopedJuceInitialiser_GUI juceInitialiser;

    const auto argument = [] (const char* text)
    { return juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (text)); };
    const auto skinsFolder = argument (argv[1]);
    const auto zipFile = argument (argv[2]);
    const auto sourceFile = argument (argv[3]);
    auto fallback = loadFont (argument (argv[4]));

    juce::ZipFile::Builder builder;
    juce::OwnedArray<juce::MemoryBlock> contents;

    auto skins = skinsFolder.findChildFiles (juce::File::findFiles, false, "*.svg");
    if (skins.isEmpty())
        fail ("no skins in " + skinsFolder.getFullPathName());
    skins.sort();
    for (auto& skin : skins)
    {
        juce::MemoryBlock data;
        if (! skin.loadFileAsData (data) || juce::parseXML (skin) == nullptr)
            fail ("the skin " + skin.getFullPathName() + " is not readable XML");
        addEntry (builder, contents, std::move (data), skin.getFileName());
    }

    addEntry (builder, contents, paintWarningPicture(), "Warning.png");

    for (int i = 5; i < argc; ++i)
    {
        const auto spec = juce::StringArray::fromTokens (juce::String::fromUTF8 (argv[i]), "=", {});
        if (spec.size() != 3 || spec[0].isEmpty() || spec[1].isEmpty() || spec[2].isEmpty())
            fail ("a typeface is given as <entry>=<name>=<font>, not " + juce::String::fromUTF8 (argv[i]));
        addEntry (builder, contents, convertTypeface (argument (spec[2].toRawUTF8()), spec[1], *fallback), spec[0]);
    }

    juce::MemoryOutputStream zip;
    if (! builder.writeToStream (zip, nullptr))
        fail ("cannot build the archive");

    const auto zipData = zip.getMemoryBlock();
    if (! zipFile.replaceWithData (zipData.getData(), zipData.getSize()))
        fail ("cannot write " + zipFile.getFullPathName());
    writeSource (zipData, sourceFile);
    return 0;
}
