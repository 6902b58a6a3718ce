// Text made valid Unicode where it enters, XML references mended where it is written, and names compared
// in normalisation form C.
#include "engine/files/StructuredText.h"
#include "engine/files/UnicodeText.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
/** The bytes of a juce::String, to compare what was made byte for byte. */
std::string bytesOf (const juce::String& text)
{
    return std::string (text.toRawUTF8(), text.getNumBytesAsUTF8());
}

TEST (UnicodeText, BytesBecomeValidUnicodeWithPairsJoinedAndLoneHalvesReplaced)
{
    struct Case
    {
        std::string bytes, expected;
    };
    const std::string fffd = "\xef\xbf\xbd", guitar = "\xf0\x9f\x8e\xb8";
    const Case cases[] = {
        {"plain", "plain"},
        {"caf\xc3\xa9 " + guitar, "caf\xc3\xa9 " + guitar},                       // valid: as it is
        {"Guitar \xed\xa0\xbc\xed\xbe\xb8, Bass", "Guitar " + guitar + ", Bass"}, // an encoded pair
        {"\xed\xa0\x80", fffd},                                                   // a lone high half
        {"a\xed\xb0\x80z", "a" + fffd + "z"},                                     // a lone low half
        {"\xed\xbe\xb8\xed\xa0\xbc", fffd + fffd},                                // halves the wrong way round
        {"\xed\xa0\xbc\xed\xa0\xbc\xed\xbe\xb8", fffd + guitar},                  // a high half, then a pair
        {"\x80z", fffd + "z"},                                                    // a continuation byte
        {"\xc0\xbc", fffd + fffd},                                                // an overlong '<'
        {"\xe2\x82", fffd + fffd},                                                // cut short
        {"\xf5\x80\x80\x80", fffd + fffd + fffd + fffd},                          // beyond U+10FFFF
        {std::string ("a\0b", 3), "a" + fffd + "b"},                              // a NUL
        {"tab\tline\ncontrol\x01", "tab\tline\ncontrol\x01"},                     // controls are text
    };
    for (const auto& c : cases)
    {
        const auto made = UnicodeText::fromUtf8 (c.bytes.data(), c.bytes.size());
        EXPECT_EQ (bytesOf (made), c.expected) << c.bytes;
        EXPECT_TRUE (UnicodeText::isClean (made)) << c.bytes;
        // A juce::String that holds the bytes as they are (JUCE keeps encoded halves, as its parsers and
        // file names make them) cleans alike.
        if (juce::String::fromUTF8 (c.bytes.data(), (int) c.bytes.size()).getNumBytesAsUTF8() == c.bytes.size())
        {
            EXPECT_EQ (bytesOf (UnicodeText::clean (juce::String::fromUTF8 (c.bytes.data(), (int) c.bytes.size()))),
                       c.expected)
                << c.bytes;
        }
    }
}

TEST (UnicodeText, JsonEscapesOfPairsAndLoneHalvesParseAsValidText)
{
    // How JSON writers that escape everything beyond ASCII send an emoji.
    juce::var document;
    juce::String error;
    ASSERT_TRUE (StructuredText::parseJson (R"({"instruments": "Guitar \ud83c\udfb8, Bass", "lone": ["\ud800"],
                                               "n\udfff": {"deep": "\udc00x"}})",
                                            document, error))
        << error;
    EXPECT_EQ (bytesOf (document["instruments"].toString()), "Guitar \xf0\x9f\x8e\xb8, Bass");
    EXPECT_EQ (bytesOf (document["lone"][0].toString()), "\xef\xbf\xbd");
    const auto name = juce::String::fromUTF8 ("n\xef\xbf\xbd");
    ASSERT_TRUE (document.hasProperty (name));
    EXPECT_EQ (bytesOf (document[juce::Identifier (name)]["deep"].toString()), "\xef\xbf\xbd"
                                                                               "x");
}

TEST (UnicodeText, ReferencesToHalvesAreMendedAndNothingElseChanges)
{
    struct Case
    {
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        {"<a v=\"&#55356;&#57272;\"/>", "<a v=\"&#127928;\"/>"},
        {"<a v=\"&#xD83C;&#xdfb8;\"/>", "<a v=\"&#127928;\"/>"},
        {"<a v=\"&#55296;x&#57343;\"/>", "<a v=\"&#65533;x&#65533;\"/>"},
        {"<a v=\"&#57272;&#55356;\"/>", "<a v=\"&#65533;&#65533;\"/>"},
        {"<a>&#55356;&#55356;&#57272;</a>", "<a>&#65533;&#127928;</a>"},
        {"<a v=\"&amp;#55296; &#233; &#127928; &lt;\"/>", "<a v=\"&amp;#55296; &#233; &#127928; &lt;\"/>"},
        {"&#55296", "&#55296"}, // no reference: left alone
        {"", ""},
    };
    for (const auto& c : cases)
    {
        const auto mended = UnicodeText::mendCharacterReferences (c.text);
        EXPECT_EQ (mended, c.expected) << c.text;
        if (juce::String (c.text).startsWithChar ('<'))
        {
            EXPECT_EQ (StructuredText::checkXml (mended), "") << c.text;
        }
    }

    // What JUCE's writer makes of text that held halves is refused as it is, and read once mended.
    juce::XmlElement element ("a");
    element.setAttribute ("v", juce::String::fromUTF8 ("\xed\xa0\xbc\xed\xbe\xb8|\xed\xa0\x80"));
    const auto written = element.toString();
    EXPECT_NE (StructuredText::checkXml (written), "");
    juce::String error;
    const auto read = StructuredText::parseXml (UnicodeText::mendCharacterReferences (written), error);
    ASSERT_NE (read, nullptr) << error;
    EXPECT_EQ (bytesOf (read->getStringAttribute ("v")), "\xf0\x9f\x8e\xb8|\xef\xbf\xbd");
}

TEST (UnicodeText, NamesInEitherFormCompareEqualInFormC)
{
    struct Case
    {
        const char* text;
        const char* nfc;
    };
    // The lower cases were normalised by another implementation (Python's unicodedata, Unicode 14).
    const Case cases[] = {
        {"cafe\xcc\x81", "caf\xc3\xa9"},
        {"caf\xc3\xa9", "caf\xc3\xa9"},
        {"plain ASCII 05", "plain ASCII 05"},
        {u8"e\u0301\u0323", u8"\u1eb9\u0301"}, // marks put in canonical order first
        {u8"\u00e9\u0323", u8"\u1eb9\u0301"},  // a composed letter is decomposed first
        {u8"\u037e", ";"},                     // a singleton
        {u8"\u0344", u8"\u0308\u0301"},        // excluded from composition
        {u8"\u1100\u1161\u11a8", u8"\uac01"},  // Hangul
        {u8"\uac00\u11a8", u8"\uac01"},
        {u8"\u0301e", u8"\u0301e"},             // a mark with nothing before it
        {u8"e\u20d7\u0301", u8"e\u20d7\u0301"}, // a mark beyond the table blocks
        {u8"O\u0345\u0435", u8"O\u0345\u0435"},
        {u8"\u1f00\u0301e\u0345\u0300\u0323", u8"\u1f04\u1eb9\u0300\u0345"},
        {u8"e\u0301\u030c\u0300u", u8"\u00e9\u030c\u0300u"},
        {u8"\u03c9\u0301\u0323\u0301\u03b1\u0313", u8"\u03ce\u0323\u0301\u1f00"},
        {u8"s\u0328e\u0328\u031b", u8"s\u0328\u0119\u031b"},
        {u8"o\u03c9\u0342", u8"o\u1ff6"},
        {u8"\u03c9\u0306\u0435\u0342\u0306\u030c", u8"\u03c9\u0306\u0435\u0342\u0306\u030c"},
        {u8"\u1f00\u0342\u0313\u0323\u00e9\u0323", u8"\u1f06\u0323\u0313\u1eb9\u0301"},
        {u8"e\u0328\u0306\u1f00\u0306\u0313", u8"\u0119\u0306\u1f00\u0306\u0313"},
        {u8"\u03c9e\u0308\u0342\u0308", u8"\u03c9\u00eb\u0342\u0308"},
        {u8"\u1f00\u0345\u0301\u031be\u0342\u0342", u8"\u1f84\u031be\u0342\u0342"},
    };
    for (const auto& c : cases)
    {
        const auto text = juce::String::fromUTF8 (reinterpret_cast<const char*> (c.text));
        const auto nfc = juce::String::fromUTF8 (reinterpret_cast<const char*> (c.nfc));
        EXPECT_EQ (bytesOf (UnicodeText::toNfc (text)), bytesOf (nfc)) << c.text;
        EXPECT_EQ (bytesOf (UnicodeText::toNfc (nfc)), bytesOf (nfc)) << c.nfc;
    }
}

TEST (UnicodeText, InvisibleAndDirectionCharactersAreToldFromVisibleOnes)
{
    for (const juce::juce_wchar c :
         {0x85, 0xad, 0x200b, 0x200e, 0x200f, 0x202a, 0x202e, 0x2028, 0x2060, 0x2066, 0x2069, 0xfeff, 0x3164, 0xe0041})
        EXPECT_TRUE (UnicodeText::isInvisibleOrDirection (c)) << std::hex << (int) c;
    // The joiners shape scripts and emoji sequences; a no-break space and letters show.
    for (const juce::juce_wchar c : {0x61, 0x20, 0xa0, 0xe9, 0x200c, 0x200d, 0x2010, 0x1f3b8, 0xfe0f})
        EXPECT_FALSE (UnicodeText::isInvisibleOrDirection (c)) << std::hex << (int) c;
}
} // namespace
