/*
 * Checks the name shown for a plug-in: VST, VST3 and AudioUnit add a short suffix in brackets,
 * other formats leave the name plain.
 */
#include "engine/plugins/PluginDisplayName.h"

#include <gtest/gtest.h>

namespace
{

TEST (PluginDisplayName, SuffixByFormat)
{
    struct Case
    {
        const char* format;
        const char* expected;
    };
    // Formats are compared exactly, so lower-case "vst3" gets no suffix.
    for (const auto& c : {Case{"VST", "Amp (VST)"}, Case{"VST3", "Amp (VST3)"}, Case{"AudioUnit", "Amp (AU)"},
                          Case{"LV2", "Amp"}, Case{"LADSPA", "Amp"}, Case{"Built-in", "Amp"},
                          Case{"MidiMachine", "Amp"}, Case{"vst3", "Amp"}, Case{"", "Amp"}})
    {
        juce::PluginDescription d;
        d.name = "Amp";
        d.pluginFormatName = c.format;
        EXPECT_EQ (pluginDisplayName (d), juce::String (c.expected)) << c.format;
    }
}

} // namespace
