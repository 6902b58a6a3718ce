/*
 * Runs the plug-in scan protocol from both ends against a user home that belongs to the test. The
 * child's end is called in-process with stdout captured: a command line goes in, a status digit
 * comes out last, and found types land in a result file under the Scan folder. The parent's end,
 * scanOnePluginFile, starts either the real program or a small fake child that misbehaves in one
 * chosen way, then judges exit, status and result file. The later tests take the parent's steps
 * singly: the version handshake, name decoding, reading a result file and preparing the folder. A
 * result file has to be created by the parent before a child may write to it, which is why
 * makeResultFile comes first in the child tests.
 */
#include "app/controller/ProductIdentity.h"
#include "pages/plugins/scan/PluginScanProtocol.h"
#include "support/CapturedOutput.h"
#include "support/app/ControllerFixture.h"
#include "support/app/PluginListHelpers.h"
#include "support/engine/RealPlugins.h"
#include "support/pages/StringArrayPrinting.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
using namespace PluginScanProtocol;
using korvane::test::CapturedStdout;
using korvane::test::ScopedUserHome;

// Builds the whole message so that tests compare complete strings. It needs the file name, so the
// case tables write "<crash>" and the test body swaps in this text.
const juce::String crashText (const juce::String& name)
{
    return "The plugin \"" + name + "\" crashed or was unresponsive. Make sure it is properly installed.";
}

juce::File program()
{
    // The program is its own scanner: the same executable is started again with a child command
    // line.
    return juce::File (KORVANE_EXECUTABLE);
}

juce::File fakeChild (const juce::String& mode)
{
    return juce::File (KORVANE_FAKE_SCAN_CHILD_DIR).getChildFile ("fake_scan_child_" + mode);
}

using korvane::test::namesOf;

/** Cancels once a time has passed. */
struct CancelAfter : ScanControl
{
    // The deadline is fixed here as an absolute time, so the clock runs from construction and not
    // from the first poll. Create the object right before the scan it should cancel.
    explicit CancelAfter (double ms)
        : deadline (juce::Time::getMillisecondCounterHiRes() + ms)
    {
    }
    bool shouldCancel() override { return juce::Time::getMillisecondCounterHiRes() >= deadline; }
    double deadline;
};

class PluginScanTest : public ::testing::Test
{
protected:
    // The home member is constructed before this body runs, so the identity is set with the test's
    // home already in place. Tests compare version lines against KORVANE_VERSION, the same value
    // passed here.
    PluginScanTest() { setProductIdentity (guitarEdition, KORVANE_VERSION, false, "Standalone", ""); }

    juce::File getScanFolder() const { return home.getUserFolder().getChildFile ("Scan"); }

    /** A folder that the VST3 format claims (and no other), for the stand-in children. */
    juce::File makeBundle (const juce::String& name = "Fake.vst3") const
    {
        // An empty folder is enough, because the fake children never need a loadable plug-in; with
        // the real program the same empty bundle serves as a broken one.
        const auto bundle = home.getHome().getChildFile (name);
        bundle.createDirectory();
        return bundle;
    }

    /** A result file made as the scanner makes it. */
    juce::File makeResultFile()
    {
        // The folder has to be prepared before a file can be created in it. EXPECT is used because
        // gtest's fatal assertions return without a value and so do not compile in a function that
        // returns one.
        juce::String error;
        const auto folder = prepareScanFolder (error);
        EXPECT_TRUE (error.isEmpty()) << error;
        return createResultFile (folder, error);
    }

    // gtest builds a new fixture object for each test, so tests do not share this object or the
    // paths taken from it.
    ScopedUserHome home;
};

//==============================================================================
struct ChildCase
{
    const char* name;
    juce::StringArray args;
    // False means the arguments are no child command, and then nothing may be printed. True covers
    // failure too: a recognised command that cannot do its work is handled and answers "1".
    bool handled;
    // The exact stdout expected, where "<v>" is replaced by KORVANE_VERSION before the comparison.
    const char* output;
};

// gtest finds this overload by argument-dependent lookup and prints the case name in failure
// messages; without it the struct would appear as raw bytes.
void PrintTo (const ChildCase& c, std::ostream* os)
{
    *os << c.name;
}

struct ChildCommands : PluginScanTest, ::testing::WithParamInterface<ChildCase>
{
};

TEST_P (ChildCommands, AnswerOnlyTheirOwnCommandLines)
{
    const auto& c = GetParam();
    // Capturing has to begin before the command runs, and the text is collected after it returns.
    CapturedStdout captured;
    const bool handled = handleChildCommandLine (c.args);
    EXPECT_EQ (handled, c.handled);
    EXPECT_EQ (captured.finish(), juce::String (c.output).replace ("<v>", KORVANE_VERSION));
}

// The rows pin two rules. "version" is matched in upper, lower or mixed case, while "openplugin"
// and "checkstate" are matched exactly. The argument count must also fit: openplugin with three or
// five words in all is refused as not ours, and with four it is taken. The names become gtest test
// names, so they must be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P (
    PluginScan, ChildCommands,
    ::testing::Values (ChildCase{"version", {"version"}, true, "VERSION Korvane <v> 32\n"},
                       ChildCase{"VERSION", {"VERSION"}, true, "VERSION Korvane <v> 32\n"},
                       ChildCase{"Version", {"Version"}, true, "VERSION Korvane <v> 32\n"},
                       ChildCase{"VersionWithMore", {"version", "x"}, false, ""},
                       ChildCase{"OpenPluginThree", {"openplugin", "VST3", "/a.vst3"}, false, ""},
                       ChildCase{"OpenPluginFive", {"openplugin", "VST3", "/a.vst3", "/r", "x"}, false, ""},
                       ChildCase{"OpenPluginCase", {"OpenPlugin", "VST3", "/a.vst3", "/r"}, false, ""},
                       ChildCase{"UnknownFormat", {"openplugin", "Cabinet", "/usr/lib/ladspa/amp.so", "/r"}, true, "1"},
                       ChildCase{"NoSuchPlugin", {"openplugin", "LADSPA", "/no/such.so", "/r"}, true, "1"},
                       ChildCase{"CheckStateOutsideTheScanFolder", {"checkstate", "/tmp/request"}, true, "1"},
                       ChildCase{"CheckStateAlone", {"checkstate"}, false, ""},
                       ChildCase{"CheckStateCase", {"CheckState", "/r"}, false, ""}, ChildCase{"Empty", {}, false, ""}),
    [] (const auto& info) { return std::string (info.param.name); });

TEST_F (PluginScanTest, ChildRestoresAStateOnlyFromARequestItCanRead)
{
    juce::AudioPluginFormatManager formats;
    formats.addDefaultFormats();
    juce::String error;
    const auto amp = korvane::test::findRealPlugin (formats, "LADSPA", "/usr/lib/ladspa/amp.so", {}, error);
    ASSERT_NE (amp, nullptr) << error;
    // Copies a real description and changes just the path, so that the second request fails
    // because of the absent file and not because of some other field.
    auto missing = *amp;
    missing.fileOrIdentifier = "/no/such.so";

    struct Request
    {
        const char* name;
        // Returns whether the request was written, so a failed write stops the test instead of
        // passing as a refusal.
        std::function<bool (const juce::File&)> write;
        // The last character the child prints: "3" when the state was restored, "1" when it was
        // not.
        const char* answer;
    };
    const Request requests[] = {
        {"a state the plug-in takes", [&] (const juce::File& f) { return writeStateRequest (f, *amp, "4.AAAAAA"); },
         "3"},
        {"a plug-in that is not there",
         [&] (const juce::File& f) { return writeStateRequest (f, missing, "4.AAAAAA"); }, "1"},
        {"no plug-in", [] (const juce::File& f) { return f.replaceWithText ("<STATECHECK><STATE/></STATECHECK>"); },
         "1"},
        {"not a request", [] (const juce::File& f) { return f.replaceWithText ("garbage"); }, "1"},
    };
    for (const auto& request : requests)
    {
        SCOPED_TRACE (request.name);
        // The request travels in a file made the same way as a result file, inside the scan
        // folder, because checkstate takes its path from there. A new one per case keeps an
        // earlier request from being read again.
        const auto file = makeResultFile();
        ASSERT_TRUE (request.write (file));
        CapturedStdout captured;
        EXPECT_TRUE (handleCheckStateCommand ({"checkstate", file.getFullPathName()}));
        // The final character is what counts, so output printed while the plug-in loads does not
        // disturb the check.
        EXPECT_TRUE (captured.finish().endsWith (request.answer));
    }
}

TEST_F (PluginScanTest, ChildWritesTheTypesIntoItsScanFolderOnly)
{
    const auto result = makeResultFile();
    {
        CapturedStdout captured;
        EXPECT_TRUE (
            handleOpenPluginCommand ({"openplugin", "LADSPA", "/usr/lib/ladspa/amp.so", result.getFullPathName()}));
        EXPECT_TRUE (captured.finish().endsWith ("2"));
    }
    juce::KnownPluginList list;
    EXPECT_EQ (readResultFile (getScanFolder(), result, ::getuid(), list), "");
    // amp.so holds two types, a mono and a stereo amplifier, and both have to survive the trip
    // through the file.
    EXPECT_EQ (list.getNumTypes(), 2);

    // "VST" asks VST, which this system lacks, and then VST3.
    const auto vstResult = makeResultFile();
    {
        CapturedStdout captured;
        EXPECT_TRUE (
            handleOpenPluginCommand ({"openplugin", "VST", korvane::test::fixtureVst3(), vstResult.getFullPathName()}));
        EXPECT_TRUE (captured.finish().endsWith ("2"));
    }
    EXPECT_EQ (readResultFile (getScanFolder(), vstResult, ::getuid(), list), "");
    // The list still held the two amplifiers from the first read. Finding GainFixture alone shows
    // that reading a result replaces the list's contents instead of adding to them.
    EXPECT_EQ (namesOf (list), juce::StringArray ("GainFixture"));

    // A format it does not know, or a result file outside the scan folder or not made by the parent:
    // '1', and nothing is written.
    const auto outside = home.getHome().getChildFile ("result.korvane");
    // This file exists and is empty, so its location is what gets it refused. The unmade one is
    // the reverse: right folder, but never created, so the child has to refuse it and not create
    // it.
    ASSERT_TRUE (outside.replaceWithText (""));
    const auto unmade = getScanFolder().getChildFile ("unmade.korvane");
    const juce::StringArray refused[] = {{"openplugin", "Cabinet", "/usr/lib/ladspa/amp.so", result.getFullPathName()},
                                         {"openplugin", "LADSPA", "/usr/lib/ladspa/amp.so", outside.getFullPathName()},
                                         {"openplugin", "LADSPA", "/usr/lib/ladspa/amp.so", unmade.getFullPathName()},
                                         {"openplugin", "LADSPA", "/usr/lib/ladspa/amp.so", "relative.korvane"}};
    // The first scan filled this file. It is emptied so that a size of zero after the loop proves
    // the refused commands wrote nothing to it.
    ASSERT_TRUE (result.replaceWithText (""));
    for (const auto& args : refused)
    {
        CapturedStdout captured;
        EXPECT_TRUE (handleOpenPluginCommand (args));
        // Compared in full, unlike the successful runs above: a refusal prints the single digit
        // and nothing before it.
        EXPECT_EQ (captured.finish(), "1") << args.joinIntoString (" ");
    }
    EXPECT_EQ (result.getSize(), 0);
    EXPECT_EQ (outside.getSize(), 0);
    EXPECT_FALSE (unmade.exists());
}

//==============================================================================
TEST_F (PluginScanTest, HandshakeWantsThisBuildsLineAmongAnyOthers)
{
    const juce::String own = "VERSION Korvane " KORVANE_VERSION " 32";
    EXPECT_TRUE (isVersionAnswer (own));
    EXPECT_TRUE (isVersionAnswer (own + "\n"));
    // The answer may stand between other lines and end in CR LF, since libraries loaded by the
    // child can print to the same stream.
    EXPECT_TRUE (isVersionAnswer ("Cannot connect to server socket\n" + own + "\r\nbye\n"));

    // Each near miss rules out a looser match. "320" and a version with an extra "1" would pass a
    // prefix test, "xVERSION" would pass a substring test, and the lower-case line would pass one
    // that ignores case. The empty string is a child that said nothing.
    for (const juce::String& other :
         {juce::String ("VERSION Dulmere " KORVANE_VERSION " 32"), juce::String ("VERSION Korvane 9.9.9 32"),
          juce::String ("VERSION Korvane " KORVANE_VERSION " 64"),
          juce::String ("VERSION Korvane " KORVANE_VERSION " 320"),
          juce::String ("VERSION Korvane " KORVANE_VERSION "1 32"),
          juce::String ("version korvane " KORVANE_VERSION " 32"),
          juce::String ("xVERSION Korvane " KORVANE_VERSION " 32"), juce::String()})
        EXPECT_FALSE (isVersionAnswer (other)) << other;

    EXPECT_TRUE (checkScannerExecutable (program()));
    EXPECT_TRUE (checkScannerExecutable (fakeChild ("found")));
    EXPECT_FALSE (checkScannerExecutable (fakeChild ("wrongversion")));
    EXPECT_FALSE (checkScannerExecutable (home.getHome().getChildFile ("missing")));
    const auto notProgram = home.getHome().getChildFile ("notes.txt");
    // The text file holds exactly the right line but cannot be run, so it passes only if the check
    // reads the file instead of running it.
    ASSERT_TRUE (notProgram.replaceWithText ("VERSION Korvane " KORVANE_VERSION " 32\n"));
    EXPECT_FALSE (checkScannerExecutable (notProgram));
}

//==============================================================================
struct FakeChildCase
{
    // Selects the executable fake_scan_child_<mode> and doubles as the gtest name of the case.
    const char* mode;
    const char* error; ///< "<crash>" for the crash text
    // How many types the target list must hold afterwards; each failing case expects 0, so a
    // failed scan leaves no partial entries.
    int types;
};

void PrintTo (const FakeChildCase& c, std::ostream* os)
{
    *os << c.mode;
}

struct FakeChildren : PluginScanTest, ::testing::WithParamInterface<FakeChildCase>
{
};

TEST_P (FakeChildren, OnlyAStatusByteThatComesLastAndAResultOfOursCount)
{
    const auto& c = GetParam();
    const auto bundle = makeBundle();
    juce::KnownPluginList target;

    const auto started = juce::Time::getMillisecondCounterHiRes();
    // No cancel control is given, so a hanging child can end the wait only through the 1500 ms
    // limit. The 10 second bound below is far above that to leave room for a slow machine.
    const auto error = scanOnePluginFile (fakeChild (c.mode), nullptr, bundle.getFullPathName(), target, 1500);
    const auto elapsed = juce::Time::getMillisecondCounterHiRes() - started;

    const juce::String expected = c.error;
    // For "trailing", c.error is "<crash>", so the expected text becomes crashText ("Fake.vst3")
    // and the list must stay empty: a status followed by more output is treated like no status at
    // all.
    EXPECT_EQ (error, expected == "<crash>" ? crashText ("Fake.vst3") : expected);
    EXPECT_EQ (target.getNumTypes(), c.types);
    if (c.types > 0)
    {
        EXPECT_EQ (target.getTypes()[0].name, "Fake Echo");
        // The type has to carry the path that was asked for, which shows the argument reached the
        // child unchanged.
        EXPECT_EQ (target.getTypes()[0].fileOrIdentifier, bundle.getFullPathName());
    }
    EXPECT_LT (elapsed, 10000.0) << "a hanging child is given up after its time limit";
    EXPECT_EQ (getScanFolder().findChildFiles (juce::File::findFiles, false, "*.korvane").size(), 0)
        << "no result file is left behind";
}

// "hang" and "crash" share one message, as the user is not told which happened. "none" ends
// properly but finds nothing, which is a load failure and not a crash. "wrongversion" is turned
// away at the handshake, so its error names the executable and not the plug-in.
INSTANTIATE_TEST_SUITE_P (
    PluginScan, FakeChildren,
    ::testing::Values (
        FakeChildCase{"found", "", 1}, FakeChildCase{"noisy", "", 1},
        FakeChildCase{"none", "Failed to load plugin Fake.vst3", 0}, FakeChildCase{"crash", "<crash>", 0},
        FakeChildCase{"hang", "<crash>", 0}, FakeChildCase{"grandchild", "Failed to load plugin Fake.vst3", 0},
        FakeChildCase{"setsid", "Failed to load plugin Fake.vst3", 0}, FakeChildCase{"trailing", "<crash>", 0},
        FakeChildCase{"symlink", "The scan result for Fake.vst3 was refused: the result file is a link", 0},
        FakeChildCase{"wrongversion", "Invalid Executable", 0}),
    [] (const auto& info) { return std::string (info.param.mode); });

TEST_F (PluginScanTest, PlantedResultIsRemovedNotWhatItPointsAt)
{
    const auto bundle = makeBundle();
    juce::KnownPluginList target;
    // The returned error is not looked at here because the "symlink" case above compares it. This
    // test is about what remains on disk afterwards.
    scanOnePluginFile (fakeChild ("symlink"), nullptr, bundle.getFullPathName(), target, 1500);
    // The fake child's link points at this file. It must still be there with its content, while
    // the link itself, which ends in .korvane, is covered by the leftover check above.
    const auto planted = getScanFolder().findChildFiles (juce::File::findFiles, false, "*.planted");
    ASSERT_EQ (planted.size(), 1);
    EXPECT_GT (planted[0].getSize(), 0);
}

/** The pid a stand-in child's escaped grandchild wrote beside the result file, or 0. */
pid_t escapedGrandchildOf (const juce::File& scanFolder)
{
    const auto files = scanFolder.findChildFiles (juce::File::findFiles, false, "*.pid");
    // Zero covers no file, several files and a file that is still empty, since getIntValue gives 0
    // for empty text. Callers therefore treat 0 as "not known yet" and have to clear old pid files
    // first.
    return files.size() == 1 ? (pid_t) files[0].loadFileAsString().getIntValue() : 0;
}

// Signal 0 delivers nothing and just tests whether the process exists. The errno check matters
// because kill also fails with EPERM for a process that is alive but belongs to someone else.
bool isGone (pid_t pid)
{
    // A zombie still answers signal 0: gone means killed and reaped.
    return ::kill (pid, 0) != 0 && errno == ESRCH;
}

/** Cancels once the stand-in child's grandchild has left the session (its pid file is written), so the
    cancel meets the grandchild however slowly the child starts (under a sanitizer, on a busy machine);
    gives up after a bound. */
struct CancelOnceEscaped : ScanControl
{
    CancelOnceEscaped (juce::File folder, double boundMs)
        : scanFolder (std::move (folder))
        , deadline (juce::Time::getMillisecondCounterHiRes() + boundMs)
    {
    }
    bool shouldCancel() override
    {
        // The folder is listed again on each poll, because the pid file appears while the scan is
        // running.
        return escapedGrandchildOf (scanFolder) > 0 || juce::Time::getMillisecondCounterHiRes() >= deadline;
    }
    juce::File scanFolder;
    double deadline;
};

TEST_F (PluginScanTest, AGrandchildThatLeftTheSessionEndsWithTheRequestOrItsCancel)
{
    const auto bundle = makeBundle();
    for (const bool cancelled : {false, true})
    {
        SCOPED_TRACE (cancelled ? "cancelled" : "ended");
        // A pid file left from the first round would cancel the second one at once, or make two
        // files and so read as 0.
        for (const auto& file : getScanFolder().findChildFiles (juce::File::findFiles, false, "*.pid"))
            file.deleteFile();
        juce::KnownPluginList target;
        CancelOnceEscaped cancelOnceEscaped (getScanFolder(), 15000.0);
        // The times are ordered on purpose: 15 s for the cancel's bound, 20 s for the scan's own
        // limit, 60 s for this one. In the "ended" round the control therefore never fires first,
        // and in the "cancelled" round the cancel comes before the time limit.
        CancelAfter neverInTime (60000.0);
        // The cast gives both branches a common type. The two controls are unrelated classes, so
        // the conditional would not compile without it.
        ScanControl& control = cancelled ? static_cast<ScanControl&> (cancelOnceEscaped) : neverInTime;
        const auto error = scanOnePluginFile (fakeChild (cancelled ? "setsidhang" : "setsid"), &control,
                                              bundle.getFullPathName(), target, 20000);
        // A cancelled scan reports no error, since the user asked for it.
        EXPECT_EQ (error, cancelled ? "" : "Failed to load plugin Fake.vst3");
        const auto grandchild = escapedGrandchildOf (getScanFolder());
        // Stops here when no pid was found, because kill with pid 0 addresses the caller's own
        // process group and isGone would answer about the wrong process.
        ASSERT_GT (grandchild, 0);
        EXPECT_TRUE (isGone (grandchild)) << "pid " << grandchild;
    }
}

TEST_F (PluginScanTest, FileNoFormatClaimsIsUnsupported)
{
    const auto notes = home.getHome().getChildFile ("notes.txt");
    ASSERT_TRUE (notes.replaceWithText ("not a plug-in"));
    juce::KnownPluginList target;
    // The "found" child would report a plug-in if it were asked, so the empty list shows that the
    // file was turned down without taking a result from a child.
    EXPECT_EQ (scanOnePluginFile (fakeChild ("found"), nullptr, notes.getFullPathName(), target),
               "Unsupported plugin format for notes.txt");
    EXPECT_EQ (target.getNumTypes(), 0);
}

TEST_F (PluginScanTest, CancelEndsAHangingScanQuietly)
{
    const auto bundle = makeBundle();
    juce::KnownPluginList target;
    CancelAfter control (300);
    const auto started = juce::Time::getMillisecondCounterHiRes();
    // No time limit is passed, so the 300 ms cancel is what this relies on. Cancel and success
    // both return an empty error; the type count below tells them apart.
    EXPECT_EQ (scanOnePluginFile (fakeChild ("hang"), &control, bundle.getFullPathName(), target), "");
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - started, 10000.0);
    EXPECT_EQ (target.getNumTypes(), 0);
}

//==============================================================================
/** The text as JUCE makes it from bytes one a character. */
using korvane::test::bytewise;

TEST (PluginNames, OnlyTextThatWasUtf8ReadAsBytesIsDecoded)
{
    // The two bytes CE BC read one a character become two characters, 0xCE and 0xBC. Decoding has
    // to turn them into the single letter U+03BC. The next row does the same for sequences of two,
    // three and four bytes in one string.
    const juce::String mu (juce::CharPointer_UTF8 ("\xce\xbc-Law"));
    const struct
    {
        juce::String in;
        juce::String out;
    } cases[] = {
        {bytewise ("\xce\xbc-Law"), mu},
        {bytewise ("Jos\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xb8"),
         juce::String (juce::CharPointer_UTF8 ("Jos\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xb8"))},
        {"Mono Amplifier", "Mono Amplifier"},
        {bytewise ("Caf\xe9"), bytewise ("Caf\xe9")},             // real Latin-1
        {bytewise ("\xc0\xaf"), bytewise ("\xc0\xaf")},           // overlong
        {bytewise ("\xed\xa0\x80"), bytewise ("\xed\xa0\x80")},   // a surrogate
        {bytewise ("\xce"), bytewise ("\xce")},                   // cut short
        {mu, mu},                                                 // already decoded
        {mu + bytewise ("\xc3\xa9"), mu + bytewise ("\xc3\xa9")}, // a character above 255
        {{}, {}},
    };
    // Text that is not strict UTF-8 comes back exactly as it was, never partly decoded. The row
    // with mu on both sides shows that a name which already went through once is left alone.
    for (const auto& c : cases)
        EXPECT_EQ (decodeUtf8ReadAsBytes (c.in), c.out) << c.in;
}

//==============================================================================
struct RealCase
{
    const char* name;
    // A path or an LV2 URI, or the marker "<broken>", which the test replaces with an empty
    // bundle.
    juce::String plugin;
    // Listed in sorted order, since the names found are sorted before they are compared.
    juce::StringArray types;
    const char* error;
};

void PrintTo (const RealCase& c, std::ostream* os)
{
    *os << c.name;
}

struct RealPlugins : PluginScanTest, ::testing::WithParamInterface<RealCase>
{
};

TEST_P (RealPlugins, AreScannedThroughTheProgramAsChild)
{
    const auto& c = GetParam();
    // The child's LV2 world finds our fixture where a user installs bundles (~/.lv2), beside Debian's.
    const auto userLv2 = home.getHome().getChildFile (".lv2");
    ASSERT_TRUE (userLv2.createDirectory());
    const juce::File fixtureBundle (korvane::test::fixtureLv2Folder() + "/GainFixture.lv2");
    // False means an existing link is not overwritten, so this depends on the home being new. It
    // has to happen before the scan, because the child looks for bundles when it starts.
    ASSERT_TRUE (fixtureBundle.createSymbolicLink (userLv2.getChildFile ("GainFixture.lv2"), false));

    auto plugin = c.plugin;
    // The cases are built before a fixture exists, so a path inside the test's home cannot be
    // written in the table and is filled in here.
    if (plugin == "<broken>")
        plugin = makeBundle ("Broken.vst3").getFullPathName();
    if (plugin == "<odd path>")
    {
        // Blanks, quotes and shell words reach the child as they stand.
        const auto odd = home.getHome().getChildFile ("it's \"odd\" $(touch pwned) amp.so");
        ASSERT_TRUE (juce::File ("/usr/lib/ladspa/amp.so").copyFileTo (odd));
        plugin = odd.getFullPathName();
    }

    juce::KnownPluginList target;
    EXPECT_EQ (scanOnePluginFile (program(), nullptr, plugin, target), c.error);
    auto names = namesOf (target);
    // Sorting makes the comparison independent of the order in which the child reports the types.
    names.sort (false);
    EXPECT_EQ (names, c.types);
}

// These cases start the real program and load real plug-ins, with the default time limit. The
// Utf8Ladspa row expects the Greek letter itself, so it also covers the decoding of names on their
// way through the scan.
INSTANTIATE_TEST_SUITE_P (
    PluginScan, RealPlugins,
    ::testing::Values (RealCase{"FixtureVst3", korvane::test::fixtureVst3(), {"GainFixture"}, ""},
                       RealCase{"FixtureLv2", korvane::test::fixtureLv2Uri, {"GainFixture"}, ""},
                       RealCase{"DebianLv2", "http://lv2plug.in/plugins/eg-amp", {"Simple Amplifier"}, ""},
                       RealCase{"DebianLadspa", "/usr/lib/ladspa/amp.so", {"Mono Amplifier", "Stereo Amplifier"}, ""},
                       RealCase{"Utf8Ladspa",
                                KORVANE_UTF8_LADSPA_PLUGIN,
                                {juce::String (juce::CharPointer_UTF8 ("\xce\xbc-Law Compressor"))},
                                ""},
                       RealCase{"BrokenVst3", "<broken>", {}, "Failed to load plugin Broken.vst3"}),
    [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
TEST_F (PluginScanTest, ResultFileMustBeARegularFileOfOursInTheScanFolder)
{
    const auto folder = getScanFolder();
    // A valid list with one plug-in. Most cases below keep this content, so what gets them refused
    // is the kind, place or owner of the file.
    const juce::String list =
        "<KNOWNPLUGINS><PLUGIN name=\"A\" format=\"VST3\" file=\"/a.vst3\" uid=\"1\"/></KNOWNPLUGINS>";

    struct Case
    {
        const char* name;
        std::function<juce::File (juce::File)> make; ///< from a fresh result file holding the list
        // Added to the real uid when the reader is called. An offset of 1 makes our own file look
        // foreign, which needs no root rights.
        uid_t ownerOffset;
        juce::String problem;
    };
    const Case cases[] = {
        {"own file", [] (juce::File f) { return f; }, 0, ""},
        {"other owner", [] (juce::File f) { return f; }, 1, "the result file is not owned by you"},
        {"link",
         [] (juce::File f)
         {
             const auto link = f.getSiblingFile ("link.korvane");
             ::symlink (f.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8());
             return link;
         },
         0, "the result file is a link"},
        {"hard link",
         [] (juce::File f)
         {
             // The original file is returned, not the new name: a link count of two is enough for
             // refusal, whichever of the names is opened.
             const auto second = f.getSiblingFile ("second.korvane");
             ::link (f.getFullPathName().toRawUTF8(), second.getFullPathName().toRawUTF8());
             return f;
         },
         0, "the result file has other names"},
        {"fifo",
         [] (juce::File f)
         {
             // Opening a FIFO for reading normally blocks until a writer comes, so the file's type
             // must be settled without waiting on it or this case would hang.
             const auto fifo = f.getSiblingFile ("fifo.korvane");
             ::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600);
             return fifo;
         },
         0, "the result file is not a regular file"},
        {"outside",
         [this] (juce::File f) {
             // If the move fails, the untouched file is returned. It reads without a problem, so
             // the case fails visibly instead of passing for the wrong reason.
             return f.moveFileTo (home.getHome().getChildFile ("r.korvane")) ? home.getHome().getChildFile ("r.korvane")
                                                                             : f;
         },
         0, "the result file is outside the scan folder"},
        {"not xml",
         [] (juce::File f)
         {
             f.replaceWithText ("garbage <");
             return f;
         },
         0, "the result file is not a plug-in list: it is not well-formed XML (no element at character 0)"},
        // Once read by a parser that recursed per element and read the file a DOCTYPE names.
        {"deep",
         [] (juce::File f)
         {
             // The 30000 elements are never closed, so the text is malformed as well. The depth
             // message shows that reading stops at level 64, long before the end of the file is
             // reached.
             f.replaceWithText ("<KNOWNPLUGINS>" + juce::String::repeatedString ("<a>", 30000));
             return f;
         },
         0, "the result file is not a plug-in list: it nests deeper than 64 levels"},
        {"doctype",
         [] (juce::File f)
         {
             // /dev/zero never ends, so a parser that followed the DOCTYPE would keep reading
             // without finishing.
             f.replaceWithText ("<!DOCTYPE x SYSTEM \"/dev/zero\"><KNOWNPLUGINS>&x;</KNOWNPLUGINS>");
             return f;
         },
         0, "the result file is not a plug-in list: it has a DOCTYPE, which is not read"},
        {"empty list",
         [] (juce::File f)
         {
             // Well formed, but still a problem: a child that found nothing is expected to say so
             // through its status, not through an empty list.
             f.replaceWithText ("<KNOWNPLUGINS/>");
             return f;
         },
         0, "the result file holds no plug-in"},
    };
    for (const auto& c : cases)
    {
        // Clears the links and the FIFO left by the previous case; makeResultFile then creates the
        // folder again.
        folder.deleteRecursively();
        const auto fresh = makeResultFile();
        ASSERT_TRUE (fresh.replaceWithText (list));
        const auto file = c.make (fresh);
        juce::KnownPluginList read;
        EXPECT_EQ (readResultFile (folder, file, ::getuid() + c.ownerOffset, read), c.problem) << c.name;
        // The file holds one plug-in, so an accepted file gives one type, and a refused one must
        // leave the list untouched.
        EXPECT_EQ (read.getNumTypes(), juce::String (c.problem).isEmpty() ? 1 : 0) << c.name;
    }

    // Changing a file's owner needs root. Here the expected uid is the real one and the file's
    // owner differs, the mirror image of the offset case above.
    if (::getuid() == 0)
    {
        // Really foreign-owned, where the tests may give a file away.
        const auto file = makeResultFile();
        ASSERT_TRUE (file.replaceWithText (list));
        ASSERT_EQ (::chown (file.getFullPathName().toRawUTF8(), 65534, 65534), 0);
        juce::KnownPluginList read;
        EXPECT_EQ (readResultFile (folder, file, ::getuid(), read), "the result file is not owned by you");
    }
}

TEST_F (PluginScanTest, ScanFolderIsMadePrivateAndResultFilesAreFresh)
{
    const auto folder = getScanFolder();
    juce::String error;
    ASSERT_EQ (prepareScanFolder (error), folder) << error;
    struct stat info;
    ASSERT_EQ (::lstat (folder.getFullPathName().toRawUTF8(), &info), 0);
    // The mask takes in the set-id and sticky bits as well as the permissions, so the mode has to
    // be exactly 0700.
    EXPECT_EQ (info.st_mode & 07777, 0700u);

    ::chmod (folder.getFullPathName().toRawUTF8(), 0777);
    // The folder already exists and was just opened to everyone. Preparing it again has to tighten
    // the mode, not merely accept the folder.
    ASSERT_EQ (prepareScanFolder (error), folder) << error;
    ::lstat (folder.getFullPathName().toRawUTF8(), &info);
    EXPECT_EQ (info.st_mode & 07777, 0700u);

    const auto a = createResultFile (folder, error);
    const auto b = createResultFile (folder, error);
    // Both calls create a file, so two scans into the same folder cannot be handed the same
    // result.
    EXPECT_NE (a, b);
    EXPECT_TRUE (a.getFileName().endsWith (".korvane"));
    ::lstat (a.getFullPathName().toRawUTF8(), &info);
    EXPECT_EQ (info.st_mode & 07777, 0600u);

    // A link in the folder's place is not followed.
    folder.deleteRecursively();
    const auto elsewhere = home.getHome().getChildFile ("elsewhere");
    elsewhere.createDirectory();
    // The link leads to a real folder that we own. Following it would find nothing wrong, so the
    // refusal has to come from looking at the link itself.
    ASSERT_EQ (::symlink (elsewhere.getFullPathName().toRawUTF8(), folder.getFullPathName().toRawUTF8()), 0);
    EXPECT_EQ (prepareScanFolder (error), juce::File());
    EXPECT_EQ (error, "The scan folder " + folder.getFullPathName() + " is not a folder of yours");
}
} // namespace
