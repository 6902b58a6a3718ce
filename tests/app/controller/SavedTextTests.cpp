// Whatever text the program is handed (halves of surrogate pairs from JSON escapes, CESU-8 file names,
// controls), every kind of file it saves is accepted by its own checked reader and reads back as valid
// Unicode: a pair as its character, a lone half as U+FFFD.
#include "app/controller/KorvaneInterface.h"
#include "app/controller/PatchFiles.h"
#include "app/controller/PluginListOrder.h"
#include "app/controller/PluginNames.h"
#include "app/controller/SettingsKeys.h"
#include "app/controller/SettingsWriter.h"
#include "app/controller/UserFileChecks.h"
#include "app/controller/UserFolder.h"
#include "engine/core/CadenzorEngine.h"
#include "engine/files/StructuredText.h"
#include "engine/plugins/scripting/ChosenControlFiles.h"
#include "support/app/ControllerFixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace
{
using korvane::test::ControllerTest;

juce::String fromBytes (const std::string& bytes)
{
    // As JUCE's JSON parser and its file names make text: the bytes as they are.
    return juce::String::fromUTF8 (bytes.data(), (int) bytes.size());
}

// Comparing bytes rather than juce::String objects shows exactly which encoding came back, such as
// a pair still held as two three-byte halves. The count leaves out the terminating zero.
std::string bytesOf (const juce::String& text)
{
    return std::string (text.toRawUTF8(), text.getNumBytesAsUTF8());
}

/** A text the program may be handed, and what it must read back. */
struct Text
{
    const char* what;
    juce::String text;
    std::string expected;
};

// Each entry pairs the text handed in with the UTF-8 bytes expected after a save and a read.
// Controls and a typed reference must come back unchanged; only halves of surrogate pairs are
// altered.
std::vector<Text> awkwardTexts()
{
    // The UTF-8 bytes of U+1F3B8, a guitar, and of U+FFFD, the replacement character.
    const std::string guitar = "\xf0\x9f\x8e\xb8", fffd = "\xef\xbf\xbd";
    juce::var json;
    juce::String error;
    // The raw string keeps the backslashes, so the JSON parser and not the compiler meets the
    // escapes. D83C and DFB8 together make 10000 + F000 + 3B8 = 1F3B8 in hexadecimal; D800 has no
    // partner.
    StructuredText::parseJson (R"({"i": "Guitar \ud83c\udfb8, Bass \ud800"})", json, error);
    // In bytes, ED A0 BC is the half D83C and ED BE B8 the half DFB8. The controls are written as
    // split literals because a hex escape takes every hex digit that follows: "\x01b" would be one
    // character, not a control and a letter. In the last text 55296 is D800, but it is typed text
    // and no reference, so it stays.
    return {
        {"JSON escapes of a pair and a lone half", json["i"].toString(), "Guitar " + guitar + ", Bass " + fffd},
        {"an encoded pair", fromBytes ("Guitar \xed\xa0\xbc\xed\xbe\xb8, Bass"), "Guitar " + guitar + ", Bass"},
        {"a lone high half", fromBytes ("x\xed\xa0\x80y"), "x" + fffd + "y"},
        {"a lone low half", fromBytes ("\xed\xbe\xb8"), fffd},
        {"controls",
         fromBytes ("a\x01"
                    "b\tc\nd\re\x7f"
                    "f"),
         "a\x01"
         "b\tc\nd\re\x7f"
         "f"},
        {"a reference written as text", fromBytes ("caf\xc3\xa9 &#55296; \"q\" 'a' & <"),
         "caf\xc3\xa9 &#55296; \"q\" 'a' & <"},
    };
}

/** One kind of saved text: write puts text in, read takes it out of what was saved. */
struct SavedKind
{
    // The order of use is write, then check and read, since both look at the file that write left
    // behind.
    const char* what;
    std::function<void (const juce::String&)> write;
    std::function<juce::String()> read;
    std::function<juce::String()> check; ///< why the saved file is refused, empty when it is read
};

// Each kind of text gets the same three steps here, so one test can run every awkward text through
// every kind. The functions hold a pointer to the fixture or a copy of the patch folder and are
// used while the test runs.
struct SavedTextTest : ControllerTest
{
    juce::File folder() const { return userHome.getUserFolder(); }
    juce::File settingsFile() const { return folder().getChildFile ("Korvane.settings"); }

    /** A settings value: set, saved, and read by the next start's user folder. */
    SavedKind settingsValue (const char* what, std::function<void (juce::PropertiesFile&, const juce::String&)> set,
                             std::function<juce::String (juce::PropertiesFile&)> get)
    {
        // The set and get functions are copied into the lambdas, which are called after
        // settingsValue has returned.
        return {what,
                [this, set] (const juce::String& text)
                {
                    // A UserFolder of its own for each write and each read means that the value
                    // can only travel through the file, never through settings still held in
                    // memory.
                    UserFolder user (folder(), "Korvane");
                    set (*user.getSettings(), text);
                    // A failed ASSERT leaves only this lambda, which must return void for it; the
                    // test then goes on to the check and the read.
                    ASSERT_TRUE (user.saveSettings());
                },
                [this, get]
                {
                    UserFolder user (folder(), "Korvane");
                    return get (*user.getSettings());
                },
                [this] { return UserFileChecks::checkSettingsFile (settingsFile()); }};
    }

    /** A plug-in list of enough entries to be a long value, the first named text. */
    static juce::Array<juce::PluginDescription> pluginList (const juce::String& name)
    {
        juce::Array<juce::PluginDescription> types;
        // Entry 0 takes the awkward name and the others are "Plug-in 1" to "Plug-in 599". The
        // identifiers all differ, so no two entries stand for the same plug-in.
        for (int i = 0; i < 600; ++i)
        {
            juce::PluginDescription description;
            description.name = i == 0 ? name : "Plug-in " + juce::String (i);
            description.pluginFormatName = "LV2";
            description.fileOrIdentifier = "urn:plug-in:" + juce::String (i);
            description.manufacturerName = "Maker";
            types.add (description);
        }
        return types;
    }

    // Failures come back as text in brackets, so a list that cannot be parsed or is empty shows
    // its cause in the failed comparison instead of ending the test on a null pointer.
    static juce::String firstName (const juce::String& storedList)
    {
        juce::String error;
        const auto xml = StructuredText::parseXml (storedList, error);
        if (xml == nullptr)
            return "(not read: " + error + ")";
        const auto types = readStoredPluginList (*xml);
        return types.isEmpty() ? juce::String ("(empty)") : types.getReference (0).name;
    }

    std::vector<SavedKind> kinds()
    {
        // Captured by value below, because the lambdas live on after this function returns.
        const auto patches = folder().getChildFile ("Patches");
        return {
            settingsValue (
                "a text value",
                [] (juce::PropertiesFile& s, const juce::String& t)
                { s.setValue (SettingsKeys::updateInstruments, t); },
                [] (juce::PropertiesFile& s) { return s.getValue (SettingsKeys::updateInstruments); }),
            settingsValue (
                "the files chosen for MIDI Machine controls",
                [] (juce::PropertiesFile& s, const juce::String& t)
                {
                    // The awkward text sits in a path inside XML, which is itself stored as a
                    // settings value, so it is escaped at two levels and must survive both.
                    ChosenControlFiles chosen;
                    chosen.add (juce::File ("/home/user/" + t));
                    s.setValue (SettingsKeys::midiMachineFiles, chosen.toXml().get());
                },
                [] (juce::PropertiesFile& s)
                {
                    juce::String error;
                    ChosenControlFiles chosen;
                    // The temporary that owns the parsed element lives until the end of this
                    // statement, so the raw pointer stays valid during the call.
                    chosen.restoreFromXml (
                        StructuredText::parseXml (s.getValue (SettingsKeys::midiMachineFiles), error).get());
                    // Cuts off the folder put in front when writing, which leaves the text alone
                    // to compare.
                    return chosen.getPaths()[0].fromFirstOccurrenceOf ("/home/user/", false, false);
                }),
            settingsValue (
                "a long plug-in list",
                [] (juce::PropertiesFile& s, const juce::String& t)
                { s.setValue (SettingsKeys::knownPlugins, storeAsKnownPlugins (pluginList (t)).get()); },
                [] (juce::PropertiesFile& s) { return firstName (s.getValue (SettingsKeys::knownPlugins)); }),
            settingsValue (
                "a plug-in's own name, as a scan reads it",
                [] (juce::PropertiesFile& s, const juce::String& t)
                {
                    // One entry makes a short value, unlike the list of 600 above, and its texts
                    // are repaired before they are stored rather than left to the save.
                    auto types = pluginList (t);
                    types.resize (1);
                    repairPluginTexts (types.getReference (0));
                    s.setValue (SettingsKeys::selectedPlugins, storeAsKnownPlugins (types).get());
                },
                [] (juce::PropertiesFile& s) { return firstName (s.getValue (SettingsKeys::selectedPlugins)); }),
            {"a patch value",
             [patches] (const juce::String& t)
             {
                 // The text goes into a property of a child tree, as a patch holds its values; the
                 // null arguments mean that no undo manager records the change.
                 juce::ValueTree tree ("patch");
                 tree.getOrCreateChildWithName ("visualisation", nullptr).setProperty ("value", t, nullptr);
                 ASSERT_TRUE (PatchFiles ([patches] { return patches; }).write ("Saved", tree).wasOk());
             },
             [patches]
             {
                 // A new PatchFiles reads the patch by name, and a patch that cannot be read gives
                 // a marker text rather than a null pointer.
                 const auto xml = PatchFiles ([patches] { return patches; }).read ("Saved");
                 return xml != nullptr ? juce::ValueTree::fromXml (*xml)
                                             .getChildWithName ("visualisation")
                                             .getProperty ("value")
                                             .toString()
                                       : juce::String ("(not read)");
             },
             [patches]
             {
                 // Only the reason matters here, so the element that readXml returns is dropped.
                 // The patch written as "Saved" is the file Saved.opatch.
                 juce::String error;
                 StructuredText::readXml (patches, patches.getChildFile ("Saved.opatch"), StructuredText::Kind::patch,
                                          error);
                 return error;
             }},
        };
    }
};

TEST_F (SavedTextTest, EveryKindOfSavedTextIsReadBackAsValidUnicode)
{
    // The patch kind writes into this folder, so it has to be there before the loop.
    ASSERT_TRUE (folder().getChildFile ("Patches").createDirectory());
    // The settings kinds share one file, so a later check also covers the values that earlier
    // kinds left in it.
    for (auto& kind : kinds())
        for (const auto& text : awkwardTexts())
        {
            // Names the kind and the text in each failure, which the shared lines below could not
            // tell apart.
            SCOPED_TRACE (juce::String (kind.what) + " holding " + text.what);
            kind.write (text.text);
            EXPECT_EQ (kind.check(), "");
            EXPECT_EQ (bytesOf (kind.read()), text.expected);
        }
}

TEST_F (SavedTextTest, LongListsKeptBetweenSavesAreWrittenWholeEveryTime)
{
    // Two values of one long text, as the known and the shown list are after a first scan: the writer
    // keeps one element for both, read from the file at the start or parsed at the first save.
    const auto list = storeAsKnownPlugins (pluginList ("First"))
                          ->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
    // Holds the test to its purpose: a shorter list would not reach the length at which the writer
    // keeps an element, and the loops would pass without trying that.
    ASSERT_GE (list.length(), SettingsWriter::minimumKeptLength);
    // The first round sets both lists; the second sets neither and must find them in the file, so
    // both ways in which the writer gets its element are tried.
    for (int start = 0; start < 2; ++start)
    {
        UserFolder user (folder(), "Korvane");
        auto& settings = *user.getSettings();
        if (start == 0)
        {
            settings.setValue (SettingsKeys::knownPlugins, list);
            settings.setValue (SettingsKeys::selectedPlugins, list);
        }
        for (int save = 0; save < 3; ++save)
        {
            // The number differs at each save, 0, 1, 2 and then 10, 11, 12, so a file left from
            // the save before would be noticed.
            settings.setValue (SettingsKeys::windowX, start * 10 + save);
            ASSERT_TRUE (user.saveSettings());
            EXPECT_EQ (UserFileChecks::checkSettingsFile (settingsFile()), "");
            // Reads the file through JUCE's own PropertiesFile, apart from the user folder that is
            // still open. With doNotSave this second reader cannot write over the file under test.
            juce::PropertiesFile::Options options;
            options.storageFormat = juce::PropertiesFile::storeAsXML;
            options.doNotSave = true;
            juce::PropertiesFile read (settingsFile(), options);
            EXPECT_EQ (read.getValue (SettingsKeys::knownPlugins), list) << start << " " << save;
            EXPECT_EQ (read.getValue (SettingsKeys::selectedPlugins), list) << start << " " << save;
            EXPECT_EQ (read.getIntValue (SettingsKeys::windowX), start * 10 + save);
        }
        // The values the settings hold are untouched by what the writer lent and took back.
        EXPECT_EQ (settings.getValue (SettingsKeys::knownPlugins), list);
    }
}

TEST_F (SavedTextTest, AnEmojiFromTheUpdateServerKeepsTheSettingsAtTheNextStart)
{
    // JUCE's JSON parser hands each half of "\ud83c\udfb8" on as a character; so can a file name.
    const auto instruments = fromBytes ("Guitar \xed\xa0\xbc\xed\xbe\xb8, Bass \xed\xa0\x80");
    {
        // The inner scope ends this controller before the next one starts, so the second has only
        // the files to go by.
        auto controller = makeController();
        controller->setUpdateInstruments (instruments);
        // The patch has to exist before it can be loaded, and its name must be the current one
        // again after the restart.
        ASSERT_TRUE (controller->createPatchFile ("Mine", false));
        ASSERT_TRUE (controller->loadPatch ("Mine"));
        controller->getEngine()->getChosenControlFiles()->add (juce::File (fromBytes ("/home/u/\xed\xa0\x80.wav")));
    }
    EXPECT_EQ (UserFileChecks::checkSettingsFile (settingsFile()), "");

    auto controller = makeController();
    const auto log = controller->getLogFile().loadFileAsString();
    // Refused settings would be moved aside and replaced by defaults, so the log is looked at
    // before the values.
    EXPECT_FALSE (log.contains ("is refused")) << log;
    EXPECT_EQ (bytesOf (controller->getSettings()->getValue (SettingsKeys::updateInstruments)),
               "Guitar \xf0\x9f\x8e\xb8, Bass \xef\xbf\xbd");
    EXPECT_EQ (controller->getCurrentPatchName(), "Mine");
    // The path added above held the lone half D800; after the restart it is found under U+FFFD in
    // its place.
    EXPECT_TRUE (controller->getEngine()->getChosenControlFiles()->contains (
        juce::File (fromBytes ("/home/u/\xef\xbf\xbd.wav"))));
}
} // namespace
