#include "engine/platform/Launcher.h"
#include "engine/platform/LinuxPlatform.h"
#include "support/TemporaryFolder.h"
#include "support/engine/RecordingLauncher.h"

#include <gtest/gtest.h>

namespace
{

// A stand-in for xdg-open that records how many arguments it got and each of them, one per line.
bool writeRecordingOpener (const juce::File& opener, const juce::File& record)
{
    return opener.replaceWithText ("#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > \"" + record.getFullPathName() +
                                       ".part\" && mv \"" + record.getFullPathName() + ".part\" \"" +
                                       record.getFullPathName() + "\"\n",
                                   false, false, "\n") &&
           opener.setExecutePermission (true);
}

juce::StringArray readRecordedArguments (const juce::File& record)
{
    juce::StringArray lines;
    record.readLines (lines);
    lines.removeEmptyStrings();
    return lines;
}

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

TEST (Launcher, TheDefaultHandsTheAddressOnAsOneArgumentWithoutAShell)
{
    korvane::test::TemporaryFolder folder{"korvane-launcher"};
    const auto dir = folder.getFile();
    const auto opener = dir.getChildFile ("opener");
    const auto record = dir.getChildFile ("arguments.txt");
    const auto injected = dir.getChildFile ("injected");
    ASSERT_TRUE (writeRecordingOpener (opener, record));

    XdgOpenLauncher launcher (opener.getFullPathName());
    EXPECT_FALSE (launcher.openAddress (juce::URL ("file://" + dir.getFullPathName())));
    EXPECT_FALSE (launcher.openAddress (juce::URL ("mailto:someone@brevanta.example")));
    juce::Thread::sleep (50);
    EXPECT_FALSE (record.exists()) << "nothing is run for an address that is not a web address";

    const juce::String address = "https://brevanta.example/$(touch%20" + injected.getFullPathName() + ")&x=`id`;y";
    ASSERT_TRUE (launcher.openAddress (juce::URL (address)));
    for (int waited = 0; waited < 5000 && ! record.existsAsFile(); waited += 10)
        juce::Thread::sleep (10);

    juce::StringArray lines;
    EXPECT_EQ (readRecordedArguments (record), juce::StringArray ("1", juce::URL (address).toString (true)));
    EXPECT_FALSE (injected.exists());
}

TEST (Launcher, TheDefaultOpensOnlyExistingFoldersByTheirFullPath)
{
    korvane::test::TemporaryFolder folder{"korvane-launcher"};
    const auto dir = folder.getFile();
    const auto opener = dir.getChildFile ("opener");
    const auto record = dir.getChildFile ("arguments.txt");
    const auto injected = dir.getChildFile ("injected");
    ASSERT_TRUE (writeRecordingOpener (opener, record));

    XdgOpenLauncher launcher (opener.getFullPathName());
    EXPECT_FALSE (launcher.openFolder (dir.getChildFile ("missing")));
    EXPECT_FALSE (launcher.openFolder (opener)) << "a file is not a folder";
    juce::Thread::sleep (50);
    EXPECT_FALSE (record.exists());

    const auto updates = dir.getChildFile ("Up $(touch " + injected.getFullPathName() + ")");
    ASSERT_TRUE (updates.createDirectory());
    ASSERT_TRUE (launcher.openFolder (updates));
    for (int waited = 0; waited < 5000 && ! record.existsAsFile(); waited += 10)
        juce::Thread::sleep (10);
    EXPECT_EQ (readRecordedArguments (record), juce::StringArray ("1", updates.getFullPathName()));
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

    platform.setLauncher (nullptr);
    EXPECT_NE (dynamic_cast<XdgOpenLauncher*> (&platform.getLauncher()), nullptr);
}

} // namespace
