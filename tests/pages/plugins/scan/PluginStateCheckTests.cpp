// Hosted plug-in states restored once in a child copy of the program before they reach the plug-in: our
// own VST3 and LV2 fixture and Debian's eg-amp, with states crafted to crash them and states they saved.
#include "app/controller/ProductIdentity.h"
#include "engine/core/CadenzorEngine.h"
#include "engine/plugins/PluginManager.h"
#include "engine/plugins/ProcessorFactory.h"
#include "fuzz/FuzzEntries.h"
#include "pages/plugins/scan/PluginStateCheck.h"
#include "support/FuzzReplay.h"
#include "support/app/ControllerFixture.h"
#include "support/engine/RealPlugins.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
using korvane::test::ScopedUserHome;

// LV2 plug-ins are identified by URI and not by file, so this stands where other formats give a
// path.
constexpr const char* egAmpUri = "http://lv2plug.in/plugins/eg-amp";

using korvane::test::crashingLv2State;

class StateCheckTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        setProductIdentity (guitarEdition, KORVANE_VERSION, false, "Standalone", "");
        // The child's LV2 world finds our fixture where a user installs bundles (~/.lv2), beside Debian's.
        const auto userLv2 = home.getHome().getChildFile (".lv2");
        ASSERT_TRUE (userLv2.createDirectory());
        const juce::File bundle (korvane::test::fixtureLv2Folder() + "/GainFixture.lv2");
        // True replaces a link that already exists at that place.
        ASSERT_TRUE (bundle.createSymbolicLink (userLv2.getChildFile ("GainFixture.lv2"), true));
        formats.addDefaultFormats();
    }

    // Returns an empty description when the plug-in is not found, because a fatal gtest assertion
    // cannot be used in a function that returns a value. The failure is still recorded.
    juce::PluginDescription find (const juce::String& format, const juce::String& location,
                                  const juce::String& searchPath = {})
    {
        juce::String error;
        const auto found = korvane::test::findRealPlugin (formats, format, location, searchPath, error);
        EXPECT_NE (found, nullptr) << error;
        return found != nullptr ? *found : juce::PluginDescription();
    }

    ScopedUserHome home;
    juce::AudioPluginFormatManager formats;
    // Made anew for each test, so the count of started children begins at zero and no verdict is
    // remembered from another test.
    PluginStateCheck check{juce::File (KORVANE_EXECUTABLE)};
};

struct RealCase
{
    const char* name;
    const char* format;
    // The location is a bundle path for VST3 and a URI for LV2. A URI does not say where the
    // bundle lies, so the LV2 cases also give a search path.
    juce::String location, searchPath;
};

void PrintTo (const RealCase& c, std::ostream* os)
{
    *os << c.name;
}

const RealCase fixtureVst3{"FixtureVst3", "VST3", korvane::test::fixtureVst3(), {}};
const RealCase fixtureLv2{"FixtureLv2", "LV2", korvane::test::fixtureLv2Uri, korvane::test::fixtureLv2Folder()};
const RealCase debianEgAmp{"DebianEgAmp", "LV2", egAmpUri, "/usr/lib/lv2"};

/** The check installed as the program installs it, and a plug-in slot loaded through the engine. */
struct StatesOfRealPlugins : StateCheckTest, ::testing::WithParamInterface<RealCase>
{
    void SetUp() override
    {
        StateCheckTest::SetUp();
        // Made once ~/.lv2 holds the fixture, so that its plug-in formats find it.
        engine = std::make_unique<CadenzorEngine> (home.getHome().getChildFile ("engine"), false);
        const auto& c = GetParam();
        description = find (c.format, c.location, c.searchPath);
        engine->getKnownPluginLocations().addKnownPlugin (description);
        // The block size of 256 matches the buffers that slotParameters passes to the slot.
        slot.prepare (44100, 256);
        // Hands over the address of a fixture member, so TearDown has to uninstall it before the
        // fixture is destroyed.
        HostedStateCheck::install (&check);
    }
    // The check is removed first so that nothing later can reach it. The slot then lets go of its
    // processor while the engine it was loaded through still exists.
    void TearDown() override
    {
        HostedStateCheck::install (nullptr);
        slot.clearProcessor();
        engine = nullptr;
    }

    // An empty result means the plug-in was loaded and the state, if one was given, was accepted.
    // A refused state gives the message, yet the plug-in is still in the slot.
    juce::String load (const juce::String& stateText)
    {
        return loadPluginIntoSlot (slot, *engine, description, stateText, 0);
    }

    /** The parameter values of the slot's processor, after a few blocks (an LV2 plug-in reports a
        restored state's values once it has run). */
    std::vector<double> slotParameters()
    {
        juce::AudioSampleBuffer in (2, 256), out (2, 256);
        in.clear();
        juce::MidiBuffer midi;
        // Four blocks of 256 samples at 44100 Hz are 1024 samples, about 23 ms of silence.
        for (int block = 0; block < 4; ++block)
            slot.process (in, out, 0, 44100, midi, nullptr, nullptr);

        std::vector<double> values;
        const auto processor = slot.getProcessor();
        EXPECT_NE (processor, nullptr);
        juce::StringArray names;
        if (processor != nullptr)
            processor->getParameterNames (names);
        // Without a processor the names stay empty, so the loop does not run and the null pointer
        // is not used. Values are stored in the order of the names, so an index into one fits the
        // other.
        for (int i = 0; i < names.size(); ++i)
            values.push_back (processor->getParameterValue (i));
        return values;
    }

    juce::PluginDescription description;
    std::unique_ptr<CadenzorEngine> engine;
    PluginManager slot;
};

/** The plug-ins a crafted state crashes in any build: lilv's reader fails on it before the plug-in. */
struct CrashingStatesOfRealPlugins : StatesOfRealPlugins
{
};

TEST_P (CrashingStatesOfRealPlugins, AreRefusedOnceAndTheSlotKeepsItsDefaults)
{
    ASSERT_EQ (load ({}), "");
    // An empty state loads the plug-in with its defaults, and these values are the baseline for
    // the comparison after the refusal.
    const auto defaults = slotParameters();

    const auto crafted = crashingLv2State();
    const auto refused = load (crafted);
    EXPECT_EQ (refused, "The saved state of " + description.name +
                            " was refused: the plug-in crashed when a test copy of the program restored it; the "
                            "plug-in keeps its default settings");
    ASSERT_NE (slot.getProcessor(), nullptr) << "the plug-in is loaded without the state";
    EXPECT_EQ (slotParameters(), defaults);
    // Two loads have happened but one child was started: loading without a state needs no check.
    EXPECT_EQ (check.getNumChildrenStarted(), 1);

    // The same state again gives the same message from memory, without risking another child.
    EXPECT_EQ (load (crafted), refused);
    EXPECT_EQ (check.getNumChildrenStarted(), 1) << "the verdict is remembered";
}

TEST_P (StatesOfRealPlugins, AStateTheySavedPassesOnceAndReachesThePlugin)
{
    ASSERT_EQ (load ({}), "");
    const auto processor = slot.getProcessor();
    ASSERT_NE (processor, nullptr);
    juce::StringArray names;
    processor->getParameterNames (names);
    const int gain = names.indexOf ("Gain");
    ASSERT_GE (gain, 0) << names.joinIntoString (", ");
    // Set directly on the processor, which gives a state that differs from the defaults once it is
    // saved.
    processor->setParameterValue (gain, 0.25);
    ASSERT_NEAR (slotParameters()[(size_t) gain], 0.25, 1e-3);
    const auto saved = processor->getStateText();
    ASSERT_EQ (load ({}), "");
    // Guards the rest of the test: if the default were close to 0.25, the rounds below would pass
    // even when the saved state never reached the plug-in.
    ASSERT_GT (std::abs (slotParameters()[(size_t) gain] - 0.25), 0.01) << "a fresh load has the defaults";

    // The first round starts the child and the second uses the remembered verdict. The gain is
    // checked both times, since a remembered pass must still hand the state to the plug-in.
    for (int round = 0; round < 2; ++round)
    {
        EXPECT_EQ (load (saved), "");
        EXPECT_NEAR (slotParameters()[(size_t) gain], 0.25, 1e-3);
        EXPECT_EQ (check.getNumChildrenStarted(), 1);
    }
}

INSTANTIATE_TEST_SUITE_P (PluginStates, StatesOfRealPlugins, ::testing::Values (fixtureVst3, fixtureLv2, debianEgAmp),
                          [] (const auto& info) { return std::string (info.param.name); });
// The crafted state is an LV2 one, so the VST3 fixture is left out. gtest ties tests to the
// fixture class they name, so the derived suite needs its own instantiation and does not run the
// tests of its base.
INSTANTIATE_TEST_SUITE_P (PluginStates, CrashingStatesOfRealPlugins, ::testing::Values (fixtureLv2, debianEgAmp),
                          [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
struct FakeCase
{
    const char* mode;
    // The middle part of the refusal; the test adds the plug-in's name before it and the note
    // about default settings after it.
    const char* reason;
    // The total after both checks, not the number started by the second one. It is 1 when the
    // first verdict is reused, and 0 when the executable fails its handshake, so that no child is
    // counted as checking the state.
    int childrenOnSecondCheck;
};

void PrintTo (const FakeCase& c, std::ostream* os)
{
    *os << c.mode;
}

struct StatesCheckedByFakeChildren : StateCheckTest, ::testing::WithParamInterface<FakeCase>
{
};

TEST_P (StatesCheckedByFakeChildren, AreRefusedWithTheReasonAndRememberedWhenItConcernsTheState)
{
    const auto& c = GetParam();
    // The 500 ms limit is what appears as "0.5 seconds" in the expected reason for "hang";
    // changing one means changing the other.
    PluginStateCheck fake (
        juce::File (KORVANE_FAKE_SCAN_CHILD_DIR).getChildFile (juce::String ("fake_scan_child_") + c.mode), 500);
    juce::PluginDescription description;
    description.name = "Fake Echo";
    description.pluginFormatName = "VST3";
    // The path leads nowhere, yet the reasons expected below are about the child, so the outcome
    // is decided by how the child behaves and not by looking for the plug-in first.
    description.fileOrIdentifier = "/nowhere/Fake.vst3";

    const auto started = juce::Time::getMillisecondCounterHiRes();
    const auto refusal = fake.check (description, "4.AAAAAA");
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - started, 10000.0) << "every wait is bounded";
    EXPECT_EQ (refusal, "The saved state of Fake Echo was refused: " + juce::String (c.reason) +
                            "; the plug-in keeps its default settings");
    // The same plug-in and state once more. The answer is ignored, because the count of children
    // is what shows whether the verdict was remembered.
    fake.check (description, "4.AAAAAA");
    EXPECT_EQ (fake.getNumChildrenStarted(), c.childrenOnSecondCheck);
    EXPECT_EQ (home.getUserFolder().getChildFile ("Scan").findChildFiles (juce::File::findFiles, false, "*").size(), 0)
        << "no request is left behind";
}

INSTANTIATE_TEST_SUITE_P (
    PluginStates, StatesCheckedByFakeChildren,
    ::testing::Values (
        FakeCase{"hang", "the plug-in did not finish restoring it within 0.5 seconds in a test copy of the program", 1},
        FakeCase{"crash", "the plug-in crashed when a test copy of the program restored it", 1},
        FakeCase{"wrongversion", "it could not be checked (Invalid Executable)", 0}),
    [] (const auto& info) { return std::string (info.param.mode); });
//==============================================================================
TEST_F (StateCheckTest, SavedFuzzInputsOfHostedStatesRunThroughTheCheckToTheirEnd)
{
    // The engine's own replay leaves the LV2 and VST3 inputs out; with the check they run, and the ones
    // that crash the plug-in end in a child.
    HostedStateCheck::install (&check);
    // Uninstalls the check however the test body is left. As a local it is destroyed before the
    // fixture, so the installed pointer is gone before the check it points at.
    const juce::ScopeGuard uninstall{[] { HostedStateCheck::install (nullptr); }};
    korvane::test::replaySavedInputs (juce::File (KORVANE_FUZZ_FIXTURES), "hosted_state_text",
                                      korvane::fuzz::hostedStateText);
    // A lower bound, so more saved inputs can be added without changing the test, while a replay
    // that skipped the check would leave the count at zero and fail.
    EXPECT_GE (check.getNumChildrenStarted(), 3) << "the LADSPA, LV2 and VST3 inputs were checked in children";
}
} // namespace
