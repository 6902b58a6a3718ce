// What the controller does at start with hostile files in its user folder: settings it cannot read
// safely are kept aside and the program starts on defaults, files that are no regular files never block
// it, leftovers of interrupted saves go, and failed writes are told in the log.
#include "app/controller/KorvaneInterface.h"
#include "app/controller/SettingsKeys.h"
#include "app/controller/UserFileChecks.h"
#include "app/controller/UserFolder.h"
#include "engine/core/CadenzorEngine.h"
#include "engine/files/FileSafety.h"
#include "engine/files/StructuredText.h"
#include "support/CapturedOutput.h"
#include "support/FuzzReplay.h"
#include "support/HostileFiles.h"
#include "support/ScopedFileSizeLimit.h"
#include "support/app/ControllerFixture.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
using korvane::test::ControllerTest;
using korvane::test::hostileFixture;

// A test puts files into the user folder, calls start and then looks at the log, the files and the
// running controller. To try a second start it resets the controller first, so that two never work
// on the same folder at once.
struct StartTest : ControllerTest
{
    // The folder has to be there before the first start, because the tests plant their files in
    // it.
    void SetUp() override { ASSERT_TRUE (folder().createDirectory()); }

    juce::File folder() const { return userHome.getUserFolder(); }
    juce::File settingsFile() const { return folder().getChildFile ("Korvane.settings"); }
    juce::File logFile() const { return folder().getChildFile ("Korvane Log Standalone.txt"); }

    /** A settings file JUCE's unchecked reader overflows its stack on. */
    static juce::String deepSettings()
    {
        // The 100,000 elements are never closed, which is far beyond the 64 levels allowed. The
        // patch value in front names another patch than the default, so a start on "Test Piano"
        // speaks against its having been used.
        return "<PROPERTIES><VALUE name=\"patch\" val=\"Mine\"/>" + juce::String::repeatedString ("<a>", 100000);
    }

    /** Starts with the deep file in place where it cannot be moved (why: the error of the move): the log
        says so, the start is on the defaults, nothing is saved, and the file is as it was. */
    void expectStartLeavesItUnreadAndUnwritten (const juce::String& why)
    {
        const auto log = start();
        EXPECT_TRUE (log.contains (settingsFile().getFullPathName() +
                                   " is refused (it nests deeper than 64 levels) and could not be moved aside (" + why +
                                   "); it is left as it is and not read, and the program starts on the defaults "
                                   "without saving"))
            << log;
        EXPECT_EQ (controller->getCurrentPatchName(), "Test Piano");
        // Gives the settings a change worth saving, so the refusal to save is put to the test.
        controller->getSettings()->setValue (SettingsKeys::patch, "Other");
        EXPECT_FALSE (controller->getUserFolder().saveSettings());
        // The controller goes before the file is compared, so a write made while it shuts down
        // would be noticed as well.
        controller.reset();
        EXPECT_EQ (settingsFile().loadFileAsString(), deepSettings());
    }

    /** Starts a controller, failing the test if the start blocks on fifo; its log afterwards. */
    juce::String start (const juce::File& fifo = {})
    {
        // The controller is stored in the fixture and stays alive after the start for the test to
        // question.
        const auto run = [this] { controller = makeController(); };
        // Opening a FIFO can wait for ever for the other end, so that start runs under a guard
        // which knows the FIFO. An empty File means there is none, and the start then only has a
        // limit of 60 seconds.
        if (fifo != juce::File())
            EXPECT_TRUE (korvane::test::finishesWithoutBlocking (fifo, run));
        else
            korvane::test::finishWithin (std::chrono::seconds (60), "The start", run);
        return logFile().loadFileAsString();
    }

    // Empty until a start; resetting it ends the program's run and lets go of the user folder.
    std::unique_ptr<KorvaneInterface> controller;
};

TEST_F (StartTest, RefusedSettingsAreKeptAsideAndTheProgramStartsOnDefaults)
{
    // Escaped as it stands in an attribute: the file itself nests only two levels, and the 100
    // levels appear once the value is unescaped and read as XML.
    const auto deepText = juce::String::repeatedString ("&lt;a&gt;", 100);
    struct Case
    {
        // The name labels failures and also picks out the FIFO case, so changing the text "a FIFO"
        // means changing the comparison in the loop too.
        const char* name;
        // Puts the file in place and returns whether that worked; the reason must then stand word
        // for word in the log.
        std::function<bool (const juce::File&)> make;
        const char* reason;
    };
    // Two cases write 26 raw bytes, without the literal's closing zero: 12 + 1 + 13 for the stray
    // byte FF, and 12 + 2 + 12 for C0 BC. Those last two bytes would decode to 3C, the code of
    // "<", but UTF-8 forbids the longer form.
    const Case cases[] = {
        {"a DOCTYPE naming /dev/zero",
         [] (const juce::File& f) { return hostileFixture ("dev-zero.settings").copyFileTo (f); },
         "it has a DOCTYPE, which is not read"},
        {"30,000 nested elements",
         [] (const juce::File& f)
         { return f.replaceWithText ("<PROPERTIES>" + juce::String::repeatedString ("<a>", 30000)); },
         "it nests deeper than 64 levels"},
        {"a value of deeply nested XML text",
         [&] (const juce::File& f) {
             // The element is well-formed here, so the refusal must come from the text inside the
             // value and name that value.
             return f.replaceWithText ("<PROPERTIES><VALUE name=\"selectedplugins32\" val=\"" + deepText +
                                       "\"/></PROPERTIES>");
         },
         "the value \"selectedplugins32\" is refused: it nests deeper than 64 levels"},
        {"a value with a DOCTYPE",
         [] (const juce::File& f)
         {
             // Unescaped, the value is a small document with a DOCTYPE and an entity of its own;
             // the settings file around it has none.
             return f.replaceWithText (
                 "<PROPERTIES><VALUE name=\"juceaudiosystem\" val=\"&lt;!DOCTYPE x [&lt;!ENTITY e "
                 "'x'&gt;]&gt;&lt;x&gt;&amp;e;&lt;/x&gt;\"/></PROPERTIES>");
         },
         "the value \"juceaudiosystem\" is refused: it has a DOCTYPE, which is not read"},
        {"bytes that are not UTF-8",
         [] (const juce::File& f) { return f.replaceWithData ("<PROPERTIES>\xff</PROPERTIES>", 26); },
         "it is not valid UTF-8 text"},
        {"text before a value's element (JUCE's reader crashed on it)",
         [] (const juce::File& f)
         { return f.replaceWithText ("<PROPERTIES><VALUE name=\"plugins32\">$ <KNOWNPLUGINS/></VALUE></PROPERTIES>"); },
         "the value \"plugins32\" holds text where XML belongs"},
        {"another root element", [] (const juce::File& f) { return f.replaceWithText ("<patch/>"); },
         "it is not a settings file"},
        {"200,000 levels inside what JUCE reads as one comment (it crashed at every start)",
         [] (const juce::File& f)
         {
             // In each repeat the comment runs from "<!--" to "-->" and swallows the "</a>", so
             // the element stays open and the depth grows by one. A count that ended the comment
             // at "<!-->" would see each element closed and the depth stay level.
             return f.replaceWithText ("<PROPERTIES>" + juce::String::repeatedString ("<a><!--></a>-->", 200000) +
                                       "</PROPERTIES>");
         },
         "it nests deeper than 64 levels"},
        {"a value nested inside what JUCE reads as an instruction",
         [] (const juce::File& f)
         {
             // Unescaped, the value begins with "<?>?>" and goes on with 100 open elements, which
             // must still be counted after the instruction.
             return f.replaceWithText ("<PROPERTIES><VALUE name=\"juceaudiosystem\" val=\"&lt;?&gt;?&gt;" +
                                       juce::String::repeatedString ("&lt;a&gt;", 100) + "\"/></PROPERTIES>");
         },
         "the value \"juceaudiosystem\" is refused: it nests deeper than 64 levels"},
        {"a short value JUCE's parser loops on for ever (an instruction before text in an element)",
         [] (const juce::File& f)
         {
             // Unescaped, the value is "<FILES><?x?>t</FILES>". "<FILES>" fills characters 0 to 6,
             // so the instruction starts at character 7, as the reason says.
             return f.replaceWithText ("<PROPERTIES><VALUE name=\"patch\" val=\"Test Piano\"/><VALUE "
                                       "name=\"midimachinefiles\" val=\"&lt;FILES&gt;&lt;?x?&gt;t&lt;/FILES&gt;\"/>"
                                       "</PROPERTIES>");
         },
         "the value \"midimachinefiles\" is refused: it is not well-formed XML (a processing instruction inside "
         "the document at character 7)"},
        {"values beyond what the parser looks up quickly",
         [] (const juce::File& f)
         {
             // 20,000 values are twice the limit in the message. Each is small and well-formed, so
             // their number is the only ground for refusing the file.
             std::string values;
             for (int i = 0; i < 20000; ++i)
                 values += "<VALUE name=\"k" + std::to_string (i) + "\" val=\"\"/>";
             return f.replaceWithText ("<PROPERTIES>" + juce::String (values) + "</PROPERTIES>");
         },
         "it holds more than 10000 values"},
        {"an overlong '<' in UTF-8",
         [] (const juce::File& f) { return f.replaceWithData ("<PROPERTIES>\xc0\xbc/PROPERTIES>", 26); },
         "it is not valid UTF-8 text"},
        {"a FIFO", [] (const juce::File& f) { return korvane::test::makeFifo (f); }, "it is not a regular file"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The controller of the case before ends first, so that nothing it may still write lands
        // on the file of this case.
        controller.reset();
        settingsFile().deleteFile();
        // A copy left from the case before would push the next one to a numbered name, and the log
        // text expected below would not match.
        folder().getChildFile ("Korvane.settings.damaged").deleteFile();
        ASSERT_TRUE (c.make (settingsFile()));
        // Only this case needs the guard against a start that waits on the file.
        const bool isFifo = juce::String (c.name) == "a FIFO";
        const auto log = start (isFifo ? settingsFile() : juce::File());

        EXPECT_TRUE (log.contains (settingsFile().getFullPathName() + " is refused (" + c.reason +
                                   "); it is kept as Korvane.settings.damaged and the program starts without it"))
            << log;
        EXPECT_TRUE (folder().getChildFile ("Korvane.settings.damaged").exists());
        EXPECT_EQ (controller->getCurrentPatchName(), "Test Piano");
        // The first save writes fresh settings, which the next start reads.
        EXPECT_TRUE (controller->getUserFolder().saveSettings());
        // Goes through the same check that refused the file, and so shows that the program does
        // not turn down its own output.
        EXPECT_TRUE (UserFileChecks::checkSettingsFile (settingsFile()).isEmpty());
    }
}

TEST_F (StartTest, WhatStandsAtTheNameKeptAsideIsNeverReplaced)
{
    // A folder of the user's, and an older copy kept aside, stay as they are; the next free name is taken.
    const auto folderAside = folder().getChildFile ("Korvane.settings.damaged");
    // The folder holds a file of its own, so moving the settings into it or replacing it would
    // both be noticed.
    ASSERT_TRUE (folderAside.createDirectory());
    ASSERT_TRUE (folderAside.getChildFile ("mine.txt").replaceWithText ("keep me"));
    ASSERT_TRUE (folder().getChildFile ("Korvane.settings.damaged-2").replaceWithText ("older"));
    ASSERT_TRUE (settingsFile().replaceWithText ("<patch/>"));

    const auto log = start();
    // The plain name is a folder and "-2" a file, so the count goes on to "-3"; what kind of thing
    // holds a name makes no difference.
    EXPECT_TRUE (log.contains ("is refused (it is not a settings file); it is kept as Korvane.settings.damaged-3"))
        << log;
    EXPECT_EQ (folderAside.getChildFile ("mine.txt").loadFileAsString(), "keep me");
    EXPECT_EQ (folder().getChildFile ("Korvane.settings.damaged-2").loadFileAsString(), "older");
    EXPECT_EQ (folder().getChildFile ("Korvane.settings.damaged-3").loadFileAsString(), "<patch/>");
}

TEST_F (StartTest, WhenEveryNameAsideIsTakenTheOldestCopyMakesRoom)
{
    // The refused file takes the place of the oldest copy kept aside; nothing else goes, and a folder at
    // one of the names (not the program's) is never the one removed.
    ASSERT_TRUE (folder().getChildFile ("Korvane.settings.damaged").createDirectory());
    const auto now = juce::Time::getCurrentTime();
    // Together with the folder above, the numbers 2 to 1000 take up all 1,000 names.
    for (int i = 2; i <= 1000; ++i)
    {
        const auto aside = folder().getChildFile ("Korvane.settings.damaged-" + juce::String (i));
        ASSERT_TRUE (aside.replaceWithText ("copy " + juce::String (i)));
        // Copy i is i hours old, except copy 500 with 2,000 hours. The oldest is thus neither
        // first nor last by number, and choosing by name would pick the wrong one.
        aside.setLastModificationTime (now - juce::RelativeTime::hours (i == 500 ? 2000 : i));
    }
    ASSERT_TRUE (settingsFile().replaceWithText ("<patch/>"));

    const auto log = start();
    EXPECT_TRUE (log.contains ("is refused (it is not a settings file); it is kept as Korvane.settings.damaged-500 in "
                               "place of the oldest copy kept aside, and the program starts without it"))
        << log;
    EXPECT_EQ (folder().getChildFile ("Korvane.settings.damaged-500").loadFileAsString(), "<patch/>");
    // At 1,000 hours this is the next oldest copy, and it must survive: only one makes room.
    EXPECT_EQ (folder().getChildFile ("Korvane.settings.damaged-1000").loadFileAsString(), "copy 1000");
    EXPECT_TRUE (folder().getChildFile ("Korvane.settings.damaged").isDirectory());
    EXPECT_EQ (controller->getCurrentPatchName(), "Test Piano");
}

TEST_F (StartTest, ARefusedFileThatCannotBeMovedIsNeitherReadNorWrittenOver)
{
    // Every name aside is a folder of the user's, so the file cannot be moved (as in a folder the user may
    // not write): JUCE's unchecked reader would overflow its stack on it at every start.
    for (int i = 1; i <= 1000; ++i)
        ASSERT_TRUE (folder()
                         .getChildFile ("Korvane.settings.damaged" + (i > 1 ? "-" + juce::String (i) : ""))
                         .createDirectory());
    ASSERT_TRUE (settingsFile().replaceWithText (deepSettings()));
    // The system's text for a target that is already there; the log passes it on as the reason why
    // the move failed.
    expectStartLeavesItUnreadAndUnwritten ("File exists");
}

TEST_F (StartTest, InAFolderTheUserMayNotWriteARefusedFileIsNeitherReadNorWrittenOver)
{
    // The folder's children and the log are there from an earlier start; then the folder is made read-only
    // and the file one that JUCE's unchecked reader overflows its stack on.
    start();
    // Ends the first run before the deep file is put in place, so its shutdown cannot write over
    // it.
    controller.reset();
    ASSERT_TRUE (settingsFile().replaceWithText (deepSettings()));

    // Lasts to the end of the test, so the start and the attempt to save both run inside the
    // read-only folder.
    korvane::test::ScopedReadOnlyFolder readOnly (folder());
    // A process with root's rights can write into a folder despite its mode, and the test would
    // then prove nothing.
    ASSERT_TRUE (readOnly.holds());
    expectStartLeavesItUnreadAndUnwritten ("Permission denied");
}

TEST_F (StartTest, TheProgramNeverWritesMoreValuesThanItReads)
{
    // A file of exactly as many values as are read, none of them the program's: the start adds its own,
    // and what it saves must still be read at the next start, its own settings among it.
    std::string values;
    // Uses the constant itself rather than a number, so the file stays exactly at the limit if
    // that changes.
    for (int i = 0; i < StructuredText::maxSettingsValues; ++i)
        values += "<VALUE name=\"k" + std::to_string (i) + "\" val=\"v\"/>";
    ASSERT_TRUE (settingsFile().replaceWithText ("<PROPERTIES>" + juce::String (values) + "</PROPERTIES>"));

    start();
    // One more value for a file that was already full.
    controller->getSettings()->setValue (SettingsKeys::windowX, 12);
    EXPECT_TRUE (controller->getUserFolder().saveSettings());
    controller.reset();
    EXPECT_EQ (UserFileChecks::checkSettingsFile (settingsFile()), "");

    const auto log = start();
    EXPECT_FALSE (log.contains ("is refused")) << log;
    // The log has to tell about the number of values, though the file is not refused.
    EXPECT_TRUE (log.contains ("values; ")) << log;
    EXPECT_EQ (controller->getSettings()->getIntValue (SettingsKeys::windowX), 12);
    // Both the program's own setting and the first of the foreign values are still there, so
    // making room did not empty the file.
    EXPECT_EQ (controller->getSettings()->getValue ("k0"), "v");
}

TEST_F (StartTest, SettingsTheProgramWroteAreKept)
{
    {
        // No save is called in this block; once the controller has gone, the file must hold the
        // values all the same.
        controller = makeController();
        controller->getSettings()->setValue ("name", "a<b");
        controller->getSettings()->setValue ("note", "  <not xml");
        // This value is real XML and holds an escaped character and quotes, so it must come back
        // without being unescaped once too often.
        controller->getSettings()->setValue ("list", "<KNOWNPLUGINS><PLUGIN name=\"x &amp; 'y'\"/></KNOWNPLUGINS>");
        controller.reset();
    }
    EXPECT_TRUE (UserFileChecks::checkSettingsFile (settingsFile()).isEmpty());
    // A file that does not exist is no reason for a refusal, as at a first start.
    EXPECT_EQ (UserFileChecks::checkSettingsFile (settingsFile().getSiblingFile ("none.settings")), "");

    // Values that start like XML without being XML are kept as they are.
    const auto log = start();
    EXPECT_FALSE (log.contains ("is refused")) << log;
    EXPECT_EQ (controller->getSettings()->getValue ("name"), "a<b");
    EXPECT_EQ (controller->getSettings()->getValue ("note"), "  <not xml");
    EXPECT_EQ (controller->getSettings()->getValue ("list"),
               "<KNOWNPLUGINS><PLUGIN name=\"x &amp; 'y'\"/></KNOWNPLUGINS>");
}

TEST_F (StartTest, SettingsAnEarlierVersionWroteWithHalvesOfCharactersAreMendedInPlace)
{
    // As JUCE's writer wrote an emoji from a JSON escape, and a chosen file whose name held a lone half.
    ASSERT_TRUE (settingsFile().replaceWithText (
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n"
        "  <VALUE name=\"instruments\" val=\"Guitar &#55356;&#57272;, Bass &#55296;\"/>\n"
        "  <VALUE name=\"midimachinefiles\" val=\"&lt;FILES&gt;&lt;FILE path=&quot;/home/u/&amp;#55296;.wav&quot;/&gt;"
        "&lt;/FILES&gt;\"/>\n"
        "  <VALUE name=\"note\" val=\"&amp;#55296; typed\"/>\n"
        "</PROPERTIES>\n"));
    // The check refuses the file as it stands, so the start can only keep it by mending it before
    // that check decides.
    ASSERT_NE (UserFileChecks::checkSettingsFile (settingsFile()), "");

    const auto log = start();
    EXPECT_TRUE (log.contains (settingsFile().getFullPathName() + " held references to halves of characters")) << log;
    EXPECT_FALSE (log.contains ("is refused")) << log;
    // The mended text was written back to the file itself and not merely corrected in memory.
    EXPECT_EQ (UserFileChecks::checkSettingsFile (settingsFile()), "");
    auto& settings = *controller->getSettings();
    // The references 55356 and 57272 are D83C and DFB8, which join into one character, while 55296
    // is D800 and stands alone, so it becomes U+FFFD.
    EXPECT_EQ (settings.getValue (SettingsKeys::updateInstruments),
               juce::String::fromUTF8 ("Guitar \xf0\x9f\x8e\xb8, Bass \xef\xbf\xbd"));
    // Here the reference lies one level deeper: reading the settings turns "&amp;#55296;" into
    // "&#55296;", which is a reference again in the XML of the file list, and so it is mended.
    EXPECT_TRUE (controller->getEngine()->getChosenControlFiles()->contains (
        juce::File (juce::String::fromUTF8 ("/home/u/\xef\xbf\xbd.wav"))));
    // The same characters as in the file list, but this value is no XML, so they are only text and
    // must not be changed.
    EXPECT_EQ (settings.getValue ("note"), "&#55296; typed") << "a plain text is the user's";
}

TEST_F (StartTest, ALogThatIsNoRegularFileIsMovedAsideWithoutBlocking)
{
    ASSERT_TRUE (korvane::test::makeFifo (logFile()));
    // The FIFO stands where the start opens its log. The text returned comes from the new log made
    // at that name after the move, and it tells of the move itself.
    const auto log = start (logFile());
    EXPECT_TRUE (log.contains (logFile().getFullPathName() + " is refused (it is not a regular file)")) << log;
    EXPECT_TRUE (folder().getChildFile ("Korvane Log Standalone.txt.damaged").exists());
}

TEST_F (StartTest, WhatStandsWhereAnImpulseIsMadeIsMovedAsideAndTold)
{
    const auto cabinets = folder().getChildFile ("Cabinets");
    ASSERT_TRUE (cabinets.createDirectory());
    // The name of an impulse that the start makes, so the program meets the FIFO when it comes to
    // write there.
    const auto fifo = cabinets.getChildFile ("1_842.wav");
    ASSERT_TRUE (korvane::test::makeFifo (fifo));
    // Creating the file also makes its parent folders, so a folder now stands at the name of an
    // impulse.
    ASSERT_TRUE (folder().getChildFile ("Reverbs/100_128390575181.wav/mine.txt").create());

    const auto log = start (fifo);
    EXPECT_TRUE (log.contains (fifo.getFullPathName() +
                               " is refused (it is not a regular file); it is kept as 1_842.wav.damaged"))
        << log;
    EXPECT_TRUE (log.contains ("100_128390575181.wav is refused (it is not a regular file)")) << log;
    // The folder was moved whole, with the user's file still inside.
    EXPECT_TRUE (folder().getChildFile ("Reverbs/100_128390575181.wav.damaged/mine.txt").existsAsFile());
    juce::String why;
    // An ordinary file at this name, or none, would both be fine; only something that is no
    // regular file fails the test.
    EXPECT_NE (FileSafety::checkRegularFile (fifo, why), FileSafety::ReadStatus::notAFile) << "no FIFO stays there";
}

TEST_F (StartTest, LeftoversOfInterruptedSavesAreRemovedAndOthersKept)
{
    const auto patches = folder().getChildFile ("Patches");
    ASSERT_TRUE (patches.createDirectory());
    // Age tells an interrupted save from one still being written, so leftovers are set back by an
    // hour.
    const auto old = juce::Time::getCurrentTime() - juce::RelativeTime::hours (1);
    const auto make = [&] (const juce::File& file, bool isOld)
    {
        EXPECT_TRUE (file.replaceWithText ("x"));
        if (isOld)
        {
            EXPECT_TRUE (file.setLastModificationTime (old));
        }
        return file;
    };
    // Two patterns count as leftovers: a dot, the name of a saved file, hex digits and ".tmp", or
    // the settings' name with "_temp" and hex digits before its extension.
    const juce::File leftovers[] = {make (patches.getChildFile (".Jazz.opatch.1a2b3c4d5e6f7a8b.tmp"), true),
                                    make (folder().getChildFile ("Korvane_temp5f3e2a1b.settings"), true),
                                    make (folder().getChildFile (".Korvane.settings.ab12.tmp"), true)};
    // Each of these misses the pattern in one point: it is too new, has no saved file's name and
    // digits, lacks the leading dot, belongs to another name, or is a finished patch.
    const juce::File kept[] = {make (patches.getChildFile (".Blues.opatch.77aa.tmp"), false), // being written
                               make (patches.getChildFile (".notes.tmp"), true),
                               make (patches.getChildFile ("Jazz.opatch.1a2b.tmp"), true),
                               make (folder().getChildFile ("Other_temp12.settings"), true),
                               make (patches.getChildFile ("Rock.opatch"), true)};

    const auto log = start();
    for (const auto& file : leftovers)
    {
        EXPECT_FALSE (file.exists()) << file.getFileName();
        // Each removal is logged with its full path, so the user can see what went.
        EXPECT_TRUE (log.contains ("Removed the leftover of an interrupted save: " + file.getFullPathName()));
    }
    for (const auto& file : kept)
        EXPECT_TRUE (file.exists()) << file.getFileName();
}

TEST_F (StartTest, WritesThatFailOnAFullDiskAreTold)
{
    juce::String log;
    {
        // The limit holds for each file rather than for the folder, so files under 5,000 bytes are
        // still written and larger ones fail as on a full disk.
        korvane::test::ScopedFileSizeLimit fullDisk (5000);
        ASSERT_TRUE (fullDisk.isActive());
        controller = makeController();
        // More than the disk takes, so the last save fails.
        controller->getSettings()->setValue ("big", juce::String::repeatedString ("x", 6000));
        // Ending the controller makes the last save, which fails on the 6,000 characters; the log
        // is read only after that.
        controller.reset();
        log = logFile().loadFileAsString();
    }
    EXPECT_TRUE (log.contains ("Could not write the MIDI Machine template Microtonal")) << log;
    // The limit is no general failure: one template is reported and this one is not, so the start
    // goes on after a write that fails.
    EXPECT_FALSE (log.contains ("Could not write the MIDI Machine template Harmonizer")) << log;
    EXPECT_TRUE (log.contains ("Could not write the built-in impulse Room 1: ")) << log;
    EXPECT_TRUE (log.contains ("Could not save the settings: Could not write " + settingsFile().getFullPathName()))
        << log;
    EXPECT_TRUE (UserFileChecks::checkSettingsFile (settingsFile()).isEmpty()) << "the file saved before stays whole";
}
TEST_F (StartTest, WhatTheLogCannotTakeGoesToStandardError)
{
    // Standard error is captured before the start, so that messages from the start and the
    // shutdown are both caught.
    korvane::test::CapturedOutput errors (STDERR_FILENO);
    juce::String log;
    {
        // At 800 bytes the log itself runs full, unlike in the test above, and later messages need
        // another way out.
        korvane::test::ScopedFileSizeLimit fullDisk (800);
        ASSERT_TRUE (fullDisk.isActive());
        controller = makeController();
        controller.reset();
        log = logFile().loadFileAsString();
    }
    // Ends the capture after the limit has been lifted and the controller has gone, so the text is
    // complete.
    const auto told = errors.finish();
    // Takes the first message without the program's name in front, up to the line end, so it can
    // be looked up in the log.
    const auto firstLine =
        told.fromFirstOccurrenceOf ("Korvane: ", false, false).upToFirstOccurrenceOf ("\n", false, false);
    ASSERT_TRUE (firstLine.isNotEmpty()) << told;
    // A message goes to one place or the other; one found in both would have been told twice.
    EXPECT_FALSE (log.contains (firstLine)) << "only what the log could not take: " << firstLine;
}

} // namespace
