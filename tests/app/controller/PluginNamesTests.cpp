// The names the plug-in lists show: twins, whose names read alike in the lists' capitals, carry their
// format; every other name stays as the plug-in gives it.
#include "app/controller/PluginNames.h"

#include <gtest/gtest.h>

namespace
{
// The identifier joins format and name, so "Amp" gives "LV2:Amp" and "LADSPA:Amp" for its two
// formats, while two calls with equal arguments give descriptions that are alike in these three
// fields.
juce::PluginDescription describe (const juce::String& name, const juce::String& format)
{
    juce::PluginDescription d;
    d.name = name;
    d.pluginFormatName = format;
    d.fileOrIdentifier = format + ":" + name;
    return d;
}

TEST (ListedPluginNames, TwinsOfDifferentFormatsCarryTheirFormat)
{
    struct Case
    {
        const char* what;
        juce::Array<juce::PluginDescription> list;
        juce::StringArray shown;
    };
    // Twins are compared without letter case, yet each keeps its own spelling: "mda DX10" and "MDA
    // DX10" become "mda DX10 (Built-in)" and "MDA DX10 (LV2)". Beside a VST3 twin the LV2 one
    // stays plain.
    const Case cases[] = {
        {"names of their own", {describe ("Amp", "LV2"), describe ("Delay", "LADSPA")}, {"Amp", "Delay"}},
        {"one name in two formats",
         {describe ("Amp", "LV2"), describe ("Amp", "LADSPA"), describe ("Delay", "LV2")},
         {"Amp (LV2)", "Amp (LADSPA)", "Delay"}},
        {"a built-in and a hosted build, letter case aside",
         {describe ("mda DX10", "Built-in"), describe ("MDA DX10", "LV2"), describe ("mda JX10", "Built-in")},
         {"mda DX10 (Built-in)", "MDA DX10 (LV2)", "mda JX10"}},
        {"a VST3 build already says its format",
         {describe ("Amp", "VST3"), describe ("Amp", "LV2")},
         {"Amp (VST3)", "Amp"}},
        {"one plug-in found twice in one format", {describe ("Amp", "LV2"), describe ("Amp", "LV2")}, {"Amp", "Amp"}},
        {"an empty list", {}, {}},
    };
    // The arrays are compared whole, so the names must come back in the list's order, one for each
    // entry.
    for (const auto& c : cases)
        EXPECT_EQ (listedPluginNames (c.list), c.shown) << c.what;
}
} // namespace
