#include "engine/files/StructuredText.h"

#include <cstring>
#include <set>
#include <string>
#include <string_view>

namespace
{
using Pointer = juce::String::CharPointerType;

bool isSpace (juce::juce_wchar c) noexcept
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

/** The characters JUCE's XML parser takes in a name; a name of them reads the same to both. */
bool isNameChar (juce::juce_wchar c) noexcept
{
    return c != 0 && (juce::CharacterFunctions::isLetterOrDigit (c) || c == '_' || c == '-' || c == ':' || c == '.');
}

bool startsWith (Pointer p, const char* prefix) noexcept
{
    for (; *prefix != 0; ++prefix, ++p)
        if (*p != (juce::juce_wchar) (unsigned char) *prefix)
            return false;
    return true;
}

/** A strict scan of XML text: it accepts only the plain, well-formed form, so that what it counts is
    exactly the nesting JUCE's parser will recurse into. Anything it does not know is refused. Each
    construct is read as JUCE reads it: a comment's "-->" and a processing instruction's "?>" are looked
    for after their openers, so "<!-->" and "<?>" open and do not close.

    It also bounds the work the parser will do on what it lets through: JUCE puts every element and
    attribute name in a global sorted pool (each new name moves the whole pool), and grows an attribute
    value by exact size on each entity and on each run of text between them (each growth copies the value
    so far). The program's own files have a few dozen short names and values with few entities. */
class XmlScan
{
public:
    explicit XmlScan (const juce::String& text, StructuredText::XmlCounts* countsToFill = nullptr)
        : p (text.getCharPointer())
        , counts (countsToFill)
    {
    }

    juce::String run()
    {
        skipMisc();
        if (startsWith (p, "<!DOCTYPE") || startsWith (p, "<!doctype"))
            return "it has a DOCTYPE, which is not read";
        if (*p != '<' || ! isNameChar (p[1]))
            return fail ("no element");
        if (! element())
            return error;
        skipMisc();
        if (error.isNotEmpty())
            return error;
        if (! p.isEmpty())
            return fail ("text after the document element");
        return {};
    }

private:
    juce::String fail (const juce::String& why)
    {
        if (error.isEmpty())
            error = "it is not well-formed XML (" + why + " at character " + juce::String (position) + ")";
        return error;
    }

    bool refuse (const juce::String& why)
    {
        fail (why);
        return false;
    }

    void advance (int count = 1) noexcept
    {
        for (int i = 0; i < count && ! p.isEmpty(); ++i)
        {
            ++p;
            ++position;
        }
    }

    /** Skips to just after terminator; false when the text ends first. */
    bool skipPast (const char* terminator)
    {
        while (! p.isEmpty())
        {
            if (startsWith (p, terminator))
            {
                advance ((int) std::strlen (terminator));
                return true;
            }
            advance();
        }
        return false;
    }

    void skipSpace() noexcept
    {
        while (isSpace (*p))
            advance();
    }

    /** White space, comments and processing instructions, as may stand around the document element. */
    void skipMisc()
    {
        for (;;)
        {
            skipSpace();
            if (startsWith (p, "<!--"))
            {
                advance (4);
                if (! skipPast ("-->"))
                    fail ("an unterminated comment");
            }
            else if (startsWith (p, "<?"))
            {
                advance (2);
                if (! skipPast ("?>"))
                    fail ("an unterminated processing instruction");
            }
            else
                return;
        }
    }

    bool name (juce::String* result = nullptr)
    {
        const auto start = p;
        int length = 0;
        while (isNameChar (*p))
        {
            advance();
            ++length;
        }
        if (p == start)
            return refuse ("a missing name");
        if (length > StructuredText::maxNameLength)
            return refuseCost ("a name longer than " + juce::String (StructuredText::maxNameLength) + " characters");
        // Looked up in place: a file repeats a few names many times (a plug-in list has ten thousand
        // entries of the same attributes), and a string made for each would be most of the reading.
        const std::string_view bytes (start.getAddress(), (size_t) (p.getAddress() - start.getAddress()));
        if (names.find (bytes) == names.end())
        {
            if (names.size() >= (size_t) StructuredText::maxNames)
                return refuseCost ("more than " + juce::String (StructuredText::maxNames) + " different names");
            names.emplace (bytes);
        }
        if (result != nullptr)
            *result = juce::String (start, p);
        return true;
    }

    bool refuseCost (const juce::String& why)
    {
        if (error.isEmpty())
            error = "it would take too long to read (" + why + ")";
        return false;
    }

    /** One of the entities JUCE's parser expands without a DTD. */
    bool entity()
    {
        advance(); // '&'
        for (const char* named : {"amp;", "quot;", "apos;", "lt;", "gt;"})
            if (startsWith (p, named))
            {
                advance ((int) std::strlen (named));
                return true;
            }

        if (*p != '#')
            return refuse ("an unknown entity");
        advance();
        const bool hex = *p == 'x' || *p == 'X';
        if (hex)
            advance();
        juce::int64 code = 0;
        int digits = 0;
        for (; *p != ';'; advance())
        {
            const int value = hex ? juce::CharacterFunctions::getHexDigitValue (*p)
                                  : (*p >= '0' && *p <= '9' ? (int) (*p - '0') : -1);
            if (value < 0 || ++digits > 7)
                return refuse ("a malformed character reference");
            code = code * (hex ? 16 : 10) + value;
        }
        advance(); // ';'
        // A surrogate is half of a UTF-16 pair, no character: the text it made would not be valid.
        if (digits == 0 || code == 0 || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
            return refuse ("a malformed character reference");
        return true;
    }

    /** Counts what JUCE copies when it appends count characters to a value of length characters. */
    bool append (juce::int64& length, juce::int64 count)
    {
        length += count;
        copied += length;
        if (copied > StructuredText::maxCopiedCharacters)
            return refuseCost ("attribute values of too many entities");
        return true;
    }

    bool attributeValue()
    {
        const auto quote = *p;
        if (quote != '"' && quote != '\'')
            return refuse ("an unquoted attribute value");
        advance();
        juce::int64 length = 0;
        while (*p != quote)
        {
            if (p.isEmpty() || *p == '<')
                return refuse ("an unterminated attribute value");
            if (*p == '&')
            {
                if (! entity() || ! append (length, 1))
                    return false;
            }
            else
            {
                // JUCE appends each run of text up to the next entity or the quote at once.
                juce::int64 run = 0;
                for (; ! p.isEmpty() && *p != quote && *p != '&' && *p != '<'; ++run)
                    advance();
                if (! append (length, run))
                    return false;
            }
        }
        advance();
        return true;
    }

    /** A start tag at '<'; sets selfClosing when it ends with "/>". */
    bool startTag (juce::String& tagName, bool& selfClosing)
    {
        advance(); // '<'
        if (! name (&tagName))
            return false;
        for (int attributes = 0;; ++attributes)
        {
            const bool spaced = isSpace (*p);
            skipSpace();
            if (startsWith (p, "/>"))
            {
                advance (2);
                selfClosing = true;
                return true;
            }
            if (*p == '>')
            {
                advance();
                selfClosing = false;
                return true;
            }
            if (! spaced || ! name())
                return refuse ("a malformed tag");
            if (attributes >= StructuredText::maxAttributes)
                return refuseCost ("more than " + juce::String (StructuredText::maxAttributes) +
                                   " attributes on one element");
            skipSpace();
            if (*p != '=')
                return refuse ("an attribute without a value");
            advance();
            skipSpace();
            if (! attributeValue())
                return false;
        }
    }

    /** The document element and everything inside it, without recursion. */
    bool element()
    {
        juce::StringArray open;
        do
        {
            if (*p == '<' && p[1] == '/')
            {
                advance (2);
                juce::String closing;
                if (! name (&closing))
                    return false;
                skipSpace();
                if (*p != '>' || closing != open[open.size() - 1])
                    return refuse ("a mismatched closing tag");
                advance();
                open.remove (open.size() - 1);
            }
            else if (startsWith (p, "<!--"))
            {
                advance (4);
                if (! skipPast ("-->"))
                    return refuse ("an unterminated comment");
            }
            else if (startsWith (p, "<![CDATA["))
            {
                advance (9);
                if (! skipPast ("]]>"))
                    return refuse ("an unterminated CDATA section");
            }
            else if (startsWith (p, "<?"))
            {
                // Followed by text, JUCE's parser loops for ever on one.
                return refuse ("a processing instruction inside the document");
            }
            else if (*p == '<')
            {
                if (p[1] == '!')
                    return refuse ("a declaration inside the document");
                juce::String tagName;
                bool selfClosing = false;
                if (! startTag (tagName, selfClosing))
                    return false;
                if (counts != nullptr)
                {
                    ++counts->elements;
                    counts->deepest = juce::jmax (counts->deepest, open.size() + 1);
                }
                if (! selfClosing)
                {
                    if (open.size() >= StructuredText::maxDepth)
                    {
                        error = "it nests deeper than " + juce::String (StructuredText::maxDepth) + " levels";
                        return false;
                    }
                    open.add (tagName);
                }
            }
            else if (p.isEmpty())
                return refuse ("unclosed elements");
            else if (*p == '&')
            {
                if (! entity())
                    return false;
            }
            else
                advance();
        } while (! open.isEmpty());
        return true;
    }

    Pointer p;
    int position = 0;
    juce::String error;
    StructuredText::XmlCounts* counts;
    std::set<std::string, std::less<>> names;
    juce::int64 copied = 0;
};
} // namespace

//==============================================================================
juce::String StructuredText::checkXml (const juce::String& text, XmlCounts* counts)
{
    if (counts != nullptr)
        *counts = {};
    if (text.isEmpty())
        return {};
    return XmlScan (text, counts).run();
}

/** Well-formed UTF-8 only: JUCE's own check lets overlong forms through (C0 BC decodes as '<', unseen by
    a check of the bytes), and encoded surrogates (CESU-8), neither of which any writer of ours makes. */
static bool isStrictUtf8 (const unsigned char* bytes, size_t size) noexcept
{
    for (size_t i = 0; i < size;)
    {
        const auto lead = bytes[i];
        if (lead < 0x80)
        {
            ++i;
            continue;
        }
        int more = 0;
        unsigned char low = 0x80, high = 0xbf; // the allowed range of the second byte
        if (lead >= 0xc2 && lead <= 0xdf)
            more = 1;
        else if (lead >= 0xe0 && lead <= 0xef)
        {
            more = 2;
            if (lead == 0xe0)
                low = 0xa0; // overlong below U+0800
            else if (lead == 0xed)
                high = 0x9f; // surrogates U+D800..U+DFFF
        }
        else if (lead >= 0xf0 && lead <= 0xf4)
        {
            more = 3;
            if (lead == 0xf0)
                low = 0x90; // overlong below U+10000
            else if (lead == 0xf4)
                high = 0x8f; // beyond U+10FFFF
        }
        else
            return false; // a continuation byte, an overlong C0/C1 lead, or F5 and above
        if (size - i <= (size_t) more || bytes[i + 1] < low || bytes[i + 1] > high)
            return false;
        for (int k = 2; k <= more; ++k)
            if ((bytes[i + (size_t) k] & 0xc0) != 0x80)
                return false;
        i += (size_t) more + 1;
    }
    return true;
}

/** Whether JUCE's parser finds an element to read in text: it skips white space, comments and
    processing instructions (looking for their ends after their openers) and reads on at a '<'. */
static bool juceFindsAnElement (const juce::String& text)
{
    auto p = text.getCharPointer();
    for (;;)
    {
        p.incrementToEndOfWhitespace();
        const bool comment = startsWith (p, "<!--");
        if (! comment && ! startsWith (p, "<?"))
            return *p == '<';
        p += comment ? 4 : 2;
        const auto end = p.indexOf (juce::CharPointer_ASCII (comment ? "-->" : "?>"));
        if (end < 0)
            return false;
        p += end + (comment ? 3 : 2);
    }
}

juce::String StructuredText::checkXmlValue (const juce::String& text)
{
    if (text.contains ("<!DOCTYPE"))
        return "it has a DOCTYPE, which is not read";
    if (! juceFindsAnElement (text))
        return {};
    if (text.length() > maxShortValue)
        return checkXml (text);
    int opening = 0;
    for (auto c : text)
        if (c == '<' && ++opening > maxDepth)
            return checkXml (text);
    return {};
}

juce::String StructuredText::checkJson (const juce::String& text)
{
    // JUCE's JSON parser stops at the first error, so counting brackets outside strings, of either quote,
    // follows it exactly up to there.
    int depth = 0;
    juce::juce_wchar quote = 0;
    bool escaped = false;
    for (auto c : text)
    {
        if (quote != 0)
        {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == quote)
                quote = 0;
        }
        else if (c == '"' || c == '\'')
            quote = c;
        else if (c == '[' || c == '{')
        {
            if (++depth > maxDepth)
                return "it nests deeper than " + juce::String (maxDepth) + " levels";
        }
        else if ((c == ']' || c == '}') && depth > 0)
            --depth;
    }
    return {};
}

bool StructuredText::decodeText (const void* data, size_t size, Kind kind, juce::String& text, juce::String& error)
{
    text.clear();
    if (size > maxBytes (kind))
    {
        error = "it is larger than " + juce::String ((juce::int64) (maxBytes (kind) / 1024)) + " KB";
        return false;
    }
    auto bytes = static_cast<const char*> (data);
    if (size >= 3 && juce::CharPointer_UTF8::isByteOrderMark (bytes))
    {
        bytes += 3;
        size -= 3;
    }
    if (size > 0 && std::memchr (bytes, 0, size) != nullptr)
    {
        error = "it is not text";
        return false;
    }
    if (! isStrictUtf8 (reinterpret_cast<const unsigned char*> (bytes), size))
    {
        error = "it is not valid UTF-8 text";
        return false;
    }
    text = juce::String::fromUTF8 (bytes, (int) size);
    return true;
}

std::unique_ptr<juce::XmlElement> StructuredText::parseXml (const juce::String& text, juce::String& error)
{
    if (text.trim().isEmpty())
    {
        error.clear();
        return nullptr;
    }
    if (const auto why = checkXml (text); why.isNotEmpty())
    {
        error = why;
        return nullptr;
    }
    juce::XmlDocument document (text);
    document.setInputSource (nullptr);
    auto xml = document.getDocumentElement();
    if (xml == nullptr)
        error = document.getLastParseError().isNotEmpty() ? "it is not valid XML: " + document.getLastParseError()
                                                          : juce::String ("it holds no XML");
    return xml;
}

std::unique_ptr<juce::XmlElement> StructuredText::parseXml (const void* data, size_t size, Kind kind,
                                                            juce::String& error)
{
    juce::String text;
    if (! decodeText (data, size, kind, text, error))
        return nullptr;
    return parseXml (text, error);
}

bool StructuredText::parseJson (const juce::String& text, juce::var& result, juce::String& error)
{
    result = juce::var();
    if (const auto why = checkJson (text); why.isNotEmpty())
    {
        error = why;
        return false;
    }
    if (const auto parsed = juce::JSON::parse (text, result); parsed.failed())
    {
        result = juce::var();
        error = "it is not valid JSON: " + parsed.getErrorMessage();
        return false;
    }
    return true;
}

bool StructuredText::parseJson (const void* data, size_t size, Kind kind, juce::var& result, juce::String& error)
{
    juce::String text;
    result = juce::var();
    return decodeText (data, size, kind, text, error) && parseJson (text, result, error);
}

std::unique_ptr<juce::XmlElement> StructuredText::readXml (const juce::File& folder, const juce::File& file, Kind kind,
                                                           juce::String& error, FileSafety::ReadStatus* status)
{
    juce::MemoryBlock data;
    juce::String why;
    const auto read = FileSafety::readInside (folder, file, maxBytes (kind), data, why);
    if (status != nullptr)
        *status = read;
    if (read != FileSafety::ReadStatus::ok)
    {
        error = why;
        return nullptr;
    }
    auto xml = parseXml (data.getData(), data.getSize(), kind, why);
    if (xml == nullptr)
        error = file.getFullPathName() + " is refused: " + (why.isNotEmpty() ? why : juce::String ("it is empty"));
    return xml;
}
