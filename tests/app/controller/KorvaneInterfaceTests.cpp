/*
 * Takes the controller through start-up, use and shutdown and checks what it leaves in the user
 * folder and what it passes on to observers and listeners. Several tests destroy the controller
 * before they look, because the last settings and log lines are written on its way out; others
 * look at the disk while it is alive, to tell what is stored from what is only in memory. Work
 * that is put off is driven by hand, through tick() or the fixture's message loop helpers. The
 * crash handler tests need no controller and write to a log in a temporary folder of their own.
 */
#include "app/controller/CrashHandler.h"
#include "app/controller/KorvaneInterface.h"
#include "app/controller/SettingsKeys.h"
#include "engine/core/CadenzorEngine.h"
#include "engine/files/UserFolderChildren.h"
#include "engine/player/CadenzorPlayer.h"
#include "support/HostileFiles.h"
#include "support/app/ControllerFixture.h"
#include "support/ui/ComponentTesting.h"

#include <gtest/gtest.h>

#include <csignal>
#include <limits>
#include <sys/stat.h>
#include <thread>

namespace
{
using korvane::test::ControllerTest;

/** The property of a settings file as it is on disk now. */
juce::String storedSetting (const juce::File& settingsFile, const juce::String& key)
{
    // Parsed afresh on each call, so a test can poll until a delayed save arrives. The answers in
    // angle brackets keep a missing file and a missing key apart from a value stored as empty.
    const auto xml = juce::parseXML (settingsFile);

    if (xml == nullptr)
        return "<no file>";

    // Values that are XML themselves are stored as child elements.
    for (auto* value : xml->getChildIterator())
        if (value->getStringAttribute ("name") == key)
            return value->getFirstChildElement() != nullptr
                       ? value->getFirstChildElement()->toString (
                             juce::XmlElement::TextFormat().singleLine().withoutHeader())
                       : value->getStringAttribute ("val");

    return "<absent>";
}

/** True when every line of expected appears in lines, in that order. */
::testing::AssertionResult containsInOrder (const juce::StringArray& lines, const juce::StringArray& expected)
{
    // Only moves forward, so other lines may lie between the expected ones but none may come
    // before an earlier match.
    int at = 0;

    for (const auto& line : expected)
    {
        while (at < lines.size() && lines[at] != line)
            ++at;

        if (at == lines.size())
            return ::testing::AssertionFailure() << "missing or out of order: \"" << line << "\"\n"
                                                 << lines.joinIntoString ("\n");
        // Steps past the match, so a line expected twice must also be logged twice, as with
        // "Destroying Cadenzor Engine" in the start-up test.
        ++at;
    }

    return ::testing::AssertionSuccess();
}

// Keeps each relayed message with its level at the same index, and whether all of them came on the
// message thread.
struct RecordingObserver : KorvaneInterfaceObserver
{
    void messageLogged (int level, const juce::String& message) override
    {
        levels.add (level);
        messages.add (message);
        // Once a message has come on another thread this stays false, whatever follows.
        onMessageThread = onMessageThread && juce::MessageManager::existsAndIsCurrentThread();
    }

    juce::Array<int> levels;
    juce::StringArray messages;
    bool onMessageThread = true;
};

//==============================================================================
TEST_F (ControllerTest, FirstStartCreatesTheUserFolderSettingsAndLogInOrder)
{
    const auto folder = userHome.getUserFolder();
    {
        auto controller = makeController();
        // The instance is available as soon as the controller is built and is null again once it
        // has been destroyed, which the check after the scope confirms.
        EXPECT_EQ (KorvaneInterface::getInstance(), controller.get());
        EXPECT_EQ (controller->getUserDirectory(), folder);
        EXPECT_EQ (controller->getSettings()->getFile(), folder.getChildFile ("Korvane.settings"));
        EXPECT_TRUE (controller->getSettings()->getFile().existsAsFile());
        EXPECT_EQ (controller->getSettings()->getValue (SettingsKeys::standalonePath),
                   juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName());

        for (auto* child : {"Patches", "MidiMachine", "Cabinets", "Reverbs", "Updates", "Scan"})
            EXPECT_TRUE (folder.getChildFile (child).isDirectory()) << child;

        for (auto* privateChild : {"Updates", "Scan"})
        {
            struct stat info
            {
            };
            ASSERT_EQ (::stat (folder.getChildFile (privateChild).getFullPathName().toRawUTF8(), &info), 0);
            // Only the owner may enter these two folders; the other children are only checked for
            // existence.
            EXPECT_EQ (info.st_mode & 0777, 0700u) << privateChild;
        }

        // With no patch stored yet, the controller falls back on the built-in one and the engine
        // already runs.
        EXPECT_EQ (controller->getCurrentPatchName(), "Test Piano");
        EXPECT_TRUE (controller->getEngine()->isRunning());
    }
    EXPECT_EQ (KorvaneInterface::getInstance(), nullptr);

    const auto log = folder.getChildFile ("Korvane Log Standalone.txt");
    juce::StringArray lines;
    log.readLines (lines);
    // Surrounding whitespace goes, as the lines are compared whole.
    lines.trim();
    ASSERT_FALSE (lines.isEmpty());
    EXPECT_TRUE (lines.contains ("Korvane 2.0.4 - Standalone " + getBitnessWord()));

    // The texts must match the log letter for letter, odd spellings included. Case counts too:
    // "Saving settings" comes at start-up and "Saving Settings" at shutdown, so the two mark
    // different moments.
    EXPECT_TRUE (
        containsInOrder (lines, {"Log file: " + log.getFullPathName(),
                                 "Saving settings (fallback)",
                                 "Creating Cadenzor Engine",
                                 "User Directory: " + folder.getFullPathName(),
                                 "Creating MIDI Machines",
                                 "Settings file: " + folder.getChildFile ("Korvane.settings").getFullPathName(),
                                 "Create Audio System",
                                 "Start Cadenzor Engine",
                                 "Setup Cadenzor Engine",
                                 "Rebuild known plugins",
                                 "Discover availble MIDI Machines",
                                 "Saving Settings (fallback)",
                                 "Destroying Cadenzor Engine",
                                 "Info: Stopping engine...",
                                 "Info: Engine stopped",
                                 "Stopping Host",
                                 "Destroying Cadenzor Engine",
                                 "Info: Shutting down CADENZOR Engine",
                                 "Destroying interface",
                                 "Exit Ended"}));
}

// At start-up the file is saved with the patch and the device emptied while memory keeps the real
// values. If either one brings the program down, the next start finds them empty and does not load
// them again.
TEST_F (ControllerTest, FallbackSaveEmptiesPatchAndDeviceUntilTheDelayedSave)
{
    const auto settingsFile = userHome.getUserFolder().getChildFile ("Korvane.settings");
    {
        // The first run only leaves a patch and a device in the file for the second to find.
        auto controller = makeController();
        ASSERT_TRUE (controller->createPatchFile ("My Patch", false));
        controller->getSettings()->setValue (SettingsKeys::patch, "My Patch");
        controller->getSettings()->setValue (SettingsKeys::audioSystem, "<DEVICESETUP deviceType=\"Offline\"/>");
    }
    ASSERT_EQ (storedSetting (settingsFile, SettingsKeys::patch), "My Patch");

    auto controller = makeController();
    // As a crash right after start-up would leave the file:
    EXPECT_EQ (storedSetting (settingsFile, SettingsKeys::patch), "");
    EXPECT_EQ (storedSetting (settingsFile, SettingsKeys::audioSystem), "");
    EXPECT_EQ (controller->getSettings()->getValue (SettingsKeys::patch), "My Patch");

    // The settings' own delayed save, a second later.
    EXPECT_TRUE (
        runMessageLoopUntil ([&] { return storedSetting (settingsFile, SettingsKeys::patch) == "My Patch"; }, 10000));
    EXPECT_EQ (storedSetting (settingsFile, SettingsKeys::audioSystem), "<DEVICESETUP deviceType=\"Offline\"/>");

    auto state = controller->getAudioSystemState();
    ASSERT_NE (state, nullptr);
    EXPECT_TRUE (state->hasTagName ("DEVICESETUP"));
}

TEST_F (ControllerTest, AudioSystemStateIsStoredAtOnceAndEmptyForNull)
{
    auto controller = makeController();
    juce::XmlElement setup ("DEVICESETUP");
    setup.setAttribute ("audioOutputDeviceRate", 48000);
    EXPECT_TRUE (controller->setAudioSystemState (&setup));
    // Read from disk with no message loop run in between, so the save cannot have been the delayed
    // one.
    EXPECT_EQ (storedSetting (controller->getSettings()->getFile(), SettingsKeys::audioSystem),
               "<DEVICESETUP audioOutputDeviceRate=\"48000\"/>");

    // Null is a valid argument and clears the stored state; it reads back as null, and so does
    // text that is not XML.
    EXPECT_TRUE (controller->setAudioSystemState (nullptr));
    EXPECT_EQ (controller->getAudioSystemState(), nullptr);

    controller->getSettings()->setValue (SettingsKeys::audioSystem, "not xml <");
    EXPECT_EQ (controller->getAudioSystemState(), nullptr);
}

TEST_F (ControllerTest, AllEditionsBuildIsNamedOmbrix)
{
    auto controller = makeController (allEditions);
    EXPECT_EQ (getProductName(), "Ombrix");
    // The settings and log files take their names from the product name, so the two editions do
    // not share them.
    EXPECT_EQ (controller->getSettings()->getFile().getFileName(), "Ombrix.settings");
    EXPECT_TRUE (controller->getLogFile().getFileName() == "Ombrix Log Standalone.txt");
}

// Prepares a log over the limit, runs one controller and compares the start of what is left with a
// tail cut by hand.
TEST_F (ControllerTest, LongLogIsCutToWholeLinesOfItsLast128KB)
{
    const auto log = userHome.getUserFolder().getChildFile ("Korvane Log Standalone.txt");
    log.getParentDirectory().createDirectory();

    juce::String old;
    for (int i = 0; old.length() < 300000; ++i)
        old << "old line " << i << "\n";
    // Plain line feeds keep one byte per character, so lengths in the string match sizes in the
    // file.
    ASSERT_TRUE (log.replaceWithText (old, false, false, "\n"));

    // 131072 is 128 times 1024. Everything up to and including the first break in this tail is
    // dropped, as the cut may fall inside a line.
    const auto tail = old.substring (old.length() - 131072);
    const auto expectedStart = tail.fromFirstOccurrenceOf ("\n", false, false);

    // Starts a controller and destroys it at once: that is enough to have the old log cut and a
    // whole session added to it.
    makeController().reset();

    const auto kept = log.loadFileAsString();
    EXPECT_EQ (kept.substring (0, 40), expectedStart.substring (0, 40));
    EXPECT_TRUE (kept.startsWith (expectedStart.substring (0, 200)));
    // The extra 4096 leaves room for the lines this session adds after the cut.
    EXPECT_LT (kept.length(), 131072 + 4096);
    EXPECT_TRUE (kept.contains ("Exit Ended"));
}

TEST_F (ControllerTest, UserDirectoryChildrenAreCreatedOnRequest)
{
    auto controller = makeController();
    EXPECT_EQ (controller->getUserDirectory(), userHome.getUserFolder());
    ASSERT_TRUE (userHome.getUserFolder().getChildFile ("Patches").deleteRecursively());
    // Asking for a child folder creates it when it is missing, so callers need not check first.
    const auto patches = controller->getUserDirectory (UserFolderChildren::patches);
    EXPECT_EQ (patches, userHome.getUserFolder().getChildFile ("Patches"));
    EXPECT_TRUE (patches.isDirectory());
}

//==============================================================================
TEST_F (ControllerTest, EngineMessagesAreLoggedWithTheirLevelAndRelayed)
{
    auto controller = makeController();
    RecordingObserver observer;
    controller->addObserver (&observer);
    controller->addObserver (&observer); // a second registration changes nothing

    auto& engine = *controller->getEngine();
    engine.sendEngineMessage (1, "low clock");
    // A level outside the known ones is passed on as 0, which is why 7 is expected as 0 below.
    engine.sendEngineMessage (7, "odd level");

    // From another thread the message waits for the next tick and arrives on the message thread.
    std::thread ([&engine] { engine.sendEngineMessage (2, "from the audio thread"); }).join();
    EXPECT_FALSE (observer.messages.contains ("from the audio thread"));
    controller->tick();

    EXPECT_EQ (observer.messages, juce::StringArray ({"low clock", "odd level", "from the audio thread"}));
    EXPECT_EQ (observer.levels, juce::Array<int> ({1, 0, 2}));
    EXPECT_TRUE (observer.onMessageThread);

    // The observer is declared after the controller and so is destroyed before it. The engine
    // still sends messages while it shuts down, and those must not reach an observer that has
    // gone.
    controller->removeObserver (&observer);
    engine.sendEngineMessage (0, "after removal");
    EXPECT_FALSE (observer.messages.contains ("after removal"));

    const auto logText = controller->getLogFile().loadFileAsString();
    // The level becomes a prefix in the log, 1 as "Warning: " and 2 as "Error: ", while observers
    // get the bare text and the number.
    EXPECT_TRUE (logText.contains ("Warning: low clock"));
    EXPECT_TRUE (logText.contains ("Error: from the audio thread"));
}

TEST_F (ControllerTest, ShowMessageKeepsThePendingMessageAndLogsOnlyRealOnes)
{
    auto controller = makeController();
    juce::String title, text;
    EXPECT_FALSE (controller->takePendingMessage (title, text));

    controller->showMessage ("Error", "No device");
    ASSERT_TRUE (controller->takePendingMessage (title, text));
    EXPECT_EQ (title, "Error");
    EXPECT_EQ (text, "No device");
    EXPECT_TRUE (controller->takePendingMessage (title, text)); // stays until replaced

    // An empty message clears the pending one and is not logged. Had it been, the line would read
    // as the one ruled out below.
    controller->showMessage ("", "");
    EXPECT_FALSE (controller->takePendingMessage (title, text));

    juce::StringArray lines;
    controller->getLogFile().readLines (lines);
    EXPECT_TRUE (lines.contains ("Message: Error. No device"));
    EXPECT_FALSE (lines.contains ("Message: . "));
}

TEST_F (ControllerTest, EulaIsAcceptedPerVersion)
{
    auto controller = makeController();
    EXPECT_FALSE (controller->isEulaAccepted());
    controller->setEulaAccepted();
    EXPECT_TRUE (controller->isEulaAccepted());
    // The version itself is stored and not a plain yes, so any version other than the accepted one
    // asks again.
    EXPECT_EQ (controller->getSettings()->getValue (SettingsKeys::eulaAccepted), "2.0.4");

    ProductIdentity::get().version = "2.0.5";
    EXPECT_FALSE (controller->isEulaAccepted());
}

TEST_F (ControllerTest, PlatformEvent4IsCoalescedOntoTheMessageThread)
{
    struct Listener : PlatformObserver
    {
        void platformEvent4 (bool flag) override { flags.add (flag); }
        juce::Array<bool> flags;
    } listener;

    auto controller = makeController();
    controller->addRelayListener (&listener);
    controller->platformEvent4 (false);
    controller->platformEvent4 (true);
    // Nothing arrives during the calls, even though they are made on the message thread.
    EXPECT_TRUE (listener.flags.isEmpty());

    EXPECT_TRUE (runMessageLoopUntil ([&] { return ! listener.flags.isEmpty(); }));
    // Lets anything still queued run, so a second delivery would show. The two calls end in one
    // event with the last flag, true.
    runPendingMessages();
    EXPECT_EQ (listener.flags, juce::Array<bool> ({true}));
    controller->removeRelayListener (&listener);
}

TEST_F (ControllerTest, RelayListenersHeardLastFirstEvenWhenOneRemovesAnother)
{
    // Writes its name down when told and can then run a hook, which lets a test change the
    // listener list in the middle of a broadcast.
    struct Listener : PlatformObserver
    {
        Listener (std::vector<char>& heardBy, char nameToUse)
            : heard (heardBy)
            , name (nameToUse)
        {
        }
        void platformEvent2() override
        {
            heard.push_back (name);
            if (onEvent)
                onEvent();
        }
        std::vector<char>& heard;
        char name;
        std::function<void()> onEvent;
    };

    auto controller = makeController();
    // Declared before the listeners, which hold it by reference, so it outlives them.
    std::vector<char> heard;
    Listener a (heard, 'a'), b (heard, 'b'), c (heard, 'c');
    for (auto* listener : {&a, &b, &c})
        controller->addRelayListener (listener);
    // The first one told takes the last one out: the others are each told once, none twice.
    c.onEvent = [&] { controller->removeRelayListener (&a); };
    controller->platformEvent2();
    // Added as a, b, c and told from the back. By the time c has removed a, only b is left to
    // tell.
    EXPECT_EQ (heard, std::vector<char> ({'c', 'b'}));
    // a has already been taken out by the hook. The others are removed before they go out of
    // scope.
    for (auto* listener : {&b, &c})
        controller->removeRelayListener (listener);
}

// Each stop needs a start of its own. After two stops the first start leaves one outstanding and
// the recogniser stays null; the second brings it back.
TEST_F (ControllerTest, RecognitionStopsNest)
{
    auto controller = makeController();
    auto* player = controller->getPlayer();
    ASSERT_NE (player, nullptr);

    controller->startRecognition();
    EXPECT_NE (player->getRecogniser(), nullptr);
    EXPECT_FALSE (player->isRecognitionStopped());

    controller->stopRecognition(); // the plug-in browser opens ...
    controller->stopRecognition(); // ... and the Updates page above it
    EXPECT_EQ (player->getRecogniser(), nullptr);
    EXPECT_TRUE (player->isRecognitionStopped());

    controller->startRecognition(); // the Updates page closes: still stopped for the browser
    EXPECT_EQ (player->getRecogniser(), nullptr);
    EXPECT_TRUE (player->isRecognitionStopped());

    controller->startRecognition();
    EXPECT_NE (player->getRecogniser(), nullptr);
    EXPECT_FALSE (player->isRecognitionStopped());
}

TEST_F (ControllerTest, MidiOutputNeedsAnAudioSystem)
{
    auto controller = makeController();
    std::map<int, juce::String> names;
    controller->refreshMidiOutputs (names);
    EXPECT_TRUE (names.empty());
    // Even the virtual port is refused with no audio system set, and the setting is left
    // unwritten, as the fallback value in the next check shows.
    EXPECT_FALSE (controller->selectMidiOutputByName ("virtualmidi"));
    EXPECT_EQ (controller->getSettings()->getValue (SettingsKeys::midiOutput, "unchanged"), "unchanged");
    EXPECT_EQ (controller->getAudioSystemValue (true), 0.0f);
}

//==============================================================================
TEST (CrashHandler, WritesTheReportWithoutTheMessageThread)
{
    korvane::test::TemporaryFolder folder;
    const auto log = folder.getFile().getChildFile ("crash.txt");
    // The log is prepared ahead, so that at the moment of a crash only the writing is left to do.
    ASSERT_TRUE (CrashHandler::prepare (log));
    CrashHandler::setAudioDescription ("Offline 44100 Hz 256 samples");

    // Run on a thread that is not the message thread, and joined so that the first report is
    // complete before the second attempt.
    std::thread ([] { CrashHandler::writeReport(); }).join();
    CrashHandler::writeReport(); // a second crash writes nothing more
    CrashHandler::uninstall();

    const auto text = log.loadFileAsString();
    EXPECT_TRUE (text.startsWith ("Crash:\n"));
    // The first and last positions agree only when the heading occurs once.
    EXPECT_EQ (text.indexOf ("Crash:"), text.lastIndexOf ("Crash:"));
    EXPECT_TRUE (text.trimEnd().endsWith ("Offline 44100 Hz 256 samples"));
    // The heading with its break has 7 characters and the audio description 28, which makes 35, so
    // a longer text must have something between them.
    EXPECT_GT (text.length(), 40); // the backtrace lies between
}

/** Recurses until the stack runs out; the volatile buffer keeps the compiler from making it a loop, and
    the end no stack reaches keeps it from calling the recursion endless. */
int overflowTheStack (int depth)
{
    // Each call takes at least 1 KB, so a stack of 8 MB is used up within 8192 calls, far below
    // the depth at which the function would return.
    volatile char frame[1024];
    frame[0] = (char) depth;
    if (depth == std::numeric_limits<int>::max())
        return frame[0];
    // The addition after the call keeps this frame in use until the inner call returns, so it is
    // not a tail call.
    return overflowTheStack (depth + 1) + frame[0];
}

TEST (CrashHandler, ReportsAStackOverflowFromItsOwnStack)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer reports stack overflows itself";
#else
    // Forked where it stands, so the child writes into this test's folder.
    GTEST_FLAG_SET (death_test_style, "fast");
    korvane::test::TemporaryFolder folder;
    const auto log = folder.getFile().getChildFile ("crash.txt");
    // The statement runs in a child process, which is expected to end by SIGKILL. With the normal
    // stack used up, the handler can only run on a separate one. The parent then reads the report
    // from the shared folder.
    EXPECT_EXIT (
        {
            CrashHandler::install (log);
            overflowTheStack (0);
        },
        ::testing::KilledBySignal (SIGKILL), "");
    EXPECT_TRUE (log.loadFileAsString().startsWith ("Crash:\n")) << log.loadFileAsString();
#endif
}

// Opening a named pipe for writing normally waits until someone reads from it, so a careless open
// here would hang the program at start-up.
TEST (CrashHandler, RefusesALogThatIsNoRegularFileWithoutBlocking)
{
    korvane::test::TemporaryFolder folder;
    const auto fifo = folder.getFile().getChildFile ("log.txt");
    ASSERT_TRUE (korvane::test::makeFifo (fifo));
    // Starts as true, so the final false can only come from prepare having run and refused.
    bool prepared = true;
    EXPECT_TRUE (korvane::test::finishesWithoutBlocking (fifo, [&] { prepared = CrashHandler::prepare (fifo); }));
    EXPECT_FALSE (prepared);
    // A directory is no regular file either and is refused in the same way.
    EXPECT_FALSE (CrashHandler::prepare (folder.getFile()));
}
} // namespace
