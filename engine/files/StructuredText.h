#pragma once

#include "engine/files/FileSafety.h"

#include <juce_core/juce_core.h>

#include <cstddef>
#include <memory>

/** The one checked reader for the XML and JSON the program reads from files and the network: patches,
    the settings file, plug-in lists, scan results and update information.

    JUCE's parsers recurse once per level of nesting and, for XML made from a File, read whatever file a
    DOCTYPE names. So before JUCE sees any text, it is checked here: it must be valid UTF-8 without NUL
    characters, within the size cap of its kind, and, for XML, well-formed in the plain form JUCE itself
    writes (elements, quoted attributes, the five named and numeric entities, comments, CDATA, processing
    instructions only around the document element; never a DOCTYPE), nested at most maxDepth deep. JSON is read token by
   token as JUCE's JSON parser reads it, nested at most maxDepth deep. XML is only ever parsed from text, so no external
   entity can be read.

    @code
    juce::String error;
    auto xml = StructuredText::readXml (patchFolder, file, StructuredText::Kind::patch, error);
    if (xml == nullptr)
        log ("Could not load patch: " + error);
    @endcode
*/
namespace StructuredText
{
//==============================================================================
/** What a text is; each kind has its own size cap. */
enum class Kind
{
    patch,
    settings,
    pluginList,
    scanResult,
    updateInformation
};

/** The most bytes a text of the kind may have. */
constexpr size_t maxBytes (Kind kind) noexcept
{
    switch (kind)
    {
    case Kind::patch:
        return 16 * 1024 * 1024;
    case Kind::settings:
    case Kind::pluginList:
        // Lists of many thousand plug-ins, several of them kept in the settings.
        return 64 * 1024 * 1024;
    case Kind::scanResult:
        return 8 * 1024 * 1024;
    case Kind::updateInformation:
        return 1024 * 1024;
    }
    return 0;
}

/** The deepest nesting of elements (XML) or of arrays and objects (JSON) that is read. */
constexpr int maxDepth = 64;

/** Bounds on the work JUCE's XML parser does, far above what the program's own files need: the longest
    name, the most different names in one text, the most attributes on one element, and the most
    characters the parser may copy while it grows attribute values (it copies a value on each entity). */
constexpr int maxNameLength = 256;
constexpr int maxNames = 10000;
constexpr int maxAttributes = 1024;
constexpr juce::int64 maxCopiedCharacters = (juce::int64) 2 << 30;

/** What checkXml read: elements, and the deepest level among them (the document element is level 1). */
struct XmlCounts
{
    int elements = 0;
    int deepest = 0;
};

//==============================================================================
/** An empty string when text is XML that the checks above let through; otherwise why it is not. An
    empty text passes (it is no XML, which JUCE's parser says by returning null). When counts is given,
    it tells what was read, to compare with what JUCE's parser builds. */
juce::String checkXml (const juce::String& text, XmlCounts* counts = nullptr);

/** For text that JUCE's XML parser may be given whether or not it is XML (a settings value, which
    PropertySet::getXmlValue parses): an empty string when the parser finds no element in it and it has no
    DOCTYPE, or when it passes checkXml; otherwise why it does not. */
juce::String checkXmlValue (const juce::String& text);

/** The most values a settings file may hold: JUCE's PropertiesFile looks each one up among those read
    before it. */
constexpr int maxSettingsValues = 10000;

/** What checkJson read: the deepest nesting of arrays and objects (the outermost is level 1), and whether
    JUCE's JSON parser will read the text without an error. */
struct JsonCounts
{
    int deepest = 0;
    bool parses = false;
};

/** An empty string when text is safe to give to JUCE's JSON parser (it may still fail there, as
    counts tells); otherwise why it is not. */
juce::String checkJson (const juce::String& text, JsonCounts* counts = nullptr);

/** The text of UTF-8 bytes (a leading byte-order mark is skipped); false with error set when they are not
    valid UTF-8, hold a NUL or exceed the cap of the kind. */
bool decodeText (const void* data, size_t size, Kind kind, juce::String& text, juce::String& error);

//==============================================================================
/** The checked text parsed as XML; null with error set when it is refused or does not parse. Text of
    nothing but white space holds no XML: null, with error left empty. */
std::unique_ptr<juce::XmlElement> parseXml (const juce::String& text, juce::String& error);

/** The checked bytes parsed as XML, as decodeText and parseXml. */
std::unique_ptr<juce::XmlElement> parseXml (const void* data, size_t size, Kind kind, juce::String& error);

/** The checked text parsed as JSON into result; false with error set when refused or not parsed. Every
    string and name in result is valid Unicode (UnicodeText::clean): "\ud83c\udfb8" is one character. */
bool parseJson (const juce::String& text, juce::var& result, juce::String& error);

/** The checked bytes parsed as JSON, as decodeText and parseJson. */
bool parseJson (const void* data, size_t size, Kind kind, juce::var& result, juce::String& error);

//==============================================================================
/** Reads a regular file inside folder through FileSafety::readInside (never blocking on a FIFO, within
    the cap of the kind) and parses it as parseXml. Null with error naming the file when anything fails;
    status, when given, tells a missing file from a refused one. */
std::unique_ptr<juce::XmlElement> readXml (const juce::File& folder, const juce::File& file, Kind kind,
                                           juce::String& error, FileSafety::ReadStatus* status = nullptr);
} // namespace StructuredText
