// Real plug-ins of every Linux format loaded, played, changed and restored through VSTHostProcessor and a
// plug-in slot: our own VST3 and LV2 fixture and Debian's LV2 and LADSPA amplifiers.
#include "engine/plugins/PluginManager.h"

#include "support/AllocationCounter.h"
#include "support/engine/RealPlugins.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace
{

// The plug-in, the slot and the test buffers all use this length, so one call of process fills a
// whole buffer.
constexpr int blockSize = 256;
constexpr int sampleRate = 44100;

// Describes one plug-in to load and two settings of its gain parameter, each with the gain that
// should be measured for it.
struct HostedCase
{
    const char* format;
    juce::String location;   // file or URI
    juce::String searchPath; // LV2: the folder that holds the bundle
    const char* parameterName;
    float firstValue, firstGain; // normalised parameter value and the output / input it gives
    float secondValue, secondGain;
    // Left empty where there are no names to compare; the program test then skips that part.
    juce::StringArray programs;
};

void PrintTo (const HostedCase& c, std::ostream* os)
{
    *os << c.format << " " << c.location;
}

using korvane::test::findRealPlugin;
using korvane::test::fixtureLv2Folder;
using korvane::test::fixtureLv2Uri;
using korvane::test::fixtureVst3;

// Each test gets a newly loaded plug-in in its own slot, with the index of the gain parameter
// already looked up. Sound is measured through the slot, while values and states go directly to
// the processor.
class HostedPlugin : public ::testing::TestWithParam<HostedCase>
{
protected:
    void SetUp() override
    {
        const auto& c = GetParam();
        // Has to come before the search and the loading, which both go through these formats.
        formats.addDefaultFormats();
        // An LV2 location is a URI and not a path, so the folder with the bundle is checked
        // instead. A failed ASSERT in SetUp also keeps the test body from running.
        const auto installed = c.searchPath.isNotEmpty() ? juce::File (c.searchPath) : juce::File (c.location);
        ASSERT_TRUE (installed.exists()) << installed.getFullPathName() << " is missing: scripts/setup installs it";

        juce::String error;
        const auto found = findRealPlugin (formats, c.format, c.location, c.searchPath, error);
        ASSERT_NE (found, nullptr) << error;
        description = *found;
        processor = VSTHostProcessor::createHostedPlugin (formats, description, sampleRate, blockSize, error);
        ASSERT_NE (processor, nullptr) << error;
        ASSERT_TRUE (processor->isPrepared()) << "a hosted plug-in is prepared when it is loaded";
        slot.prepare (sampleRate, blockSize);
        slot.setProcessor (processor, 12);

        juce::StringArray names;
        processor->getParameterNames (names);
        // Matches part of a name and ignores case; if several names match, the last one wins.
        // Without a match the index stays -1 and the assertion below fails.
        for (int i = 0; i < names.size(); ++i)
            if (names[i].containsIgnoreCase (c.parameterName))
                parameter = i;
        ASSERT_GE (parameter, 0) << "no parameter " << c.parameterName << " in " << names.joinIntoString (", ");
    }

    // The output / input ratio after a few blocks of a constant 0.5 on both channels.
    float measureGain (int blocks = 8)
    {
        juce::AudioSampleBuffer in (2, blockSize), out (2, blockSize);
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill (in.getWritePointer (c), 0.5f, blockSize);
        // Only the last sample of the last block is read, so a change of value or of processor has
        // 8 * 256 = 2048 samples, about 46 ms, to settle.
        for (int b = 0; b < blocks; ++b)
        {
            out.clear();
            EXPECT_TRUE (slot.process (in, out, 0, sampleRate, midi, nullptr, nullptr));
        }
        EXPECT_FLOAT_EQ (out.getSample (0, blockSize - 1), out.getSample (1, blockSize - 1))
            << "both sides carry the plug-in's output";
        // Dividing by the input of 0.5 gives the gain: an output of 0.125 means 0.25.
        return out.getSample (0, blockSize - 1) / 0.5f;
    }

    // The fixed part keeps some room at gain 0, where a purely relative tolerance would be 0. Gain
    // 1 allows 0.03.
    static float tolerance (float gain) { return 0.01f + 0.02f * gain; }

    // Members are destroyed in reverse order, so the formats declared first outlive the processor
    // and the slot.
    juce::AudioPluginFormatManager formats;
    juce::PluginDescription description;
    VSTHostProcessor::Ptr processor;
    PluginManager slot;
    juce::MidiBuffer midi;
    int parameter = -1;
};

TEST_P (HostedPlugin, PlaysFollowsAParameterAndRestoresItsState)
{
    const auto& c = GetParam();
    EXPECT_EQ (processor->getInstanceKind(), VSTHostProcessor::hostedPluginKind);
    EXPECT_EQ (processor->getSynth(), nullptr);
    EXPECT_EQ (processor->getEffect(), nullptr);

    processor->setParameterValue (parameter, c.firstValue);
    EXPECT_NEAR (processor->getParameterValue (parameter), c.firstValue, 1e-3);
    EXPECT_NEAR (measureGain(), c.firstGain, tolerance (c.firstGain));
    EXPECT_GT (processor->getOutputLevel(), 0.0f);

    // Saved while the first value is set. The second value is then set and heard, so the restore
    // has something to undo.
    const auto saved = processor->getStateText();
    EXPECT_TRUE (saved.isNotEmpty());

    processor->setParameterValue (parameter, c.secondValue);
    EXPECT_NEAR (measureGain(), c.secondGain, tolerance (c.secondGain));

    // restoreState returns an empty string on success and a description of the problem otherwise.
    EXPECT_EQ (processor->restoreState (saved), "");
    EXPECT_NEAR (measureGain(), c.firstGain, tolerance (c.firstGain)) << "the restored state is heard";
    EXPECT_NEAR (processor->getParameterValue (parameter), c.firstValue, 1e-3);

    EXPECT_TRUE (processor->restoreState ("12.nonsense").isNotEmpty());
    EXPECT_NEAR (measureGain(), c.firstGain, tolerance (c.firstGain)) << "a rejected state changes nothing";
}

TEST_P (HostedPlugin, ADamagedSavedStateIsRefusedAndThePluginKeepsItsDefaults)
{
    // Measured before any parameter is touched, as the reference for the new instance below.
    const auto defaultGain = measureGain();
    processor->setParameterValue (parameter, GetParam().secondValue);
    const auto saved = processor->getStateText();
    // The checksum follows the last '|', and the state's data comes before it.
    const int separator = saved.lastIndexOfChar ('|');
    ASSERT_GT (separator, 0) << "a saved state carries its checksum: " << saved;

    // One changed character in the middle of the data: these states once crashed JUCE's LV2 host (lilv) and
    // overflowed the VST3 fixture's heap.
    auto damaged = saved;
    // Half the separator's index lies within the data, so the checksum stays as it was and no
    // longer fits. An 'A' becomes 'B' and anything else 'A', so the character is certain to
    // change.
    const int at = separator / 2;
    damaged = damaged.replaceSection (at, 1, saved[at] == 'A' ? "B" : "A");

    juce::String error;
    // A second instance still has its defaults, whereas the first one is at the second value. It
    // also replaces the first in the slot, so that measureGain hears it.
    auto fresh = VSTHostProcessor::createHostedPlugin (formats, description, sampleRate, blockSize, error);
    ASSERT_NE (fresh, nullptr) << error;
    slot.setProcessor (fresh, 12);
    error = fresh->restoreState (damaged);
    EXPECT_TRUE (error.contains ("checksum does not match")) << error;
    EXPECT_NEAR (measureGain(), defaultGain, tolerance (defaultGain)) << "the plug-in keeps its defaults";

    EXPECT_EQ (fresh->restoreState (saved), "") << "the undamaged text is taken";
}

/** Debian's mono amplifier, loaded from the description the scan gives. */
struct HostedLadspaPlugin : ::testing::Test
{
    void SetUp() override
    {
        formats.addDefaultFormats();
        juce::String error;
        found = findRealPlugin (formats, "LADSPA", "/usr/lib/ladspa/amp.so", {}, error);
        ASSERT_NE (found, nullptr) << error;
        processor = VSTHostProcessor::createHostedPlugin (formats, *found, sampleRate, blockSize, error);
        ASSERT_NE (processor, nullptr) << error;
    }

    juce::AudioPluginFormatManager formats;
    // Kept after SetUp, so that the tests can compare the loaded instance with what the scan
    // reported.
    std::unique_ptr<juce::PluginDescription> found;
    VSTHostProcessor::Ptr processor;
};

TEST_F (HostedLadspaPlugin, IsShownAndIdentifiedAsTheScanFoundIt)
{
    // The instance calls itself by its label ("amp_mono") and its own id; the lists, the drop-downs and
    // the patches know it by the scanned name and index.

    EXPECT_EQ (processor->getDisplayName(), found->name);
    // isDuplicateOf goes by the file and the id, so the processor has to report the scanned ones
    // and not those of the instance.
    EXPECT_TRUE (processor->getPluginDescription().isDuplicateOf (*found));
}

TEST_F (HostedLadspaPlugin, StatesThatDoNotFitItsParametersAreRefused)
{
    const int numParameters = processor->getInstance().getParameters().size();
    ASSERT_GT (numParameters, 0);

    // JUCE's base64 text starts with the number of bytes and a dot, which is why "0." below stands
    // for an empty block.
    const auto floats = [] (std::vector<float> values)
    { return juce::MemoryBlock (values.data(), values.size() * sizeof (float)).toBase64Encoding(); };
    // One float for each parameter is the only size that fits; the first vector has one more.
    std::vector<float> oneTooMany ((size_t) numParameters + 1, 0.5f), good ((size_t) numParameters, 0.5f);
    auto notANumber = good, infinite = good;
    // One bad number is at the end and the other at the start, so a check of only the first or
    // only the last value would miss one of them.
    notANumber.back() = std::numeric_limits<float>::quiet_NaN();
    infinite.front() = -std::numeric_limits<float>::infinity();

    const struct
    {
        juce::String text;
        const char* problem;
    } cases[] = {
        {"0.", "has 0 bytes"}, // once read past the empty state inside the host
        {floats (oneTooMany), "parameters need"},
        {juce::MemoryBlock (good.data(), 3).toBase64Encoding(), "has 3 bytes"},
        {floats (notANumber), "not a finite number"},
        {floats (infinite), "not a finite number"},
    };
    // 0.25 differs from the 0.5 that fills the test states, so a state applied only in part would
    // show.
    processor->setParameterValue (0, 0.25);
    for (const auto& c : cases)
    {
        const auto problem = processor->restoreState (c.text);
        EXPECT_TRUE (problem.contains (c.problem)) << c.text << ": " << problem;
        EXPECT_NEAR (processor->getParameterValue (0), 0.25, 1e-3) << c.text << ": nothing was applied";
    }
    // The same encoding with the right number of finite values is accepted, so the refusals above
    // come from the contents and not from the format.
    EXPECT_EQ (processor->restoreState (floats (good)), "");
    EXPECT_NEAR (processor->getParameterValue (0), 0.5, 1e-3);
}

TEST_P (HostedPlugin, NamesItselfAndListsItsPrograms)
{
    const auto& c = GetParam();
    EXPECT_EQ (processor->getName(), processor->getInstance().getName());
    // Shown by the name the scan found it under (which a LADSPA instance does not call itself).
    EXPECT_EQ (processor->getDisplayName(), description.name + (juce::String (c.format) == "VST3" ? " (VST3)" : ""));
    if (! c.programs.isEmpty())
    {
        juce::StringArray programs;
        processor->getProgramNames (programs);
        EXPECT_EQ (programs, c.programs);
        // Index 1 is the second name in the list, so a processor that stays on the first program
        // fails here.
        processor->setCurrentProgram (1);
        EXPECT_EQ (processor->getCurrentProgram(), 1);
    }
}

TEST_P (HostedPlugin, KeepsItsMidiChangesToItself)
{
    // The slot is handed this member buffer in both blocks. A JUCE plug-in may change the MIDI
    // buffer it processes, so without a copy the event could vanish or others could be added.
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 10);
    measureGain (2);
    EXPECT_EQ (midi.getNumEvents(), 1) << "a plug-in plays a copy of the block's MIDI";
}

// Listed in program order: index 1, which the program test selects, is "Half".
juce::StringArray fixturePrograms()
{
    return {"Unity", "Half"};
}

// The search path is given only for the LV2 cases, whose location is a URI; the other formats are
// found by their file. Where a value and its gain are equal, the parameter acts as a plain factor.
INSTANTIATE_TEST_SUITE_P (
    LinuxFormats, HostedPlugin,
    ::testing::Values (
        HostedCase{"VST3", fixtureVst3(), {}, "Gain", 0.25f, 0.25f, 1.0f, 1.0f, fixturePrograms()},
        HostedCase{"LV2", fixtureLv2Uri, fixtureLv2Folder(), "Gain", 0.25f, 0.25f, 1.0f, 1.0f, fixturePrograms()},
        // eg-amp's gain runs from -90 to 24 dB: 90/114 is 0 dB, 0 is -90 dB
        HostedCase{
            "LV2", "http://lv2plug.in/plugins/eg-amp", "/usr/lib/lv2", "Gain", 90.0f / 114.0f, 1.0f, 0.0f, 0.0f, {}},
        HostedCase{"LADSPA", "/usr/lib/ladspa/amp.so", {}, "Gain", 0.5f, 0.5f, 0.25f, 0.25f, {}}));

//==============================================================================
// Debian's C plug-ins allocate nothing themselves, so these show that hosting them adds nothing either.
// (Our own fixture is left out: JUCE's VST3 plug-in side allocates in every block.)
class HostedPluginInSlot : public ::testing::TestWithParam<HostedCase>
{
};

TEST_P (HostedPluginInSlot, RunsWithoutAllocatingWhileItIsSwapped)
{
    const auto& c = GetParam();
    juce::AudioPluginFormatManager formats;
    formats.addDefaultFormats();
    juce::String error;
    const auto found = findRealPlugin (formats, c.format, c.location, c.searchPath, error);
    ASSERT_NE (found, nullptr) << error;

    PluginManager slot;
    slot.prepare (sampleRate, blockSize);
    auto first = VSTHostProcessor::createHostedPlugin (formats, *found, sampleRate, blockSize, error);
    // Two instances of the same plug-in, so that a swap really exchanges the object that is
    // playing.
    auto second = VSTHostProcessor::createHostedPlugin (formats, *found, sampleRate, blockSize, error);
    ASSERT_NE (second, nullptr) << error;

    juce::AudioSampleBuffer in (2, blockSize), out (2, blockSize);
    in.clear();
    juce::MidiBuffer midi;
    slot.setProcessor (first, 12);
    // Whatever is allocated on first use happens in these blocks, before anything is counted.
    for (int b = 0; b < 3; ++b)
        slot.process (in, out, 0, sampleRate, midi, nullptr, nullptr); // warm-up
    // The second instance also has to play a block before the count, and processAndAdd runs the
    // slot's other way of processing once.
    slot.setProcessor (second, 12);
    slot.processAndAdd (in, out, 0, sampleRate, midi, nullptr, nullptr, 1.0f);
    slot.setProcessor (first, 12);

    // Created after the last setProcessor, so only the audio calls are counted and not the swap
    // request itself.
    korvane::test::AllocationCounter counter;
    slot.process (in, out, 0, sampleRate, midi, nullptr, nullptr); // first plays, second rings out
    slot.process (in, out, 0, sampleRate, midi, nullptr, nullptr);
    EXPECT_EQ (counter.getCount(), 0u);
}

// The values and gains are 0 because this test does not read them; it uses only the format, the
// location and the search path.
INSTANTIATE_TEST_SUITE_P (
    DebianPlugins, HostedPluginInSlot,
    ::testing::Values (HostedCase{"LV2", "http://lv2plug.in/plugins/eg-amp", "/usr/lib/lv2", "Gain", 0, 0, 0, 0, {}},
                       HostedCase{"LADSPA", "/usr/lib/ladspa/amp.so", {}, "Gain", 0, 0, 0, 0, {}}));

} // namespace
