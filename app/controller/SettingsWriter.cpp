#include "app/controller/SettingsWriter.h"

#include "app/controller/SettingsKeys.h"
#include "engine/files/FileSafety.h"
#include "engine/files/StructuredText.h"
#include "engine/files/UnicodeText.h"

#include <algorithm>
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

/** Whether a value is meant as XML: it starts with an element. JUCE's writer made the XML of such a value
    with a reference for each character beyond ASCII, so its references to halves of a pair are mended. */
bool looksLikeXml (const juce::String& value)
{
    return value.trimStart().startsWithChar ('<');
}

/** The value's text as it is stored: valid Unicode, and for XML with valid character references. */
juce::String storedText (const juce::String& value)
{
    return UnicodeText::clean (looksLikeXml (value) ? UnicodeText::mendCharacterReferences (value) : value);
}

/** The value as a child element, when it is checked XML of elements only; otherwise null ("val"). */
std::unique_ptr<juce::XmlElement> parseAsElement (const juce::String& value)
{
    if (! looksLikeXml (value))
        return nullptr;
    juce::String refusal;
    auto xml = StructuredText::parseXml (storedText (value), refusal);
    return xml != nullptr && SettingsWriter::canStoreAsElement (*xml) ? std::move (xml) : nullptr;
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

void SettingsWriter::noteCheckedElement (const juce::String& value, std::unique_ptr<juce::XmlElement> element)
{
    if (value.length() < minimumKeptLength || element == nullptr)
        return;
    for (auto& entry : kept)
        if (entry.value == value)
            return;
    kept[nextKept] = {value, std::move (element)};
    nextKept = (nextKept + 1) % kept.size();
}

juce::XmlElement* SettingsWriter::keptElement (const juce::String& value)
{
    for (const auto& entry : kept)
        if (entry.value == value)
            return entry.element.get();
    auto& entry = kept[nextKept];
    nextKept = (nextKept + 1) % kept.size();
    entry = {value, parseAsElement (value)};
    return entry.element.get();
}

void SettingsWriter::withDocument (juce::PropertySet& settings, int& dropped,
                                   const std::function<void (const juce::XmlElement&)>& use)
{
    juce::XmlElement document ("PROPERTIES");
    // The kept elements lent to the document, taken back before it deletes its children.
    std::vector<std::pair<juce::XmlElement*, juce::XmlElement*>> lent;
    const juce::ScopeGuard takeBack{[&lent]
                                    {
                                        for (const auto& [parent, child] : lent)
                                            parent->removeChildElement (child, false);
                                    }};

    const juce::ScopedLock lock (settings.getLock());
    const auto& values = settings.getAllProperties();
    const auto keep = chooseKept (values.getAllKeys(), dropped);
    for (int i = 0; i < values.size(); ++i)
    {
        if (! keep[(size_t) i])
            continue;
        const auto& value = values.getAllValues()[i];
        auto* element = document.createNewChildElement ("VALUE");
        element->setAttribute ("name", UnicodeText::clean (values.getAllKeys()[i]));
        if (value.length() >= minimumKeptLength)
        {
            if (auto* child = keptElement (value))
            {
                // One element can stand in one place only: a second value of the same text gets a copy.
                const bool lentAlready =
                    std::any_of (lent.begin(), lent.end(), [child] (const auto& each) { return each.second == child; });
                if (lentAlready)
                    element->addChildElement (new juce::XmlElement (*child));
                else
                {
                    element->addChildElement (child);
                    lent.emplace_back (element, child);
                }
                continue;
            }
        }
        else if (auto xml = parseAsElement (value))
        {
            element->addChildElement (xml.release());
            continue;
        }
        element->setAttribute ("val", storedText (value));
    }
    use (document);
}

juce::Result SettingsWriter::save (juce::PropertiesFile& settings, juce::String* note)
{
    const auto file = settings.getFile();
    int dropped = 0;
    juce::String text;
    withDocument (settings, dropped,
                  [&text] (const juce::XmlElement& document)
                  {
                      juce::XmlElement::TextFormat format;
                      format.newLineChars = "\n";
                      // The last defence: whatever the values held, the file holds no reference its reader
                      // refuses.
                      text = UnicodeText::mendCharacterReferences (document.toString (format));
                  });
    const auto result = FileSafety::writeAtomically (file, text);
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
SettingsSaver::SettingsSaver (juce::PropertiesFile& settingsToSave, SettingsWriter& writerToUse, int delayMilliseconds,
                              std::function<void (const juce::String&)> tellFailure)
    : settings (settingsToSave)
    , writer (writerToUse)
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
    const auto result = writer.saveIfNeeded (settings, &note);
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
