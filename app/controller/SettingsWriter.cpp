#include "app/controller/SettingsWriter.h"

#include "app/controller/SettingsKeys.h"
#include "engine/files/FileSafety.h"
#include "engine/files/StructuredText.h"

#include <algorithm>
#include <iterator>

namespace
{
bool isOwnKey (const juce::String& key)
{
    return std::any_of (std::begin (SettingsKeys::all), std::end (SettingsKeys::all),
                        [&key] (const char* each) { return key == each; });
}
} // namespace

std::unique_ptr<juce::XmlElement> SettingsWriter::createXml (juce::PropertySet& settings, int* dropped)
{
    auto document = std::make_unique<juce::XmlElement> ("PROPERTIES");
    const juce::ScopedLock lock (settings.getLock());
    const auto& values = settings.getAllProperties();
    const auto& keys = values.getAllKeys();
    // The reader refuses a file of more values than it looks up quickly, so no more are written: the
    // program's own settings first, then the others in their order, up to the limit.
    int own = 0;
    for (const auto& key : keys)
        own += isOwnKey (key) ? 1 : 0;
    const int othersKept = std::max (0, StructuredText::maxSettingsValues - own);
    int others = 0, left = 0;
    for (int i = 0; i < values.size(); ++i)
    {
        if (! isOwnKey (keys[i]) && ++others > othersKept)
        {
            ++left;
            continue;
        }
        auto* element = document->createNewChildElement ("VALUE");
        element->setAttribute ("name", values.getAllKeys()[i]);
        const auto& value = values.getAllValues()[i];
        juce::String refusal;
        if (auto xml = StructuredText::parseXml (value, refusal); xml != nullptr && canStoreAsElement (*xml))
            element->addChildElement (xml.release());
        else
            element->setAttribute ("val", value);
    }
    if (dropped != nullptr)
        *dropped = left;
    return document;
}

bool SettingsWriter::canStoreAsElement (const juce::XmlElement& xml)
{
    if (xml.isTextElement())
        return false;
    for (const auto* child : xml.getChildIterator())
        if (! canStoreAsElement (*child))
            return false;
    return true;
}

juce::Result SettingsWriter::save (juce::PropertiesFile& settings, juce::String* note)
{
    const auto file = settings.getFile();
    int dropped = 0;
    const auto result = FileSafety::writeAtomically (file, createXml (settings, &dropped)->toString());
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
