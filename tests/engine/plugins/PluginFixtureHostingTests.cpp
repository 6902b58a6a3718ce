// Checks that this build hosts real plug-ins of every Linux format: our own VST3 and LV2 fixture and
// third-party LV2 and LADSPA plug-ins from Debian's packages.
#include "support/engine/RealPlugins.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

namespace
{

// One plug-in with a parameter setting and the gain it must lead to. A plug-in that is found by
// its file leaves searchPath empty.
struct HostedCase
{
    const char* format;
    juce::String location;   // file or URI
    juce::String searchPath; // LV2: the folder that holds the bundle
    const char* parameterName;
    float parameterValue; // normalised
    float expectedGain;   // output / input
};

void PrintTo (const HostedCase& c, std::ostream* os)
{
    *os << c.format << " " << c.location;
}

// Looks up the description first and makes the instance from it. Null means that either step
// failed, with the reason in error.
std::unique_ptr<juce::AudioPluginInstance> load (juce::AudioPluginFormatManager& formats, const HostedCase& c,
                                                 juce::String& error)
{
    const auto description = korvane::test::findRealPlugin (formats, c.format, c.location, c.searchPath, error);
    if (description == nullptr)
        return nullptr;
    return formats.createPluginInstance (*description, 44100.0, 256, error);
}

class RealPluginHosting : public ::testing::TestWithParam<HostedCase>
{
};

TEST_P (RealPluginHosting, ProcessesBlocksAndFollowsAParameter)
{
    const auto& c = GetParam();
    juce::AudioPluginFormatManager formats;
    formats.addDefaultFormats();
    // With a search path, location is a URI and no file, so the folder is what must exist. A
    // missing plug-in fails the test here instead of skipping it.
    const auto installed = c.searchPath.isNotEmpty() ? juce::File (c.searchPath) : juce::File (c.location);
    ASSERT_TRUE (installed.exists()) << installed.getFullPathName() << " is missing: scripts/setup installs it";

    juce::String error;
    auto instance = load (formats, c, error);
    ASSERT_NE (instance, nullptr) << error;

    // processBlock works in place, so the buffer needs room for the larger of the input and output
    // counts.
    const int channels = juce::jmax (instance->getTotalNumInputChannels(), instance->getTotalNumOutputChannels());
    instance->prepareToPlay (44100.0, 256);

    // Matches part of the name in any case; if several parameters match, the last one is used.
    juce::AudioProcessorParameter* param = nullptr;
    for (auto* p : instance->getParameters())
        if (p->getName (64).containsIgnoreCase (c.parameterName))
            param = p;
    ASSERT_NE (param, nullptr) << "no parameter " << c.parameterName;
    param->setValueNotifyingHost (c.parameterValue);

    juce::AudioBuffer<float> buffer (channels, 256);
    juce::MidiBuffer midi;
    float lastIn = 0, lastOut = 0;
    // Twenty blocks are 5120 samples, about 116 ms, which gives a plug-in that smooths its gain
    // time to settle. The input is written anew for each block because the output has replaced it.
    for (int block = 0; block < 20; ++block)
    {
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < 256; ++i)
                buffer.setSample (ch, i, 0.5f);
        lastIn = 0.5f;
        instance->processBlock (buffer, midi);
        lastOut = buffer.getSample (0, 255);
    }
    // Compares the very last sample of the first channel. The tolerance grows with the gain: 0.015
    // at a gain of 0.25, 0.03 at 1.
    EXPECT_NEAR (lastOut / lastIn, c.expectedGain, 0.01f + 0.02f * c.expectedGain);

    // The state's content is not compared; the call just has to work on a plug-in that has been
    // running.
    juce::MemoryBlock state;
    instance->getStateInformation (state);
    instance->releaseResources();
}

using korvane::test::fixtureLv2Folder;
using korvane::test::fixtureLv2Uri;
using korvane::test::fixtureVst3;

INSTANTIATE_TEST_SUITE_P (LinuxFormats, RealPluginHosting,
                          ::testing::Values (HostedCase{"VST3", fixtureVst3(), {}, "Gain", 0.25f, 0.25f},
                                             HostedCase{"LV2", fixtureLv2Uri, fixtureLv2Folder(), "Gain", 0.25f, 0.25f},
                                             // eg-amp's gain runs from -90 to 24 dB: 90/114 is 0 dB
                                             HostedCase{"LV2", "http://lv2plug.in/plugins/eg-amp", "/usr/lib/lv2",
                                                        "Gain", 90.0f / 114.0f, 1.0f},
                                             HostedCase{"LADSPA", "/usr/lib/ladspa/amp.so", {}, "Gain", 0.5f, 0.5f}));

} // namespace
