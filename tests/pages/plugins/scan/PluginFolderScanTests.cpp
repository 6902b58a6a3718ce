/*
 * Tests plug-in folder scanning at two levels: the rules for file names and search paths on their
 * own, then whole scans that use a built executable as the scanner. The whole scans write into a
 * known list and two string arrays held by the fixture, and the tests compare these with the
 * returned text. The progress object links the parts: one test records its texts to check the
 * percentages, another reads it to decide when to cancel. The LV2 test stands between the levels,
 * checking which folders a format is given by what its search prints and finds.
 */
#include "app/controller/ProductIdentity.h"
#include "pages/plugins/scan/PluginFolderScan.h"
#include "support/CapturedOutput.h"
#include "support/app/ControllerFixture.h"
#include "support/engine/RealPlugins.h"
#include "support/pages/PluginScanFolder.h"
#include "support/pages/StringArrayPrinting.h"

#include <gtest/gtest.h>

namespace
{
using korvane::test::PluginScanFolder;
using korvane::test::ScopedUserHome;

juce::File program()
{
    // The path is fixed by the build through a macro; juce::File expects an absolute one.
    return juce::File (KORVANE_EXECUTABLE);
}

/** Every progress text a scan writes, in order. */
struct RecordedProgress : ScanProgressText
{
    // The base call keeps get() working for readers such as CancelAtFile. It returns before this
    // struct's own lock is taken.
    void set (const juce::String& text) override
    {
        ScanProgressText::set (text);
        const juce::ScopedLock sl (lock);
        texts.add (text);
    }
    // Returns a copy made under the lock, so the caller can walk it without holding the lock.
    juce::StringArray getTexts() const
    {
        const juce::ScopedLock sl (lock);
        return texts;
    }

    // A juce::CriticalSection can be entered through a const object, so getTexts() needs no
    // mutable here.
    juce::CriticalSection lock;
    juce::StringArray texts;
};

/** Cancels once the progress names a file. */
struct CancelAtFile : ScanControl
{
    // Only a reference is kept, so the progress object must outlive this one. It must also be the
    // one passed to the scan, or the name is never seen.
    CancelAtFile (const ScanProgressText& p, const juce::String& name)
        : progress (p)
        , fileName (name)
    {
    }
    // A case-sensitive substring match on the latest text: "Scanning 60%: HangingFake" cancels for
    // the name "HangingFake".
    bool shouldCancel() override { return progress.get().contains (fileName); }

    const ScanProgressText& progress;
    juce::String fileName;
};

class FolderScanTest : public ::testing::Test
{
protected:
    // Runs anew for each test, since gtest builds a fresh fixture every time, and after the
    // members below are constructed.
    FolderScanTest() { setProductIdentity (guitarEdition, KORVANE_VERSION, false, "Standalone", ""); }

    // Declared first, so it is destroyed last, after the lists.
    ScopedUserHome home;
    juce::KnownPluginList found;
    juce::StringArray failed, crashed;
};

//==============================================================================
TEST (PluginFileNames, BaseNameDropsTheFoldersAndTheLastExtension)
{
    // Only a dot in the last path part counts, so "/a.b/c" gives "c". A leading dot starts the
    // name, not an extension, so ".hidden" stays whole.
    const std::pair<const char*, const char*> cases[] = {
        {"/a/b/c.vst", "c"},   {"/a/b/c", "c"},           {"/a.b/c", "c"}, {"AUBandpass", "AUBandpass"},
        {"c.tar.gz", "c.tar"}, {"/a/.hidden", ".hidden"}, {"", ""}};
    for (const auto& [path, baseName] : cases)
        EXPECT_EQ (pluginFileBaseName (path), baseName) << path;
}

TEST (PluginFileNames, SkipRulesLeaveOutOurOwnBuildsAndTheSystemsAudioUnits)
{
    // The product name matches anywhere in any case, while the system names must match whole:
    // "audelay" is skipped, but "AUDelayX" and "XAUDelay" are kept.
    const std::pair<const char*, bool> cases[] = {
        {"Korvane 2", true}, {"KORVANE", true},      {"my korvane effect", true}, {"AUDelay", true},
        {"audelay", true},   {"AUNBandEQ", true},    {"DLSMusicDevice", true},    {"AUDelayX", false},
        {"XAUDelay", false}, {"GainFixture", false}, {"Korvan", false},           {"", false}};
    for (const auto& [name, skipped] : cases)
        EXPECT_EQ (isSkippedPluginFile (name), skipped) << name;

    // Being inside means that a parent folder is a bundle; the bundle itself must give false, or
    // it would be left out too.
    EXPECT_TRUE (isInsidePluginBundle ("/p/GainFixture.vst3/Contents/x86_64-linux/GainFixture.so"));
    EXPECT_TRUE (isInsidePluginBundle ("/usr/lib/lv2/amp.lv2/amp.so"));
    EXPECT_FALSE (isInsidePluginBundle ("/p/GainFixture.vst3"));
    EXPECT_FALSE (isInsidePluginBundle ("/usr/lib/ladspa/amp.so"));
    EXPECT_FALSE (isInsidePluginBundle ("https://korvane.invalid/plugins/gainfixture"));
}

TEST (PluginFileNames, DefaultSearchPathHoldsEveryFormatsOwnLocations)
{
    const auto text = defaultPluginSearchPath();
    // The closing semicolon lets the loop below look for each format's locations plus ";", even
    // for the last one in the text.
    EXPECT_TRUE (text.endsWithChar (';')) << text;

    juce::AudioPluginFormatManager formats;
    formats.addDefaultFormats();
    juce::StringArray formatsWithLocations;
    for (auto* format : formats.getFormats())
        if (const auto locations = format->getDefaultLocationsToSearch().toString(); locations.isNotEmpty())
        {
            // Collected because formats without locations pass the loop unchecked; the names are
            // then tested so that an empty loop cannot succeed.
            formatsWithLocations.add (format->getName());
            EXPECT_TRUE (text.contains (locations + ";")) << format->getName() << ": " << locations;
        }
    // The formats this system hosts all have folders of their own.
    for (const char* name : {"VST3", "LADSPA", "LV2"})
        EXPECT_TRUE (formatsWithLocations.contains (name)) << name;
}

TEST_F (FolderScanTest, TheLv2ListIsReadOnceAndQuietlyWithTheUsersBundles)
{
    juce::FileSearchPath searchPath (defaultPluginSearchPath());
    searchPath.add (juce::File (korvane::test::fixtureLv2Folder()));
    // Steps through the scanner with skipNextFile(), which moves on without loading the plug-in.
    // The empty File means no crash record is kept.
    const auto identifiersFound = [] (juce::AudioPluginFormat& format, const juce::FileSearchPath& folders)
    {
        juce::KnownPluginList list;
        juce::PluginDirectoryScanner scanner (list, format, folders, true, juce::File());
        juce::StringArray identifiers;
        for (auto next = scanner.getNextPluginFileThatWillBeScanned(); next.isNotEmpty();
             next = scanner.getNextPluginFileThatWillBeScanned())
        {
            identifiers.add (next);
            if (! scanner.skipNextFile())
                break;
        }
        return identifiers;
    };

    // Reading the default bundles a second time is what makes the library warn.
    {
        juce::LV2PluginFormat readTwice;
        // This control case shows that the capture does catch the warning, so the empty output
        // expected later means something. The inner scope ends this capture before the next
        // starts.
        korvane::test::CapturedOutput standardError (STDERR_FILENO);
        identifiersFound (readTwice, searchPath);
        EXPECT_TRUE (standardError.finish().contains ("Reloading plugin"));
    }

    juce::AudioPluginFormatManager formats;
    formats.addDefaultFormats();
    auto* lv2 = korvane::test::findFormat (formats, "LV2");
    ASSERT_NE (lv2, nullptr);
    // Starts after the formats are created, so only output from the search itself is compared.
    korvane::test::CapturedOutput standardError (STDERR_FILENO);
    const auto identifiers = identifiersFound (*lv2, getFoldersToSearch (*lv2, searchPath, formats.getFormats()));
    EXPECT_EQ (standardError.finish(), "");
    EXPECT_TRUE (identifiers.contains ("http://lv2plug.in/plugins/eg-amp")) << "a default bundle is still listed";
    EXPECT_TRUE (identifiers.contains (korvane::test::fixtureLv2Uri)) << "so is a folder of the user's";

    // Other formats search every folder.
    for (auto* format : formats.getFormats())
    {
        if (format != lv2)
        {
            EXPECT_EQ (getFoldersToSearch (*format, searchPath, formats.getFormats()).toString(), searchPath.toString())
                << format->getName();
        }
    }
}

//==============================================================================
TEST_F (FolderScanTest, FindsTheRealPluginsAndListsTheOnesThatCrashOrHang)
{
    PluginScanFolder files;
    ASSERT_TRUE (files.create (home.getHome()));

    RecordedProgress progress;
    const auto result = scanPluginFolders (progress, program(), nullptr, found, failed, crashed,
                                           {files.folder.getFullPathName()}, PluginScanFolder::settings (4000));
    EXPECT_EQ (result, "");

    juce::StringArray foundFiles;
    // One file can hold several plug-in types, so each path is kept once.
    for (const auto& d : found.getTypes())
        foundFiles.addIfNotAlreadyThere (d.fileOrIdentifier);
    foundFiles.sort (false);
    juce::StringArray expectedFiles{files.vst3Bundle.getFullPathName(), files.ladspaPlugin.getFullPathName()};
    expectedFiles.sort (false);
    EXPECT_EQ (foundFiles, expectedFiles);

    // The bundle's own library is part of the bundle, not a LADSPA plug-in that failed.
    EXPECT_EQ (failed, juce::StringArray());
    // Unsorted, so the order counts: the crashing file comes before the hanging one.
    EXPECT_EQ (crashed,
               juce::StringArray (files.crashingPlugin.getFullPathName(), files.hangingPlugin.getFullPathName()));

    // Two formats share the percentage: VST3 0..50 with one file, LADSPA 50..100 with five, of which
    // the one named after the program and the bundle's library are skipped unseen.
    const auto texts = progress.getTexts();
    ASSERT_EQ (texts.size(), 4) << texts.joinIntoString ("\n");
    EXPECT_EQ (texts[0], "Scanning 0%: GainFixture");
    // Five files share 50 points, so each step is 10: the third file starts at 50 + 2 * 10 = 70.
    // Any of the five values is accepted, as the position of the skipped files is not fixed here.
    const juce::StringArray ladspaPercents{"50", "60", "70", "80", "90"};
    juce::StringArray ladspaNames;
    for (int i = 1; i < texts.size(); ++i)
    {
        EXPECT_TRUE (texts[i].startsWith ("Scanning ")) << texts[i];
        // Cuts the number out: "Scanning 70%: amp" becomes "70%: amp", then "70".
        EXPECT_TRUE (ladspaPercents.contains (
            texts[i].fromFirstOccurrenceOf (" ", false, false).upToFirstOccurrenceOf ("%: ", false, false)))
            << texts[i];
        ladspaNames.add (texts[i].fromFirstOccurrenceOf ("%: ", false, false));
    }
    ladspaNames.sort (false);
    // The case-sensitive sort puts capitals first, hence "amp" at the end.
    EXPECT_EQ (ladspaNames, juce::StringArray ("CrashingFake", "HangingFake", "amp"));
}

TEST_F (FolderScanTest, CancelInsideAHangingFilesWaitEndsTheScanWithNothingAdded)
{
    PluginScanFolder files;
    ASSERT_TRUE (files.create (home.getHome()));
    // A stale entry, there to show that even a cancelled scan clears the list.
    failed.add ("left over");

    ScanProgressText progress;
    CancelAtFile control (progress, "HangingFake");
    const auto started = juce::Time::getMillisecondCounterHiRes();
    const auto result = scanPluginFolders (progress, program(), &control, found, failed, crashed,
                                           {files.folder.getFullPathName()}, PluginScanFolder::settings (60000));
    // The bound is half the value given to settings(), so a cancel noticed only after such a wait
    // would fail.
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - started, 30000.0);
    EXPECT_EQ (result, "");
    // The full scan names the VST3 bundle before any LADSPA file, so a plug-in already scanned
    // must be dropped as well. Cancelling still returns the empty text of a normal end.
    EXPECT_EQ (found.getNumTypes(), 0);
    EXPECT_EQ (failed, juce::StringArray());
    EXPECT_EQ (crashed, juce::StringArray());
}

TEST_F (FolderScanTest, AnotherBuildAsScannerIsAnInvalidExecutable)
{
    ScanProgressText progress;
    const auto wrong = juce::File (KORVANE_FAKE_SCAN_CHILD_DIR).getChildFile ("fake_scan_child_wrongversion");
    EXPECT_EQ (
        scanPluginFolders (progress, wrong, nullptr, found, failed, crashed, {}, PluginScanFolder::settings (1000)),
        "Invalid Executable");
    // The executable is refused before any progress text is written.
    EXPECT_EQ (progress.get(), "");
}
} // namespace
