#include "engine/files/StructuredText.h"

#include <cstring>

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
    exactly the nesting JUCE's parser will recurse into. Anything it does not know is refused. */
class XmlScan
{
public:
    explicit XmlScan (const juce::String& text)
        : p (text.getCharPointer())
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
                if (! skipPast ("-->"))
                    fail ("an unterminated comment");
            }
            else if (startsWith (p, "<?"))
            {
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
        while (isNameChar (*p))
            advance();
        if (p == start)
            return refuse ("a missing name");
        if (result != nullptr)
            *result = juce::String (start, p);
        return true;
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
        if (digits == 0 || code == 0 || code > 0x10ffff)
            return refuse ("a malformed character reference");
        return true;
    }

    bool attributeValue()
    {
        const auto quote = *p;
        if (quote != '"' && quote != '\'')
            return refuse ("an unquoted attribute value");
        advance();
        while (*p != quote)
        {
            if (p.isEmpty() || *p == '<')
                return refuse ("an unterminated attribute value");
            if (*p == '&')
            {
                if (! entity())
                    return false;
            }
            else
                advance();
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
        for (;;)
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
                if (! skipPast ("-->"))
                    return refuse ("an unterminated comment");
            }
            else if (startsWith (p, "<![CDATA["))
            {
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
};
} // namespace

//==============================================================================
juce::String StructuredText::checkXml (const juce::String& text)
{
    if (text.isEmpty())
        return {};
    return XmlScan (text).run();
}

juce::String StructuredText::checkXmlValue (const juce::String& text)
{
    if (text.contains ("<!DOCTYPE"))
        return "it has a DOCTYPE, which is not read";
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
    if (! juce::CharPointer_UTF8::isValidString (bytes, (int) size))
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
