#pragma once

#include <juce_data_structures/juce_data_structures.h>

/** Writes the settings file in the form JUCE's PropertiesFile reads ("PROPERTIES" with one "VALUE" per
    key), but atomically and through the checked reader.

    PropertiesFile's own save parses every value again with JUCE's unchecked parser (a value holding
    deeply nested XML text overflows the stack), and on a full disk it can leave a cut file while telling
    success. So the controller's settings are opened with doNotSave and saved only through this writer:
    a value that is checked XML is stored as a child element, any other as its "val" attribute, and the
    file is replaced whole or not at all.
    @code
    if (auto result = SettingsWriter::saveIfNeeded (*settings); result.failed())
        log (result.getErrorMessage());
    @endcode
*/
namespace SettingsWriter
{
/** True when a value's XML may stand in the file as a child element: it holds no text, only elements.
    JUCE's PropertiesFile reads such a child back by writing it out on one line, which crashes on an
    element after a text (a null line break); so values with text are stored as their "val" attribute,
    and a file with such a child is refused. */
bool canStoreAsElement (const juce::XmlElement& xml);

/** Tells the writer that value (a settings value read from a checked file's child element) may be saved
    as a child element without being parsed again. */
void noteCheckedElement (const juce::String& value);

/** Writes settings to their file when they changed since the last write, and marks them written; the
    failure, with the file's name, when the file could not be replaced (the old one is kept). note, when
    given, is set to the line to log when values were left out (empty otherwise). */
juce::Result saveIfNeeded (juce::PropertiesFile& settings, juce::String* note = nullptr);

/** Writes the settings to their file now, changed or not, as saveIfNeeded. */
juce::Result save (juce::PropertiesFile& settings, juce::String* note = nullptr);
} // namespace SettingsWriter

//==============================================================================
/** Saves settings through SettingsWriter a while after they change (as PropertiesFile's own timer did
    before its saving was turned off), on request, and when it goes (what is still pending is written);
    a failure is told once, until a save works again. Message thread only; must go before the settings do. */
class SettingsSaver : private juce::ChangeListener, private juce::Timer
{
public:
    SettingsSaver (juce::PropertiesFile& settingsToSave, int delayMilliseconds,
                   std::function<void (const juce::String&)> tellFailure);
    ~SettingsSaver() override;

    /** Saves now when anything changed; false when that failed. */
    bool saveIfNeeded();

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void timerCallback() override;

    juce::PropertiesFile& settings;
    const int delayMs;
    std::function<void (const juce::String&)> tell;
    juce::String lastFailure;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsSaver)
};
