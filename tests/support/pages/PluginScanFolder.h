// A folder of plug-in files for folder scans: our real VST3 fixture, one of Debian's LADSPA plug-ins,
// a library that crashes its loader, one that hangs it, and a file the skip rules leave alone.
#pragma once

#include "pages/plugins/scan/PluginFolderScan.h"
#include "support/engine/RealPlugins.h"

#include <gtest/gtest.h>

namespace korvane::test
{

/** The files of a scan test folder, by what a scan should make of them. */
struct PluginScanFolder
{
    juce::File folder, vst3Bundle, ladspaPlugin, crashingPlugin, hangingPlugin, skippedPlugin;

    /** Fills root/name with the files; false (with a test failure) when one could not be put there. */
    bool create (const juce::File& root, const juce::String& name = "plugins")
    {
        folder = root.getChildFile (name);
        const auto ladspaFolder = folder.getChildFile ("ladspa");
        vst3Bundle = folder.getChildFile ("GainFixture.vst3");
        ladspaPlugin = ladspaFolder.getChildFile ("amp.so");
        crashingPlugin = ladspaFolder.getChildFile ("CrashingFake.so");
        hangingPlugin = ladspaFolder.getChildFile ("HangingFake.so");
        skippedPlugin = ladspaFolder.getChildFile ("Korvane Amp.so");

        const bool made = ladspaFolder.createDirectory().wasOk() &&
                          juce::File (fixtureVst3()).copyDirectoryTo (vst3Bundle) &&
                          juce::File ("/usr/lib/ladspa/amp.so").copyFileTo (ladspaPlugin) &&
                          juce::File ("/usr/lib/ladspa/amp.so").copyFileTo (skippedPlugin) &&
                          juce::File (KORVANE_FAKE_CRASHING_PLUGIN).copyFileTo (crashingPlugin) &&
                          juce::File (KORVANE_FAKE_HANGING_PLUGIN).copyFileTo (hangingPlugin);
        EXPECT_TRUE (made) << "the scan test folder could not be filled";
        return made;
    }

    /** Scans only these files (no default locations) in the formats they hold, each file given
        timeLimitMs. */
    static FolderScanSettings settings (int timeLimitMs)
    {
        FolderScanSettings s;
        s.defaultSearchPath = juce::String();
        s.formatNames = {"VST3", "LADSPA"};
        s.timeLimitMs = timeLimitMs;
        return s;
    }
};

} // namespace korvane::test
