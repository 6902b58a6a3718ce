/*
 * Checks how web addresses and folders are handed to the desktop's opener, and which launcher a
 * LinuxPlatform uses. The fixture puts a small shell script in the opener's place; a launch runs
 * it, it writes its arguments to a file, and the test reads that file back. The script runs in a
 * process of its own, so a test waits for the file when it expects a launch and pauses for 50 ms
 * before it states that there was none.
 */
#include "engine/platform/Launcher.h"
#include "engine/platform/LinuxPlatform.h"
#include "support/TemporaryFolder.h"
#include "support/engine/RecordingLauncher.h"

#include <gtest/gtest.h>

namespace
{

TEST (Launcher, OnlyHttpAndHttpsAddressesWithAHostAreWebAddresses)
{
    struct Case
    {
        const char* address;
        bool isWeb;
    };
    for (const auto& c :
         {Case{"https://brevanta.example/korvane", true}, Case{"http://127.0.0.1:8080/x?a=1", true},
          Case{"HTTPS://brevanta.example/", true}, Case{"file:///etc/passwd", false},
          Case{"javascript:alert(1)", false}, Case{"/home/user/Patches", false}, Case{"https://", false},
          Case{"ftp://brevanta.example/", false}, Case{"https://brevanta.example/a b", false},
          Case{"https://brevanta.example/\n--x", false}, Case{"", false}})
        EXPECT_EQ (Launcher::isWebAddress (juce::URL (c.address)), c.isWeb) << c.address;
}

/** The default launcher running a stand-in for xdg-open that records how many arguments it got and
    each of them, one per line; "injected" appears only if a shell ran part of an argument. */
class DefaultLauncher : public ::testing::Test
{
protected:
    DefaultLauncher()
    {
        const auto path = record.getFullPathName();
        // printf repeats its format for each argument, so one argument gives two lines: the count
        // "1" and the argument. The script writes to a ".part" file and then renames it, so a
        // reader that sees the record finds it complete.
        EXPECT_TRUE (opener.replaceWithText ("#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > \"" + path +
                                                 ".part\" && mv \"" + path + ".part\" \"" + path + "\"\n",
                                             false, false, "\n"));
        EXPECT_TRUE (opener.setExecutePermission (true));
    }

    /** The arguments the stand-in got, once it has written them (bounded wait). */
    juce::StringArray recordedArguments() const
    {
        // Gives up after about 5 seconds; the list is then empty and the comparison in the test
        // fails instead of hanging.
        for (int waited = 0; waited < 5000 && ! record.existsAsFile(); waited += 10)
            juce::Thread::sleep (10);
        juce::StringArray lines;
        record.readLines (lines);
        // Drops the empty entry that the final line break can leave. An empty argument would
        // vanish too, but the count in the first line would still show it.
        lines.removeEmptyStrings();
        return lines;
    }

    // The order of these members matters: each path is built from the ones above it, and the
    // launcher needs the opener's path. All of them exist before the constructor body writes the
    // script.
    korvane::test::TemporaryFolder folder{"korvane-launcher"};
    const juce::File dir = folder.getFile();
    const juce::File opener = dir.getChildFile ("opener");
    const juce::File record = dir.getChildFile ("arguments.txt");
    const juce::File injected = dir.getChildFile ("injected");
    XdgOpenLauncher launcher{opener.getFullPathName()};
};

TEST_F (DefaultLauncher, HandsTheAddressOnAsOneArgumentWithoutAShell)
{
    EXPECT_FALSE (launcher.openAddress (juce::URL ("file://" + dir.getFullPathName())));
    EXPECT_FALSE (launcher.openAddress (juce::URL ("mailto:someone@brevanta.example")));
    juce::Thread::sleep (50);
    EXPECT_FALSE (record.exists()) << "nothing is run for an address that is not a web address";

    // A shell would act on $( ), &, the backquotes and the semicolon. Started directly, the opener
    // gets them unchanged within a single argument.
    const juce::String address = "https://brevanta.example/$(touch%20" + injected.getFullPathName() + ")&x=`id`;y";
    ASSERT_TRUE (launcher.openAddress (juce::URL (address)));
    EXPECT_EQ (recordedArguments(), juce::StringArray ("1", juce::URL (address).toString (true)));
    EXPECT_FALSE (injected.exists());
}

TEST_F (DefaultLauncher, OpensOnlyExistingFoldersByTheirFullPath)
{
    EXPECT_FALSE (launcher.openFolder (dir.getChildFile ("missing")));
    EXPECT_FALSE (launcher.openFolder (opener)) << "a file is not a folder";
    juce::Thread::sleep (50);
    EXPECT_FALSE (record.exists());

    // The path placed in the name has slashes, so this is a chain of nested folders, which
    // createDirectory() makes in one call. The spaces would split the argument if a shell saw it.
    const auto updates = dir.getChildFile ("Up $(touch " + injected.getFullPathName() + ")");
    ASSERT_TRUE (updates.createDirectory());
    ASSERT_TRUE (launcher.openFolder (updates));
    EXPECT_EQ (recordedArguments(), juce::StringArray ("1", updates.getFullPathName()));
    EXPECT_FALSE (injected.exists());
}

TEST (Launcher, ThePlatformKeepsTheLauncherItIsGiven)
{
    LinuxPlatform platform;
    EXPECT_NE (dynamic_cast<XdgOpenLauncher*> (&platform.getLauncher()), nullptr);

    juce::StringArray opened;
    platform.setLauncher (std::make_unique<korvane::test::RecordingLauncher> (opened));
    EXPECT_TRUE (platform.getLauncher().openAddress (juce::URL ("https://brevanta.example/help")));
    EXPECT_EQ (opened, juce::StringArray ("https://brevanta.example/help"));

    // Null brings the default launcher back, so getLauncher() still has an object to return a
    // reference to.
    platform.setLauncher (nullptr);
    EXPECT_NE (dynamic_cast<XdgOpenLauncher*> (&platform.getLauncher()), nullptr);
}

} // namespace
