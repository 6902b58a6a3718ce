// The LV2 instance guard against a recording descriptor, and Debian's LV2 plug-ins made, prepared for a
// device and freed through the hosted-plug-in path.
#include "engine/plugins/PluginManager.h"
#include "juceglue/Lv2InstanceGuard.h"

#include "support/engine/RealPlugins.h"

#include <gtest/gtest.h>

#include <chrono>
#include <iostream>
#include <string>

namespace
{

// What the plug-in saw, in order: a(ctivate), d(eactivate), c(leanup).
std::string pluginCalls;

void recordActivate (LV2_Handle)
{
    pluginCalls += 'a';
}
void recordDeactivate (LV2_Handle)
{
    pluginCalls += 'd';
}
void recordCleanup (LV2_Handle)
{
    pluginCalls += 'c';
}
void ignoreRun (LV2_Handle, uint32_t) {}
const void* noExtension (const char*)
{
    return nullptr;
}

struct GuardCase
{
    const char* name;
    bool pluginActivates; // false: a plug-in with neither activate nor deactivate
    const char* hostCalls;
    const char* expectedPluginCalls;
};

void PrintTo (const GuardCase& c, std::ostream* os)
{
    *os << c.name;
}

class Lv2InstanceGuardOrder : public ::testing::TestWithParam<GuardCase>
{
};

TEST_P (Lv2InstanceGuardOrder, EveryInstanceIsActivatedBeforeItsCleanupAndDeactivatedIfStillActive)
{
    const auto& c = GetParam();
    LV2_Descriptor plugin{};
    plugin.URI = "urn:korvane:test:recorder";
    plugin.activate = c.pluginActivates ? recordActivate : nullptr;
    plugin.deactivate = c.pluginActivates ? recordDeactivate : nullptr;
    plugin.cleanup = recordCleanup;
    plugin.run = ignoreRun;
    plugin.extension_data = noExtension;
    int instanceData = 0;
    LV2_Handle handle = &instanceData;

    pluginCalls.clear();
    const auto* guarded = Lv2InstanceGuard::guard (&plugin, handle);
    ASSERT_NE (guarded, nullptr);
    EXPECT_EQ (guarded->run, plugin.run) << "running stays the plug-in's own function";
    EXPECT_EQ (guarded->extension_data, plugin.extension_data);
    EXPECT_STREQ (guarded->URI, plugin.URI);

    for (const char* call = c.hostCalls; *call != 0; ++call)
        (*call == 'a' ? guarded->activate : guarded->deactivate) (handle);
    guarded->cleanup (handle);
    EXPECT_EQ (pluginCalls, c.expectedPluginCalls);

    // Freed: a later instance at the same address starts afresh.
    pluginCalls.clear();
    const auto* again = Lv2InstanceGuard::guard (&plugin, handle);
    again->cleanup (handle);
    EXPECT_EQ (pluginCalls, c.pluginActivates ? "adc" : "c");
}

INSTANTIATE_TEST_SUITE_P (Lifecycles, Lv2InstanceGuardOrder,
                          ::testing::Values (GuardCase{"MadeAndFreedUnprepared", true, "", "adc"},
                                             GuardCase{"PreparedAndReleased", true, "ad", "adc"},
                                             GuardCase{"FreedWhileActive", true, "a", "adc"},
                                             GuardCase{"PreparedTwice", true, "adad", "adadc"},
                                             GuardCase{"NoActivation", false, "ad", "c"}),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (Lv2InstanceGuard, LeavesADescriptorWithoutCleanupOrAnInstanceNotMadeAsTheyAre)
{
    LV2_Descriptor plugin{};
    EXPECT_EQ (Lv2InstanceGuard::guard (&plugin, &plugin), &plugin);
    plugin.cleanup = recordCleanup;
    EXPECT_EQ (Lv2InstanceGuard::guard (&plugin, nullptr), &plugin);
    EXPECT_EQ (Lv2InstanceGuard::guard (nullptr, &plugin), nullptr);
}

//==============================================================================
struct DebianLv2Set
{
    const char* name;
    const char* uriPrefix;
    bool played; // calf's Wavetable reads members its instantiate leaves uninitialised when it runs
};

void PrintTo (const DebianLv2Set& s, std::ostream* os)
{
    *os << s.name;
}

// Made as the program makes a plug-in before a device runs (the saved set-up's rate and block size),
// prepared as a device start at another rate and block size prepares it, played, and freed; then made
// and freed unplayed, as a patch that is left before the device starts does. Any of these that frees
// what the plug-in never allocated, or runs a port without a buffer, ends the test program. The calf set
// is made, prepared and freed but not played: its Wavetable synthesizer reads members of its own that
// its instantiate leaves uninitialised, and crashes when a second instance runs, with or without a host
// of ours around it.
class DebianLv2Plugins : public ::testing::TestWithParam<DebianLv2Set>
{
};

TEST_P (DebianLv2Plugins, AreMadePreparedForTheDevicePlayedAndFreed)
{
    const auto& set = GetParam();
    if (! juce::File ("/usr/lib/lv2").isDirectory())
        GTEST_SKIP() << "no LV2 folder on this machine";

    juce::AudioPluginFormatManager formats;
    formats.addDefaultFormats();
    auto* lv2 = korvane::test::findFormat (formats, "LV2");
    ASSERT_NE (lv2, nullptr);

    // swh's Hermes filter stores pointers in an array its instantiate allocates for floats, and writes past
    // it in any host on a 64-bit machine: it is left out, since no host of ours can make that safe.
    const juce::StringArray overrunsItsOwnMemory{"http://plugin.org.uk/swh-plugins/hermesFilter"};
    juce::StringArray uris;
    for (const auto& uri : lv2->searchPathsForPlugins (juce::FileSearchPath ("/usr/lib/lv2"), true, false))
        if (uri.startsWith (set.uriPrefix) && ! overrunsItsOwnMemory.contains (uri))
            uris.add (uri);
    if (uris.isEmpty())
        GTEST_SKIP() << set.name << " is not installed (apt-get install the package to run this set)";

    const auto start = std::chrono::steady_clock::now();
    int made = 0;
    juce::StringArray refused;
    for (const auto& uri : uris)
    {
        SCOPED_TRACE (uri.toStdString());
        juce::OwnedArray<juce::PluginDescription> found;
        lv2->findAllTypesForFile (found, uri);
        if (found.isEmpty())
            continue;
        juce::String error;
        auto processor = VSTHostProcessor::createHostedPlugin (formats, *found[0], 48000.0, 256, error);
        if (processor == nullptr)
        {
            // Refused with a message (a missing feature, a port it cannot connect): nothing runs.
            EXPECT_TRUE (error.isNotEmpty());
            refused.add (uri + ": " + error);
            continue;
        }

        PluginManager slot;
        slot.prepare (44100, 512);
        slot.setProcessor (processor, 2);
        EXPECT_EQ (processor->getPreparedSampleRate(), 44100);
        juce::AudioSampleBuffer in (2, 512), out (2, 512);
        in.clear();
        out.clear();
        juce::MidiBuffer midi;
        if (set.played)
            slot.process (in, out, 0, 44100, midi, nullptr, nullptr);
        slot.clearProcessor();
        slot.releasePendingProcessors();
        processor = nullptr;
        ++made;

        auto unplayed = VSTHostProcessor::createHostedPlugin (formats, *found[0], 44100.0, 512, error);
        unplayed = nullptr;
    }
    EXPECT_GT (made, 0);
    const auto seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    RecordProperty ("plugins", made);
    RecordProperty ("seconds", std::to_string (seconds));
    std::cout << set.name << ": " << made << (set.played ? " played, " : " made and prepared, ") << refused.size()
              << " refused, in " << seconds << " s\n"
              << refused.joinIntoString ("\n") << (refused.isEmpty() ? "" : "\n");
}

TEST (DebianLv2Plugin, WhosePortsOutnumberTheChannelsItIsGivenIsRefusedWithTheReason)
{
    // x42's crossfader: two stereo inputs whose ports are all named left or right, which JUCE's host folds
    // into one stereo bus; run, it read its second input from no buffer.
    const juce::String uri = "http://gareus.org/oss/lv2/xfade";
    if (! juce::File ("/usr/lib/lv2/xfade.lv2").isDirectory())
        GTEST_SKIP() << "x42-plugins is not installed";
    juce::AudioPluginFormatManager formats;
    formats.addDefaultFormats();
    juce::String error;
    const auto found = korvane::test::findRealPlugin (formats, "LV2", uri, "/usr/lib/lv2", error);
    ASSERT_NE (found, nullptr) << error;
    EXPECT_EQ (VSTHostProcessor::createHostedPlugin (formats, *found, 48000.0, 256, error), nullptr);
    EXPECT_TRUE (error.startsWith ("\"" + found->name + "\" cannot be loaded: 2 of its audio ports")) << error;
}

INSTANTIATE_TEST_SUITE_P (Packages, DebianLv2Plugins,
                          ::testing::Values (DebianLv2Set{"swh", "http://plugin.org.uk/swh-plugins/", true},
                                             DebianLv2Set{"x42", "http://gareus.org/oss/lv2/", true},
                                             DebianLv2Set{"calf", "http://calf.sourceforge.net/plugins/", false}),
                          [] (const auto& info) { return std::string (info.param.name); });

} // namespace
