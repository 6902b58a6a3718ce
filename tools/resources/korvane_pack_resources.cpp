// Builds the program's resource archive at build time: the hand-drawn SVG skins, a warning picture
// painted here, and four typefaces converted from Debian's DejaVu fonts into JUCE's custom-typeface
// stream. Everything is deflated into one zip with a fixed entry time (so the archive only changes when
// its contents do), and the zip is written out as a C++ source that the UI library compiles in.
//
// korvane_pack_resources <skins folder> <DejaVu folder> <output .zip> <output .cpp>

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdio>

namespace
{
/** Which DejaVu face each typeface entry is made from, and the name stored in the typeface. */
struct TypefaceSource
{
    const char* entry;
    const char* fontFile;
    const char* typefaceName;
};

const TypefaceSource typefaceSources[] = {
    {"bebasneue.font", "DejaVuSansCondensed-Bold.ttf", "bebas"},
    {"helvetica.font", "DejaVuSans.ttf", "helvetica"},
    {"prosto-one.font", "DejaVuSerifCondensed-Bold.ttf", "prosto"},
    {"xolonium.font", "DejaVuSansMono-Bold.ttf", "logo"},
};

/** Latin-1 plus the punctuation that texts typed in other programs often carry. */
const juce::juce_wchar extraCharacters[] = {0x2013, 0x2014, 0x2018, 0x2019, 0x201c, 0x201d, 0x2022, 0x2026, 0x20ac};

/** Fixed entry time: the archive bytes then depend only on the entries. */
const juce::Time entryTime (2020, 0, 1, 0, 0, 0, 0, false);

[[noreturn]] void fail (const juce::String& message)
{
    std::fprintf (stderr, "korvane_pack_resources: %s\n", message.toRawUTF8());
    std::exit (1);
}

juce::MemoryBlock convertTypeface (const juce::File& fontFile, const char* typefaceName)
{
    juce::MemoryBlock ttf;
    if (! fontFile.loadFileAsData (ttf) || ttf.getSize() == 0)
        fail ("cannot read the font " + fontFile.getFullPathName());

    auto source = juce::Typeface::createSystemTypefaceFor (ttf.getData(), ttf.getSize());
    if (source == nullptr || source->getAscent() <= 0.0f)
        fail ("cannot load the font " + fontFile.getFullPathName());

    juce::CustomTypeface packed;
    packed.setCharacteristics (typefaceName, source->getAscent(), false, false, ' ');
    packed.addGlyphsFromOtherTypeface (*source, 32, 256 - 32);
    for (auto c : extraCharacters)
        packed.addGlyphsFromOtherTypeface (*source, c, 1);

    juce::MemoryOutputStream out;
    if (! packed.writeToStream (out))
        fail ("cannot write the typeface " + juce::String (typefaceName));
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
    if (argc != 5)
        fail ("usage: korvane_pack_resources <skins folder> <DejaVu folder> <output .zip> <output .cpp>");

    // Typefaces need the GUI side of JUCE running.
    juce::ScopedJuceInitialiser_GUI juceInitialiser;

    const juce::File skinsFolder (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    const juce::File fontFolder (juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]));
    const juce::File zipFile (juce::File::getCurrentWorkingDirectory().getChildFile (argv[3]));
    const juce::File sourceFile (juce::File::getCurrentWorkingDirectory().getChildFile (argv[4]));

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

    for (auto& source : typefaceSources)
        addEntry (builder, contents, convertTypeface (fontFolder.getChildFile (source.fontFile), source.typefaceName),
                  source.entry);

    juce::MemoryOutputStream zip;
    if (! builder.writeToStream (zip, nullptr))
        fail ("cannot build the archive");

    const auto zipData = zip.getMemoryBlock();
    if (! zipFile.replaceWithData (zipData.getData(), zipData.getSize()))
        fail ("cannot write " + zipFile.getFullPathName());
    writeSource (zipData, sourceFile);
    return 0;
}
