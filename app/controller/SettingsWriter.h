#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <array>
#include <functional>
#include <memory>

/** Writes the settings file in the form JUCE's PropertiesFile reads ("PROPERTIES" with one "VALUE" per
    key), but atomically and through the checked reader.

    PropertiesFile's own save parses every value again with JUCE's unchecked parser (a value holding
    deeply nested XML text overflows the stack), and on a full disk it can leave a cut file while telling
    success. So the controller's settings are opened with doNotSave and saved only through this writer:
    a value that is checked XML is stored as a child element, any other as its "val" attribute, and the
    file is replaced whole or not at all. Whatever a value holds, the file it writes is one its checked
    reader accepts: texts are made valid Unicode, and references to halves of surrogate pairs that
    JUCE's writer made in a value's XML are mended (UnicodeText).

    The whole file is one document, made in withDocument. The plug-in lists are megabytes of XML that
    rarely change; so that the start (which saves) does not grow with them, the writer keeps the elements
    of the last few long values it stored, and lends an unchanged one to the document rather than parsing
    it again. The UserFolder owns the one writer of its settings file.
    @code
    SettingsWriter writer;
    if (auto result = writer.saveIfNeeded (*settings); result.failed())
        log (result.getErrorMessage());
    @endcode
    Message thread only.
*/
class SettingsWriter
{
public:
    SettingsWriter() = default;

    /** True when a value's XML may stand in the file as a child element: it holds no text, only elements.
        JUCE's PropertiesFile reads such a child back by writing it out on one line, which crashes on an
        element after a text (a null line break); so values with text are stored as their "val" attribute,
        and a file with such a child is refused. */
    static bool canStoreAsElement (const juce::XmlElement& xml);

    /** Tells the writer that element, a child element the checked reader read from the file, is the
        stored form of value (the text the settings hold for it), so that it is not parsed again. */
    void noteCheckedElement (const juce::String& value, std::unique_ptr<juce::XmlElement> element);

    /** Makes the document of the settings file and hands it to use: a "PROPERTIES" element of at most
        StructuredText::maxSettingsValues values (the program's own first; dropped counts the others left
        out), each as a "VALUE" element. The document lives until use returns. */
    void withDocument (juce::PropertySet& settings, int& dropped,
                       const std::function<void (const juce::XmlElement&)>& use);

    /** Writes settings to their file when they changed since the last write, and marks them written; the
        failure, with the file's name, when the file could not be replaced (the old one is kept). note, when
        given, is set to the line to log when values were left out (empty otherwise). */
    juce::Result saveIfNeeded (juce::PropertiesFile& settings, juce::String* note = nullptr);

    /** Writes the settings to their file now, changed or not, as saveIfNeeded. */
    juce::Result save (juce::PropertiesFile& settings, juce::String* note = nullptr);

    /** Values at least this long have their stored element kept between saves. */
    static constexpr int minimumKeptLength = 64 * 1024;

private:
    /** The kept element of a long value (parsed and kept when it is new); null when it is stored as "val". */
    juce::XmlElement* keptElement (const juce::String& value);

    struct KeptElement
    {
        juce::String value;
        std::unique_ptr<juce::XmlElement> element; ///< null: stored as "val"
    };
    std::array<KeptElement, 4> kept;
    size_t nextKept = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsWriter)
};

//==============================================================================
/** Saves settings through SettingsWriter a while after they change (as PropertiesFile's own timer did
    before its saving was turned off), on request, and when it goes (what is still pending is written);
    a failure is told once, until a save works again. Message thread only; must go before the settings and the writer do. */
class SettingsSaver : private juce::ChangeListener, private juce::Timer
{
public:
    SettingsSaver (juce::PropertiesFile& settingsToSave, SettingsWriter& writerToUse, int delayMilliseconds,
                   std::function<void (const juce::String&)> tellFailure);
    ~SettingsSaver() override;

    /** Saves now when anything changed; false when that failed. */
    bool saveIfNeeded();

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void timerCallback() override;

    juce::PropertiesFile& settings;
    SettingsWriter& writer;
    const int delayMs;
    std::function<void (const juce::String&)> tell;
    juce::String lastFailure;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsSaver)
};
