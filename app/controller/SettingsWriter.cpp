#include "app/controller/SettingsWriter.h"

#include "engine/files/FileSafety.h"
#include "engine/files/StructuredText.h"

std::unique_ptr<juce::XmlElement> SettingsWriter::createXml (juce::PropertySet& settings)
{
    auto document = std::make_unique<juce::XmlElement> ("PROPERTIES");
    const juce::ScopedLock lock (settings.getLock());
    const auto& values = settings.getAllProperties();
    for (int i = 0; i < values.size(); ++i)
    {
        auto* element = document->createNewChildElement ("VALUE");
        element->setAttribute ("name", values.getAllKeys()[i]);
        const auto& value = values.getAllValues()[i];
        juce::String refusal;
        if (auto xml = StructuredText::parseXml (value, refusal); xml != nullptr && canStoreAsElement (*xml))
            element->addChildElement (xml.release());
        else
            element->setAttribute ("val", value);
    }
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

juce::Result SettingsWriter::save (juce::PropertiesFile& settings)
{
    const auto file = settings.getFile();
    const auto result = FileSafety::writeAtomically (file, createXml (settings)->toString());
    if (result.failed())
        return juce::Result::fail ("Could not save the settings: " + result.getErrorMessage());
    settings.setNeedsToBeSaved (false);
    return result;
}

juce::Result SettingsWriter::saveIfNeeded (juce::PropertiesFile& settings)
{
    return settings.needsToBeSaved() ? save (settings) : juce::Result::ok();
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
    const auto result = SettingsWriter::saveIfNeeded (settings);
    if (result.failed() && result.getErrorMessage() != lastFailure && tell)
        tell (result.getErrorMessage());
    lastFailure = result.failed() ? result.getErrorMessage() : juce::String();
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
