#include "engine/files/StructuredText.h"

#include "engine/files/UnicodeText.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <string_view>
#include <vector>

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
    // Short text is no safer than long: the parser loops for ever on an instruction before text inside an
    // element, which only the whole check sees.
    return juceFindsAnElement (text) ? checkXml (text) : juce::String();
}

namespace
{
/** A reading of JSON text that takes every token exactly as JUCE's JSONParser takes it, with its own stack
    in place of the parser's recursion, so that the nesting it counts is the one the parser will recurse
    into. JUCE's reading is looser than JSON: after '-' it takes any character as a number's first digit
    (so "[-]" is an array holding a number), a string's escape takes whatever character follows the
    backslash, object and array may end after a comma, and what follows the first value is never read.
    The same character functions are called as JUCE calls them, so white space and number ends fall alike.

    Where JUCE's parser fails, this reading fails at the same place; the parser then tells why, with the
    line. Only what would harm it is refused here: nesting beyond the limit, a number that the text ends
    in right after its '-' (the parser would read past the end), a number whose digits or exponent
    overflow the parser's sums of them, and more different property names than the name bound (each goes
    into JUCE's global, sorted pool of identifiers). */
class JsonScan
{
public:
    explicit JsonScan (const juce::String& text)
        : p (text.getCharPointer())
    {
    }

    /** Empty when the parser may be given the text; fills in what it read. */
    juce::String run (StructuredText::JsonCounts& counts)
    {
        counts = {};
        const auto result = read();
        counts.deepest = deepest;
        counts.parses = result == Outcome::parses;
        return result == Outcome::refused ? refusal : juce::String();
    }

private:
    enum class Outcome
    {
        parses,
        fails,
        refused
    };

    juce::juce_wchar peek() const noexcept { return *p; }

    /** The parser's readChar, which never steps past the end here (the parser's own steps past the end
        there are either refused or followed by its failure). */
    juce::juce_wchar next() noexcept { return p.isEmpty() ? 0 : p.getAndAdvance(); }

    bool matchIf (char c) noexcept
    {
        if (peek() != (juce::juce_wchar) c)
            return false;
        ++p;
        return true;
    }

    void skipSpace() noexcept { p = p.findEndOfWhitespace(); }

    Outcome refuse (const juce::String& why)
    {
        refusal = why;
        return Outcome::refused;
    }

    /** One more level of the parser's recursion. */
    bool open (bool isObject)
    {
        levels.push_back (isObject);
        deepest = std::max (deepest, (int) levels.size());
        return (int) levels.size() <= StructuredText::maxDepth;
    }

    Outcome read()
    {
        skipSpace();
        bool isObject = false;
        if (matchIf ('{'))
            isObject = true;
        else if (! matchIf ('['))
            return p.isEmpty() ? Outcome::parses : Outcome::fails;
        if (! open (isObject))
            return tooDeep();

        // After an opener, or after a comma inside an array or object: the next member, or the close.
        for (;;)
        {
            skipSpace();
            bool closed = false;
            if (levels.back())
            {
                const auto c = next();
                if (c == '}')
                    closed = true;
                else
                {
                    if (c != '"')
                        return Outcome::fails;
                    juce::String name;
                    if (const auto read = string ('"', &name); read != Outcome::parses)
                        return read;
                    if (name.isEmpty())
                        return Outcome::fails;
                    if (names.insert (name).second && (int) names.size() > StructuredText::maxNames)
                        return refuse ("it would take too long to read (more than " +
                                       juce::String (StructuredText::maxNames) + " different names)");
                    skipSpace();
                    if (next() != ':')
                        return Outcome::fails;
                }
            }
            else if (matchIf (']'))
                closed = true;
            else if (p.isEmpty())
                return Outcome::fails;

            if (! closed)
            {
                bool opened = false;
                if (const auto read = value (opened); read != Outcome::parses)
                    return read;
                if (opened)
                    continue;
            }
            else
                levels.pop_back();

            // After a member's value, or after a close: a comma, or the close of the level around.
            for (;;)
            {
                if (levels.empty())
                    return Outcome::parses; // what follows the document is not read
                skipSpace();
                if (matchIf (','))
                    break;
                if (! matchIf (levels.back() ? '}' : ']'))
                    return Outcome::fails;
                levels.pop_back();
            }
        }
    }

    Outcome tooDeep() { return refuse ("it nests deeper than " + juce::String (StructuredText::maxDepth) + " levels"); }

    /** The parser's parseAny; opened tells that it opened an array or object, whose members come next. */
    Outcome value (bool& opened)
    {
        skipSpace();
        const auto c = next();
        switch (c)
        {
        case '{':
        case '[':
            opened = true;
            return open (c == '{') ? Outcome::parses : tooDeep();
        case '"':
            return string ('"', nullptr);
        case '\'':
            return string ('\'', nullptr);
        case '-':
            skipSpace();
            return number();
        case '0':
        case '1':
        case '2':
        case '3':
        case '4':
        case '5':
        case '6':
        case '7':
        case '8':
        case '9':
            --p;
            return number();
        case 't':
            return matchLetters ("rue");
        case 'f':
            return matchLetters ("alse");
        case 'n':
            return matchLetters ("ull");
        default:
            return Outcome::fails;
        }
    }

    Outcome matchLetters (const char* rest) noexcept
    {
        for (; *rest != 0; ++rest)
            if (! matchIf (*rest))
                return Outcome::fails;
        return Outcome::parses;
    }

    Outcome tooLong() { return refuse ("it holds a number too long to read"); }

    /** The parser's parseNumber: the first character is a digit whatever it is. Its sum of the digits is
        a 64-bit integer, and the reading of a fraction or exponent sums the exponent's digits in an int:
        a number that would overflow either is refused (the parser's result would be undefined). */
    Outcome number()
    {
        const auto start = p;
        if (p.isEmpty())
            return refuse ("it ends inside a number");
        auto value = (juce::int64) next() - '0';
        for (;;)
        {
            const auto last = p;
            const auto c = next();
            if (c >= '0' && c <= '9')
            {
                if (__builtin_mul_overflow (value, (juce::int64) 10, &value) ||
                    __builtin_add_overflow (value, (juce::int64) (c - '0'), &value))
                    return tooLong();
                continue;
            }
            if (c == 'e' || c == 'E' || c == '.')
            {
                p = start;
                if (exponentTooLong (p))
                    return tooLong();
                juce::CharacterFunctions::readDoubleValue (p);
                return Outcome::parses;
            }
            if (juce::CharacterFunctions::isWhitespace (c) || c == ',' || c == '}' || c == ']' || c == 0)
            {
                p = last;
                return Outcome::parses;
            }
            return Outcome::fails;
        }
    }

    /** True when readDoubleValue, from t, would read an exponent of more significant digits than its int
        holds with the digits of the number it moves into the exponent (at most one a character). The
        steps are its own: white space, a sign, digits with one '.', and only after a digit an exponent. */
    static bool exponentTooLong (Pointer t) noexcept
    {
        t = t.findEndOfWhitespace();
        if (*t == '-' || *t == '+')
            ++t;
        bool digits = false, point = false;
        for (;; ++t)
        {
            if (t.isDigit())
                digits = true;
            else if (! point && *t == '.')
                point = true;
            else
                break;
        }
        if (! digits || (*t != 'e' && *t != 'E'))
            return false;
        ++t;
        if (*t == '-' || *t == '+')
            ++t;
        int significant = 0;
        for (; t.isDigit(); ++t)
            if (significant > 0 || *t != '0')
                ++significant;
        return significant > 9;
    }

    /** The parser's parseString, after its opening quote. */
    Outcome string (juce::juce_wchar quote, juce::String* text)
    {
        // Only text that is kept reserves room: a scan that just checks values allocates nothing.
        juce::MemoryOutputStream buffer (text != nullptr ? 256 : 0);
        for (;;)
        {
            auto c = next();
            if (c == quote)
                break;
            if (c == '\\')
            {
                c = next();
                switch (c)
                {
                case 'a':
                    c = '\a';
                    break;
                case 'b':
                    c = '\b';
                    break;
                case 'f':
                    c = '\f';
                    break;
                case 'n':
                    c = '\n';
                    break;
                case 'r':
                    c = '\r';
                    break;
                case 't':
                    c = '\t';
                    break;
                case 'u':
                    c = 0;
                    for (int i = 0; i < 4; ++i)
                    {
                        const auto digit = juce::CharacterFunctions::getHexDigitValue (next());
                        if (digit < 0)
                            return Outcome::fails;
                        c = (juce::juce_wchar) ((c << 4) + (juce::juce_wchar) digit);
                    }
                    break;
                default:
                    break; // the character itself, whatever it is
                }
            }
            if (c == 0)
                return Outcome::fails;
            if (text != nullptr)
                buffer.appendUTF8Char (c);
        }
        if (text != nullptr)
            *text = buffer.toUTF8();
        return Outcome::parses;
    }

    Pointer p;
    std::vector<bool> levels; // true for an object
    int deepest = 0;
    std::set<juce::String> names;
    juce::String refusal;
};
} // namespace

juce::String StructuredText::checkJson (const juce::String& text, JsonCounts* counts)
{
    JsonCounts read;
    return JsonScan (text).run (counts != nullptr ? *counts : read);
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
    // Well-formed UTF-8 only: JUCE's own check lets overlong forms through (C0 BC decodes as '<', unseen by
    // a check of the bytes), and encoded surrogates (CESU-8), neither of which any writer of ours makes.
    if (! UnicodeText::isWellFormedUtf8 (bytes, size))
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

/** Makes every string in value, and every property name, valid Unicode: JUCE's parser makes each half of a
    "\ud83c\udfb8" pair a character of its own. */
static void cleanStrings (juce::var& value)
{
    if (value.isString())
    {
        if (const auto text = value.toString(); ! UnicodeText::isClean (text))
            value = UnicodeText::clean (text);
    }
    else if (auto* array = value.getArray())
    {
        for (auto& element : *array)
            cleanStrings (element);
    }
    else if (auto* object = value.getDynamicObject())
    {
        auto& properties = object->getProperties();
        bool namesClean = true;
        for (int i = 0; i < properties.size(); ++i)
        {
            cleanStrings (*properties.getVarPointerAt (i));
            namesClean = namesClean && UnicodeText::isClean (properties.getName (i).toString());
        }
        if (! namesClean)
        {
            juce::NamedValueSet renamed;
            for (const auto& property : properties)
                renamed.set (UnicodeText::clean (property.name.toString()), property.value);
            properties = renamed;
        }
    }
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
    cleanStrings (result);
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
