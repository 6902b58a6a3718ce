#include "engine/files/StructuredText.h"

#include "support/HostileFiles.h"
#include "support/SmallStack.h"
#include "support/TemporaryFolder.h"

#include <juce_data_structures/juce_data_structures.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
using namespace korvane::test;
using FileSafety::ReadStatus;
using StructuredText::Kind;

juce::String repeated (const char* piece, int count)
{
    return juce::String::repeatedString (piece, count);
}

juce::String nestedXml (int depth)
{
    return repeated ("<a>", depth) + repeated ("</a>", depth);
}

TEST (StructuredText, XmlThatJuceWritesIsAccepted)
{
    // Every character a value may hold, and a tree both deep and wide, as the program saves them.
    juce::String awkward;
    for (juce::juce_wchar c = 1; c < 128; ++c)
        awkward += juce::String::charToString (c);
    awkward += juce::String::fromUTF8 ("\xc3\xa4\xe3\x82\xae\xf0\x9f\x8e\xb8");

    juce::ValueTree root ("patch");
    root.setProperty ("name", awkward, nullptr);
    auto branch = root;
    for (int level = 1; level < StructuredText::maxDepth; ++level)
    {
        juce::ValueTree child ("level" + juce::String (level));
        child.setProperty ("value", level == 10 ? awkward : juce::String (level), nullptr);
        branch.appendChild (child, nullptr);
        branch.appendChild (juce::ValueTree ("leaf"), nullptr);
        branch = child;
    }
    auto xml = root.createXml();
    xml->addTextElement (awkward);

    for (const auto& text :
         juce::StringArray{xml->toString(), xml->toString (juce::XmlElement::TextFormat().singleLine()),
                           juce::String ("<?xml version=\"1.0\"?>\n<!-- saved -->\n<a x='1' y = \"2\"><![CDATA[<b>]]>"
                                         "&#60;&#x3e;&amp;<b/></a><?pi x?>\n<!-- end -->")})
    {
        juce::String error;
        const auto parsed = StructuredText::parseXml (text, error);
        ASSERT_NE (parsed, nullptr) << error << "\n" << text.substring (0, 300);
        EXPECT_TRUE (error.isEmpty());
    }

    juce::String error;
    const auto parsed = StructuredText::parseXml (xml->toString(), error);
    ASSERT_NE (parsed, nullptr);
    EXPECT_EQ (parsed->getStringAttribute ("name"), awkward);
    EXPECT_TRUE (juce::ValueTree::fromXml (*parsed).isEquivalentTo (juce::ValueTree::fromXml (*xml)));
}

TEST (StructuredText, XmlOutsideThePlainFormIsRefusedWithAReason)
{
    struct Case
    {
        juce::String text;
        const char* reason;
    };
    const Case cases[] = {
        {"<!DOCTYPE x SYSTEM \"/dev/zero\"><patch>&x;</patch>", "DOCTYPE"},
        {"<?xml version=\"1.0\"?><!-- c --><!DOCTYPE patch [<!ENTITY e \"<a>\">]><patch/>", "DOCTYPE"},
        {"<patch>" + repeated ("<a>", 30000), "nests deeper than 64"},
        {nestedXml (StructuredText::maxDepth + 1), "nests deeper than 64"},
        {"<a b=c/>", "unquoted attribute"},
        {"<a b='<'/>", "unterminated attribute"},
        {"<a b=\"1\"c=\"2\"/>", "malformed tag"},
        {"<a b/>", "attribute without a value"},
        {"<a>&foo;</a>", "unknown entity"},
        {"<a>&#0;</a>", "character reference"},
        {"<a>&#x110000;</a>", "character reference"},
        {"<a>&#12a;</a>", "character reference"},
        {"<a></b>", "mismatched closing tag"},
        {"<a><b></a></b>", "mismatched closing tag"},
        {"<a>", "unclosed elements"},
        {"<a/><b/>", "text after the document element"},
        {"< a/>", "no element"},
        {"text", "no element"},
        {"<a><!ENTITY x></a>", "declaration inside"},
        {"<a><!-- open</a>", "unterminated comment"},
        {"<a><![CDATA[ open</a>", "unterminated CDATA"},
        {"<patch><?x?>text</patch>", "processing instruction inside"},
        {"<a x='&#x3c;'>< b/></a>", "missing name"},
    };
    for (const auto& c : cases)
    {
        juce::String error;
        EXPECT_EQ (StructuredText::parseXml (c.text, error), nullptr) << c.text.substring (0, 80);
        EXPECT_TRUE (error.contains (c.reason)) << c.text.substring (0, 80) << " gave: " << error;
    }
    EXPECT_TRUE (StructuredText::checkXml (nestedXml (StructuredText::maxDepth)).isEmpty());
    EXPECT_TRUE (StructuredText::checkXml ({}).isEmpty()) << "empty text is no XML, not a hostile one";
}

/** The deepest level and the number of elements JUCE's parser built. */
StructuredText::XmlCounts countElements (const juce::XmlElement& xml, int level = 1)
{
    StructuredText::XmlCounts counts{1, level};
    for (const auto* child : xml.getChildIterator())
        if (! child->isTextElement())
        {
            const auto inner = countElements (*child, level + 1);
            counts.elements += inner.elements;
            counts.deepest = juce::jmax (counts.deepest, inner.deepest);
        }
    return counts;
}

/** A document of random pieces: mostly nested elements, mixed with the openers and closers of comments,
    processing instructions and CDATA, whole or alone, where a reader that ends one at the wrong place
    sees other elements than JUCE's parser. */
juce::String generatedDocument (juce::Random& random)
{
    // Around the document element (where the parser skips instructions too) and inside it.
    static const char* const outside[] = {"<!-->",
                                          "<!--->",
                                          "<!---->",
                                          "<!--",
                                          "-->",
                                          "<!-- <a> -->",
                                          "<?>",
                                          "<?"
                                          "?>",
                                          "<?",
                                          "?>",
                                          "<?x <a>?>",
                                          " "};
    static const char* const inside[] = {"<!-->", "<!--->",       "<!---->",         "<!--", "-->",   "<!-- <a> -->",
                                         "]]>",   "<![CDATA[",    "<![CDATA[<a>]]>", " ",    "&amp;", "&lt;a&gt;",
                                         "t",     "<b x=\">\"/>", "<c y='-->'/>"};
    const auto pick = [&random] (const auto& pieces) { return pieces[random.nextInt ((int) std::size (pieces))]; };
    juce::String text = random.nextBool() ? "<?xml version=\"1.0\"?>" : "";
    for (int i = random.nextInt (3); --i >= 0;)
        text << pick (outside);
    text << "<r>";
    int open = 1;
    const int pieces = 10 + random.nextInt (80);
    for (int i = 0; i < pieces && open > 0; ++i)
    {
        const int choice = random.nextInt (10);
        if (choice < 4)
        {
            text << "<e" << random.nextInt (3) << ">";
            ++open;
        }
        else if (choice < 7)
        {
            text << "</e>";
            --open;
        }
        else
            text << pick (inside);
    }
    for (int i = random.nextInt (3); --i >= 0;)
        text << pick (outside);
    // Any name closes for JUCE while the scan refuses a mismatch, so closing names are made to match.
    const auto raw = text.toStdString();
    std::vector<std::string> stack;
    std::string matched;
    for (size_t i = 0; i < raw.size();)
    {
        if (raw.compare (i, 4, "</e>") == 0)
        {
            matched += "</" + (stack.empty() ? std::string ("e") : stack.back()) + ">";
            if (! stack.empty())
                stack.pop_back();
            i += 4;
        }
        else if (raw.compare (i, 2, "<e") == 0 || raw.compare (i, 3, "<r>") == 0)
        {
            const auto end = raw.find ('>', i);
            stack.push_back (raw.substr (i + 1, end - i - 1));
            matched += raw.substr (i, end - i + 1);
            i = end + 1;
        }
        else
            matched += raw[i++];
    }
    for (; ! stack.empty(); stack.pop_back())
        matched += "</" + stack.back() + ">";
    return juce::String (matched);
}

TEST (StructuredText, TheScanReadsGeneratedDocumentsAsJuceDoes)
{
    // Whenever the scan lets a document through, JUCE's parser builds exactly the elements it counted;
    // a document JUCE would nest deeper than the limit is never let through.
    juce::Random random (53);
    int accepted = 0, deepRefused = 0;
    for (int n = 0; n < 4000; ++n)
    {
        auto text = generatedDocument (random);
        if (n % 3 == 0)
            text = text.replace ("<e0>", juce::String::repeatedString ("<d>", 30))
                       .replace ("</e0>", juce::String::repeatedString ("</d>", 30));
        StructuredText::XmlCounts scanned;
        const auto why = StructuredText::checkXml (text, &scanned);
        // JUCE's parser loops for ever on an instruction inside an element, which the scan refuses.
        if (why.isNotEmpty() && text.fromFirstOccurrenceOf ("<r>", false, false).contains ("<?"))
            continue;
        juce::XmlDocument document (text);
        document.setInputSource (nullptr);
        const auto xml = document.getDocumentElement();
        const auto built = xml != nullptr ? countElements (*xml) : StructuredText::XmlCounts{};
        if (why.isEmpty())
        {
            ++accepted;
            ASSERT_NE (xml, nullptr) << text;
            EXPECT_EQ (built.elements, scanned.elements) << text;
            ASSERT_EQ (built.deepest, scanned.deepest) << text;
        }
        else if (built.deepest > StructuredText::maxDepth)
            ++deepRefused;
        EXPECT_FALSE (why.isEmpty() && built.deepest > StructuredText::maxDepth) << text;
    }
    EXPECT_GT (accepted, 400) << "too few generated documents were XML to compare";
    EXPECT_GT (deepRefused, 20);
}

TEST (StructuredText, CommentsAndInstructionsEndOnlyAfterTheirOpeners)
{
    // JUCE reads "<!-->" and "<?>" as the start of a comment or an instruction, and what follows as its
    // text; 200,000 levels inside one (3 MB) overflowed its stack.
    const auto deep = repeated ("<a>", 200000);
    for (const auto& text : {"<r>" + repeated ("<a><!--></a>-->", 200000) + "</r>", "<?><r/><!--<?>" + deep + "-->"})
    {
        juce::String error;
        std::unique_ptr<juce::XmlElement> xml;
        runOnSmallStack ([&] { xml = StructuredText::parseXml (text, error); });
        EXPECT_EQ (xml, nullptr);
        EXPECT_FALSE (error.isEmpty());
    }
    juce::String error;
    const auto xml = StructuredText::parseXml ("<?>?><!-->--><r><!---->x<!--->--></r>", error);
    ASSERT_NE (xml, nullptr) << error;
    EXPECT_EQ (xml->getAllSubText(), "x");
}

TEST (StructuredText, InputThatWouldKeepTheParserLongIsRefused)
{
    std::string names, attributes;
    for (int i = 0; i < 200000; ++i)
    {
        names += "<n" + std::to_string (i) + "/>";
        attributes += " a" + std::to_string (i) + "=''";
    }
    struct Case
    {
        juce::String text;
        const char* reason;
    };
    const Case cases[] = {
        {"<r>" + juce::String (names) + "</r>", "more than 10000 different names"},
        {"<r" + juce::String (attributes) + "/>", "more than 1024 attributes"},
        {"<r" + repeated (" a=''", 200000) + "/>", "more than 1024 attributes"},
        {"<r a='" + repeated ("&amp;", 400000) + "'/>", "too many entities"},
        {"<" + repeated ("n", 300) + "/>", "a name longer than 256"},
    };
    for (const auto& c : cases)
    {
        juce::String error;
        EXPECT_EQ (StructuredText::parseXml (c.text, error), nullptr);
        EXPECT_TRUE (error.contains ("it would take too long to read (") && error.contains (c.reason))
            << c.reason << ": " << error;
    }

    // What the program writes stays well inside: a long value of a few entities, many elements of few
    // names, and values whose entities copy less than the bound.
    for (const auto& text : {"<r a='" + repeated ("x", 8 * 1024 * 1024) + "&amp;'/>",
                             "<r>" + repeated ("<PLUGIN name='a' format='b'/>", 100000) + "</r>",
                             "<r a='" + repeated ("&lt;x&gt;", 5000) + "'/>"})
    {
        juce::String error;
        EXPECT_NE (StructuredText::parseXml (text, error), nullptr) << error;
    }
}

TEST (StructuredText, SettingsValuesAreCheckedWhereTheParserWouldReadThem)
{
    const auto deepInComment = "<!--><r>-->" + repeated ("<a>", 100) + repeated ("</a>", 100);
    struct Case
    {
        juce::String value;
        bool accepted;
    };
    const Case cases[] = {
        {"plain text", true},
        {"a<b", true},
        {"  <not xml", false},               // read as XML, it must be XML
        {"<FILES><?x?>t</FILES>", false},    // short, but the parser loops for ever on it
        {"x" + repeated ("<a>", 100), true}, // the parser reads no element in it
        {"<!-- " + repeated ("<a>", 100) + " -->", true},
        {deepInComment, false},
        {"<?>" + repeated ("<a>", 100), true}, // an instruction to the end: no element
        {"<?>?>" + repeated ("<a>", 100), false},
        {"<r" + repeated (" a=''", 2000) + "/>", false}, // long: must be XML within the bounds
        {"<r" + repeated (" a=''", 20) + "/>", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ (StructuredText::checkXmlValue (c.value).isEmpty(), c.accepted) << c.value.substring (0, 60);
}

TEST (StructuredText, DeepInputIsRefusedWithoutRecursing)
{
    // On a small stack, where JUCE's parsers overflow on a few thousand levels.
    juce::String xmlError, jsonError, singleQuoteError;
    juce::var json, singleQuoted;
    std::unique_ptr<juce::XmlElement> xml;
    runOnSmallStack (
        [&]
        {
            xml = StructuredText::parseXml ("<patch>" + repeated ("<a>", 30000), xmlError);
            StructuredText::parseJson (repeated ("[", 60000) + repeated ("]", 60000), json, jsonError);
            // A double quote inside a single-quoted string starts no string.
            StructuredText::parseJson ("{\"products\": ['\"', " + repeated ("[", 60000) + repeated ("]", 60001) + "}",
                                       singleQuoted, singleQuoteError);
        });
    EXPECT_EQ (xml, nullptr);
    EXPECT_TRUE (xmlError.contains ("nests deeper")) << xmlError;
    EXPECT_TRUE (jsonError.contains ("nests deeper")) << jsonError;
    EXPECT_TRUE (singleQuoteError.contains ("nests deeper")) << singleQuoteError;
}

TEST (StructuredText, JsonWithinTheDepthParsesWithBothQuotes)
{
    juce::var result;
    juce::String error;
    const auto text = "{\"a\": ['x\"[[[', \"y'{{\\\"\", " + repeated ("[", StructuredText::maxDepth - 2) +
                      repeated ("]", StructuredText::maxDepth - 2) + "]}";
    ASSERT_TRUE (StructuredText::parseJson (text, result, error)) << error;
    EXPECT_EQ (result["a"][0].toString(), "x\"[[[");
    EXPECT_EQ (result["a"][1].toString(), "y'{{\"");

    EXPECT_FALSE (StructuredText::parseJson ("{\"a\": [1,}", result, error));
    EXPECT_TRUE (error.startsWith ("it is not valid JSON")) << error;
    EXPECT_TRUE (result.isVoid());
}

/** How deep JUCE's JSON parser nested what it built (the outermost array or object is level 1). */
int jsonDepth (const juce::var& value)
{
    int below = 0;
    if (const auto* array = value.getArray())
        for (const auto& member : *array)
            below = std::max (below, jsonDepth (member));
    else if (auto* object = value.getDynamicObject())
        for (const auto& property : object->getProperties())
            below = std::max (below, jsonDepth (property.value));
    else
        return 0;
    return below + 1;
}

/** A JSON value as JUCE's parser reads it, of random members; its numbers include those JUCE reads from
    '-' and any one character (a bracket, a quote), also where a '.' or an 'e' after it makes JUCE read the
    number again from that character, its strings escapes of every kind and both quotes. */
juce::String generatedJsonValue (juce::Random& random, int depth)
{
    static const char* const scalars[] = {"-]",          "-}",          "-\"",
                                          "-'",          "- 7",         "-x",
                                          "-,",          "0",           "12",
                                          "-3",          "1.5",         "-.5",
                                          "1e3",         "2E-2",        "-x.5",
                                          "--1",         "1x",          "\"a\"",
                                          "''",          "'b\"['",      "\"{\"",
                                          "\"\\\"\"",    "'\\''",       "\"\\\\\"",
                                          "\"\\u0041\"", "\"\\u00zz\"", "\"\\q\\/\\n\"",
                                          "\"\\u0000\"", "true",        "tru",
                                          "false",       "null",        "nul",
                                          "-].",         "-}e",         "-\"E",
                                          "-nan.",       "-inf.",       "-]1e"};
    // JUCE keeps the last of equal names, and with it only that member's depth: names differ by member.
    static const char* const keys[] = {"\"k%d\":", "\"\":", "'k':", " \"k%d\" : ", "\"\\u004%d\":"};
    const auto pick = [&random] (const auto& pieces) { return pieces[random.nextInt ((int) std::size (pieces))]; };
    const int choice = random.nextInt (10);
    if (depth > 150 || choice < 5)
        return pick (scalars);
    // Now and then a run of levels, so that some documents go past the limit.
    const int levels = random.nextInt (8) == 0 ? (random.nextBool() ? 30 : 70) : 1;
    const bool object = choice < 7;
    juce::String text;
    for (int i = 1; i < levels; ++i)
        text << (object ? "{\"k\":" : "[");
    text << (object ? "{" : "[");
    const int members = random.nextInt (4);
    for (int i = 0; i < members; ++i)
    {
        if (i > 0 || random.nextInt (4) == 0)
            text << (random.nextBool() ? "," : " , ");
        if (object)
            text << juce::String (pick (keys)).replace ("%d", juce::String (i));
        text << generatedJsonValue (random, depth + levels);
    }
    if (members > 0 && random.nextInt (4) == 0)
        text << ","; // JUCE takes a comma before the close
    text << (object ? "}" : "]");
    for (int i = 1; i < levels; ++i)
        text << (object ? "}" : "]");
    return text;
}

TEST (StructuredText, TheJsonCheckReadsGeneratedDocumentsAsJuceDoes)
{
    // Whenever the check lets a document through, JUCE's parser succeeds exactly when the check said it
    // would, and nests what it built as deep as the check counted; a document JUCE would nest deeper than
    // the limit is never let through. Some documents are cut or have a piece put in, to end anywhere.
    juce::Random random (60);
    int parsed = 0, deepRefused = 0;
    static const char* const insertions[] = {"-", "]", "}", "\"", "'", "[", "{", ",", "\\", ":"};
    for (int n = 0; n < 6000; ++n)
    {
        auto text = (random.nextInt (8) == 0 ? " " : "") + generatedJsonValue (random, 1) +
                    (random.nextBool() ? "" : " trailing");
        if (n % 4 == 1)
            text = text.substring (0, random.nextInt (text.length() + 1));
        else if (n % 4 == 2)
        {
            const int at = random.nextInt (text.length() + 1);
            text = text.substring (0, at) + insertions[random.nextInt ((int) std::size (insertions))] +
                   text.substring (at);
        }
        StructuredText::JsonCounts checked;
        const auto why = StructuredText::checkJson (text, &checked);
        // A number's '-' at the end makes JUCE read past the text: refused, and not given to JUCE.
        if (why.contains ("ends inside a number"))
            continue;
        juce::var result;
        const bool juceParses = juce::JSON::parse (text, result).wasOk();
        const int built = juceParses ? jsonDepth (result) : 0;
        if (why.isEmpty())
        {
            ASSERT_EQ (juceParses, checked.parses) << text;
            if (juceParses)
            {
                ++parsed;
                ASSERT_EQ (built, checked.deepest) << text;
            }
        }
        else
        {
            ASSERT_TRUE (why.contains ("nests deeper")) << why;
            EXPECT_GT (checked.deepest, StructuredText::maxDepth);
            if (built > StructuredText::maxDepth)
                ++deepRefused;
        }
        EXPECT_FALSE (why.isEmpty() && built > StructuredText::maxDepth) << text;
    }
    EXPECT_GT (parsed, 1000) << "too few generated documents were JSON to compare";
    EXPECT_GT (deepRefused, 20);
}

TEST (StructuredText, JsonThatJuceReadsDeeperThanItLooksIsRefused)
{
    // JUCE takes the character after '-' as a digit, so each of these opens levels it never closes; a
    // megabyte of them overflowed its stack. They must be refused on a small stack, as must a number the
    // text ends in (where the parser would read past the end).
    struct Case
    {
        juce::String text;
        const char* reason;
    };
    const Case cases[] = {
        {repeated ("[-],", 250000), "nests deeper"},
        {"{\"x\":" + repeated ("{\"a\":-},\"b\":", 90000), "nests deeper"},
        {"[-\"," + repeated ("[", 250000), "nests deeper"},
        {repeated ("[-],", 101) + repeated ("]", 101), "nests deeper"},
        {"[1, -", "ends inside a number"},
        // JUCE sums a number's digits in 64 bits and its exponent's in an int, which these overflow.
        {"[1, 99999999999999999999]", "a number too long"},
        {"[-\"9999999999999999999]", "a number too long"},
        {"[1.5e99999999999, 0]", "a number too long"},
        {"['a',9e-0000000000012345678901 ]", "a number too long"},
        {"{\"a\": -  \n", "ends inside a number"},
    };
    for (const auto& c : cases)
    {
        juce::var result;
        juce::String error;
        bool read = true;
        runOnSmallStack ([&] { read = StructuredText::parseJson (c.text, result, error); });
        EXPECT_FALSE (read);
        EXPECT_TRUE (error.contains (c.reason)) << c.reason << ": " << error;
    }

    // The same quirks within the limit parse as JUCE reads them.
    juce::var result;
    juce::String error;
    ASSERT_TRUE (StructuredText::parseJson ("[-], [-}, -'] ]", result, error)) << error;
    EXPECT_EQ (jsonDepth (result), 2);
    // The longest numbers that are read.
    ASSERT_TRUE (StructuredText::parseJson ("[999999999999999999, 1e000999999999, -2.5E-123456789]", result, error))
        << error;
    EXPECT_EQ ((juce::int64) result[0], 999999999999999999);

    std::string names = "{";
    for (int i = 0; i < 20000; ++i)
        names += "\"k" + std::to_string (i) + "\":0,";
    EXPECT_FALSE (StructuredText::parseJson (juce::String (names + "}"), result, error));
    EXPECT_TRUE (error.contains ("more than 10000 different names")) << error;
}

TEST (StructuredText, BytesMustBeUtf8TextWithinTheCapOfTheirKind)
{
    struct Case
    {
        std::string bytes;
        Kind kind;
        const char* reason; // null: accepted
    };
    const Case cases[] = {
        {"\xef\xbb\xbf<a>\xc3\xa4</a>", Kind::patch, nullptr},
        {"<a>\xc3</a>", Kind::patch, "not valid UTF-8"},
        {"<a>\xc0\xbc"
         "b/></a>",
         Kind::patch, "not valid UTF-8"},                                    // an overlong '<'
        {"<a>\xe0\x80\xbc</a>", Kind::settings, "not valid UTF-8"},          // the same in three bytes
        {"<a>\xed\xa0\xbd\xed\xb2\xa9</a>", Kind::patch, "not valid UTF-8"}, // CESU-8 surrogates
        {"<a>\xf4\x90\x80\x80</a>", Kind::patch, "not valid UTF-8"},         // beyond U+10FFFF
        {"<a>\xf0\x9f\x8e\xb8\xef\xbf\xbd</a>", Kind::patch, nullptr},
        {"<a>&#xD800;</a>", Kind::patch, "character reference"},
        {"<a b='&#56320;'/>", Kind::patch, "character reference"},
        {std::string ("<a>\0</a>", 8), Kind::pluginList, "not text"},
        {"<a>" + std::string (StructuredText::maxBytes (Kind::scanResult), ' ') + "</a>", Kind::scanResult,
         "larger than 8192 KB"},
        {"{\"a\": \"" + std::string (StructuredText::maxBytes (Kind::updateInformation), 'x') + "\"}",
         Kind::updateInformation, "larger than 1024 KB"},
    };
    for (const auto& c : cases)
    {
        juce::String error;
        juce::var json;
        const bool parsed = c.kind == Kind::updateInformation
                                ? StructuredText::parseJson (c.bytes.data(), c.bytes.size(), c.kind, json, error)
                                : StructuredText::parseXml (c.bytes.data(), c.bytes.size(), c.kind, error) != nullptr;
        EXPECT_EQ (parsed, c.reason == nullptr) << c.bytes.substr (0, 40) << ": " << error;
        if (c.reason != nullptr)
        {
            EXPECT_TRUE (error.contains (c.reason)) << error;
        }
    }
}

//==============================================================================
class StructuredTextFiles : public ::testing::Test
{
protected:
    juce::File in (const juce::String& name) const { return temporary.getFile().getChildFile (name); }

    TemporaryFolder temporary;
};

TEST_F (StructuredTextFiles, ReadXmlRefusesFilesThatPullInOthersOrBlock)
{
    // The 102-byte patch that once grew the program to 4 GB.
    ASSERT_TRUE (in ("zero.patch")
                     .replaceWithText ("<?xml version=\"1.0\"?>\n<!DOCTYPE patch SYSTEM "
                                       "\"/dev/zero\">\n<patch>&x;</patch>\n"));
    ASSERT_TRUE (makeFifo (in ("fifo.patch")));
    ASSERT_TRUE (makeLink (in ("fifo.patch"), in ("link.patch")));
    ASSERT_TRUE (in ("good.patch").replaceWithText ("<patch name=\"x\"/>"));

    juce::String error;
    ReadStatus status = ReadStatus::ok;
    EXPECT_EQ (StructuredText::readXml (temporary.getFile(), in ("zero.patch"), Kind::patch, error, &status), nullptr);
    EXPECT_TRUE (error.contains ("zero.patch is refused: it has a DOCTYPE")) << error;
    EXPECT_EQ (status, ReadStatus::ok) << "read, then refused";

    for (const auto* name : {"fifo.patch", "link.patch"})
    {
        std::unique_ptr<juce::XmlElement> xml;
        EXPECT_TRUE (finishesWithoutBlocking (
            in ("fifo.patch"),
            [&] { xml = StructuredText::readXml (temporary.getFile(), in (name), Kind::patch, error, &status); }));
        EXPECT_EQ (xml, nullptr);
        EXPECT_EQ (status, ReadStatus::notAFile) << name;
        EXPECT_TRUE (error.contains ("not a regular file")) << error;
    }

    StructuredText::readXml (temporary.getFile(), in ("none.patch"), Kind::patch, error, &status);
    EXPECT_EQ (status, ReadStatus::missing);

    const auto good = StructuredText::readXml (temporary.getFile(), in ("good.patch"), Kind::patch, error, &status);
    ASSERT_NE (good, nullptr);
    EXPECT_EQ (good->getStringAttribute ("name"), "x");
}

TEST_F (StructuredTextFiles, RegularFileCheckNeverBlocks)
{
    ASSERT_TRUE (in ("file").replaceWithText ("x"));
    ASSERT_TRUE (makeLink (in ("file"), in ("file-link")));
    ASSERT_TRUE (makeFifo (in ("fifo")));
    ASSERT_TRUE (makeLink (in ("fifo"), in ("fifo-link")));
    ASSERT_TRUE (in ("folder").createDirectory());

    const std::pair<juce::File, ReadStatus> cases[] = {
        {in ("file"), ReadStatus::ok},
        {in ("file-link"), ReadStatus::ok},
        {in ("none"), ReadStatus::missing},
        {in ("fifo"), ReadStatus::notAFile},
        {in ("fifo-link"), ReadStatus::notAFile},
        {in ("folder"), ReadStatus::notAFile},
        {juce::File ("/dev/zero"), ReadStatus::notAFile},
    };
    for (const auto& [file, expected] : cases)
    {
        juce::String error;
        ReadStatus status = ReadStatus::unreadable;
        EXPECT_TRUE (
            finishesWithoutBlocking (in ("fifo"), [&] { status = FileSafety::checkRegularFile (file, error); }));
        EXPECT_EQ (status, expected) << file.getFullPathName();
        EXPECT_EQ (error.isEmpty(), expected == ReadStatus::ok) << error;
    }
}

} // namespace
