#include "app/controller/SettingsWriter.h"

#include "app/controller/SettingsKeys.h"
#include "engine/files/FileSafety.h"
#include "engine/files/StructuredText.h"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

namespace
{
/** Which values the file holds. The reader refuses a file of more values than it looks up quickly, so no
    more are written: the program's own settings first, then the others in their order, up to the limit.
    dropped counts the others left out. */
std::vector<bool> chooseKept (const juce::StringArray& keys, int& dropped)
{
    int own = 0;
    for (const auto& key : keys)
        own += SettingsKeys::isAmong (key, SettingsKeys::all) ? 1 : 0;
    const int othersKept = std::max (0, StructuredText::maxSettingsValues - own);
    std::vector<bool> kept ((size_t) keys.size(), true);
    int others = 0;
    dropped = 0;
    for (int i = 0; i < keys.size(); ++i)
        if (! SettingsKeys::isAmong (keys[i], SettingsKeys::all) && ++others > othersKept)
        {
            kept[(size_t) i] = false;
            ++dropped;
        }
    return kept;
}
} // namespace

bool SettingsWriter::canStoreAsElement (const juce::XmlElement& xml)
{
    if (xml.isTextElement())
        return false;
    for (const auto* child : xml.getChildIterator())
        if (! canStoreAsElement (*child))
            return false;
    return true;
}

namespace
{
/** Whether a long value may stand in the file as it is, as a child element: the verdict of the checked
    parser for the last few long values saved. The plug-in lists are megabytes of XML that rarely change;
    parsing them again at every save (the controller saves at its start) would make the start grow with
    them, where comparing them with the last text saved is a pass over memory. Message thread. */
class LongValueVerdicts
{
public:
    bool canStoreAsElement (const juce::String& value)
    {
        for (auto& entry : entries)
            if (entry.first == value)
                return entry.second;
        juce::String refusal;
        const auto xml = StructuredText::parseXml (value, refusal);
        const bool verdict = xml != nullptr && SettingsWriter::canStoreAsElement (*xml) && startsWithElement (value);
        entries[next] = {value, verdict};
        next = (next + 1) % entries.size();
        return verdict;
    }

    /** Remembers a value known to be checked XML that may stand as it is. */
    void noteChecked (const juce::String& value)
    {
        if (value.length() < minimumLength || ! startsWithElement (value))
            return;
        for (auto& entry : entries)
            if (entry.first == value)
                return;
        entries[next] = {value, true};
        next = (next + 1) % entries.size();
    }

    static LongValueVerdicts& get()
    {
        static LongValueVerdicts verdicts;
        return verdicts;
    }

    static constexpr int minimumLength = 64 * 1024;

private:
    /** The text begins with its element (no declaration, type or comment before it), so it can be put
        inside the "VALUE" element as it stands. */
    static bool startsWithElement (const juce::String& value)
    {
        const auto start = value.trimStart();
        return start.startsWithChar ('<') && ! start.startsWith ("<?") && ! start.startsWith ("<!");
    }

    std::array<std::pair<juce::String, bool>, 4> entries;
    size_t next = 0;
};

/** The settings file's text: at most StructuredText::maxSettingsValues values (chooseKept), a checked-XML
    value as a child element and any other as its "val" attribute, with long values that are checked XML copied in as
    they stand rather than parsed and written out again. */
juce::String createText (juce::PropertySet& settings, int& dropped)
{
    auto& verdicts = LongValueVerdicts::get();
    juce::MemoryOutputStream text;
    text << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<PROPERTIES>\n";
    const juce::ScopedLock lock (settings.getLock());
    const auto& values = settings.getAllProperties();
    const auto kept = chooseKept (values.getAllKeys(), dropped);
    const auto noHeader = juce::XmlElement::TextFormat().singleLine().withoutHeader();
    for (int i = 0; i < values.size(); ++i)
    {
        if (! kept[(size_t) i])
            continue;
        const auto& value = values.getAllValues()[i];
        juce::XmlElement element ("VALUE");
        element.setAttribute ("name", values.getAllKeys()[i]);
        if (value.length() >= LongValueVerdicts::minimumLength && verdicts.canStoreAsElement (value))
        {
            // "<VALUE name="..."/>" opened up around the value's own text.
            text << "  " << element.toString (noHeader).dropLastCharacters (2) << ">" << value << "</VALUE>\n";
            continue;
        }
        juce::String refusal;
        if (auto xml = StructuredText::parseXml (value, refusal);
            xml != nullptr && SettingsWriter::canStoreAsElement (*xml))
            element.addChildElement (xml.release());
        else
            element.setAttribute ("val", value);
        text << "  " << element.toString (noHeader) << "\n";
    }
    text << "</PROPERTIES>\n";
    return text.toString();
}
} // namespace

void SettingsWriter::noteCheckedElement (const juce::String& value)
{
    LongValueVerdicts::get().noteChecked (value);
}

juce::Result SettingsWriter::save (juce::PropertiesFile& settings, juce::String* note)
{
    const auto file = settings.getFile();
    int dropped = 0;
    const auto result = FileSafety::writeAtomically (file, createText (settings, dropped));
    if (result.failed())
        return juce::Result::fail ("Could not save the settings: " + result.getErrorMessage());
    settings.setNeedsToBeSaved (false);
    if (note != nullptr)
        *note = dropped == 0
                    ? juce::String()
                    : "The settings hold more than " + juce::String (StructuredText::maxSettingsValues) + " values; " +
                          juce::String (dropped) + " of those the program does not use are not saved";
    return result;
}

juce::Result SettingsWriter::saveIfNeeded (juce::PropertiesFile& settings, juce::String* note)
{
    return settings.needsToBeSaved() ? save (settings, note) : juce::Result::ok();
}

//==============================================================================
SettingsSaver::SettingsSaver (juce::PropertiesFile& settingsToSave, int delayMilliseconds,
                              std::function<void (const juce::String&)> tellFailure)
    : settings (settingsToSave)
    , delayMs (delayMilliseconds)
    , tell (std::move (tellFailure))
{
    settings.addChangeListener (this);
}

SettingsSaver::~SettingsSaver()
{
    settings.removeChangeListener (this);
    // A change made within the delay before the program closes would otherwise be lost.
    saveIfNeeded();
}

bool SettingsSaver::saveIfNeeded()
{
    stopTimer();
    juce::String note;
    const auto result = SettingsWriter::saveIfNeeded (settings, &note);
    // Told once each, until things change.
    const auto told = result.failed() ? result.getErrorMessage() : note;
    if (told.isNotEmpty() && told != lastFailure && tell)
        tell (told);
    lastFailure = told;
    return result.wasOk();
}

void SettingsSaver::changeListenerCallback (juce::ChangeBroadcaster*)
{
    if (settings.needsToBeSaved())
        startTimer (delayMs);
}

void SettingsSaver::timerCallback()
{
    saveIfNeeded();
}
