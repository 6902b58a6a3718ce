// Debian's LADSPA and LV2 plug-ins of one and of several parameters: each parameter reads what the plug-in
// runs with from the start (a LADSPA amplifier's 0 dB once read -70 dB, and was saved and shown so), and
// reads the same after its state is saved, the plug-in destroyed and a new one restored from the text.
#include "engine/plugins/PluginManager.h"
#include "support/engine/RealPlugins.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

namespace
{
constexpr int sampleRate = 44100;
constexpr int blockSize = 256;

struct Default
{
    const char* parameter; // a part of its name
    double value;          // what its text reads on a new instance
};

struct RestartCase
{
    const char* format;
    juce::String location;   // file or URI
    juce::String searchPath; // LV2: the folder of the bundles
    juce::String installed;  // the file or bundle the package installs
    const char* package;
    std::vector<Default> defaults;
    juce::StringArray meters; // parameters the plug-in writes (LADSPA's control outputs), not the user
};

void PrintTo (const RestartCase& c, std::ostream* os)
{
    *os << c.format << " " << c.location;
}

struct Reading
{
    double value;
    juce::String text;
};

int numParameters (VSTHostProcessor& processor)
{
    juce::StringArray names;
    processor.getParameterNames (names);
    return names.size();
}

std::vector<Reading> readAll (VSTHostProcessor& processor)
{
    std::vector<Reading> all;
    for (int i = 0; i < numParameters (processor); ++i)
        all.push_back ({processor.getParameterValue (i), processor.getParameterText (i)});
    return all;
}

class RestoredParameters : public ::testing::TestWithParam<RestartCase>
{
protected:
    void SetUp() override
    {
        const auto& c = GetParam();
        if (! juce::File (c.installed).exists())
            GTEST_SKIP() << c.installed << " is not installed (Debian's " << c.package << ")";
        formats.addDefaultFormats();
        juce::String error;
        const auto found = korvane::test::findRealPlugin (formats, c.format, c.location, c.searchPath, error);
        ASSERT_NE (found, nullptr) << error;
        description = *found;
    }

    VSTHostProcessor::Ptr load()
    {
        juce::String error;
        auto processor = VSTHostProcessor::createHostedPlugin (formats, description, sampleRate, blockSize, error);
        EXPECT_NE (processor, nullptr) << error;
        return processor;
    }

    /** Plays a few blocks through a slot, as the program does between a change and a save (JUCE's LV2
        host hands a parameter to its port in the next block). */
    static void play (const VSTHostProcessor::Ptr& processor)
    {
        PluginManager slot;
        slot.prepare (sampleRate, blockSize);
        slot.setProcessor (processor, 12);
        juce::AudioSampleBuffer in (2, blockSize), out (2, blockSize);
        in.clear();
        juce::MidiBuffer midi;
        for (int b = 0; b < 4; ++b)
            slot.process (in, out, 0, sampleRate, midi, nullptr, nullptr);
        slot.setProcessor (nullptr, 12);
    }

    juce::AudioPluginFormatManager formats;
    juce::PluginDescription description;
};

TEST_P (RestoredParameters, ANewPluginReadsItsDefaultsAndEachParameterReadsWhatItRunsWith)
{
    auto processor = load();
    ASSERT_NE (processor, nullptr);
    juce::StringArray names;
    processor->getParameterNames (names);

    for (const auto& d : GetParam().defaults)
    {
        int index = -1;
        for (int i = 0; i < names.size() && index < 0; ++i)
            if (names[i].containsIgnoreCase (d.parameter))
                index = i;
        ASSERT_GE (index, 0) << "no parameter " << d.parameter << " in " << names.joinIntoString (", ");
        EXPECT_NEAR (processor->getParameterText (index).getDoubleValue(), d.value, 1e-3)
            << names[index] << " reads " << processor->getParameterText (index);
    }

    // A parameter moved away and set back to the value it read runs as before: it read the value it ran with.
    const auto before = readAll (*processor);
    for (int i = 0; i < (int) before.size(); ++i)
    {
        if (GetParam().meters.contains (names[i]))
            continue;
        processor->setParameterValue (i, before[(size_t) i].value < 0.5 ? 0.75 : 0.25);
        processor->setParameterValue (i, before[(size_t) i].value);
        EXPECT_EQ (processor->getParameterText (i), before[(size_t) i].text) << names[i];
    }
}

TEST_P (RestoredParameters, EveryParameterReadsTheSameAfterSaveDestroyAndRestore)
{
    auto processor = load();
    ASSERT_NE (processor, nullptr);
    // Every other parameter moved, the rest left at their defaults: both must come back.
    for (int i = 0; i < numParameters (*processor); i += 2)
        processor->setParameterValue (i, 0.3 + 0.1 * (i % 5));
    play (processor);
    const auto saved = readAll (*processor);
    const auto state = processor->getStateText();
    processor = nullptr;

    processor = load();
    ASSERT_NE (processor, nullptr);
    ASSERT_EQ (processor->restoreState (state), juce::String());
    const auto restored = readAll (*processor);
    ASSERT_EQ (restored.size(), saved.size());
    for (size_t i = 0; i < saved.size(); ++i)
    {
        if (GetParam().meters.contains (processor->getParameterName ((int) i)))
            continue;
        EXPECT_NEAR (restored[i].value, saved[i].value, 1e-4) << processor->getParameterName ((int) i);
        EXPECT_EQ (restored[i].text, saved[i].text) << processor->getParameterName ((int) i);
    }
}

INSTANTIATE_TEST_SUITE_P (
    DebiansPlugins, RestoredParameters,
    ::testing::Values (RestartCase{"LADSPA",
                                   "/usr/lib/ladspa/amp_1181.so",
                                   {},
                                   "/usr/lib/ladspa/amp_1181.so",
                                   "swh-plugins",
                                   {{"gain", 0.0}},
                                   {}},
                       RestartCase{"LADSPA",
                                   "/usr/lib/ladspa/sc4_1882.so",
                                   {},
                                   "/usr/lib/ladspa/sc4_1882.so",
                                   "swh-plugins",
                                   {{"Ratio", 1.0}, {"Threshold", 0.0}, {"Makeup", 0.0}, {"Knee", 3.25}},
                                   {"Amplitude (dB)", "Gain reduction (dB)"}},
                       RestartCase{"LV2",
                                   "http://plugin.org.uk/swh-plugins/amp",
                                   "/usr/lib/lv2",
                                   "/usr/lib/lv2/amp-swh.lv2",
                                   "swh-lv2",
                                   {{"gain", 0.0}},
                                   {}},
                       RestartCase{"LV2",
                                   "http://plugin.org.uk/swh-plugins/sc4",
                                   "/usr/lib/lv2",
                                   "/usr/lib/lv2/sc4-swh.lv2",
                                   "swh-lv2",
                                   {{"Ratio", 1.0}, {"Threshold", 0.0}, {"Makeup", 0.0}, {"Knee", 3.25}},
                                   {}}));

} // namespace
