// The one table of plug-in formats: its names are stored in patches and lists and sent through the scan
// protocol, so they must read exactly as those files and peers have them.
#include "engine/plugins/PluginFormats.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
TEST (PluginFormats, TheStoredNamesStayAsWrittenAndAreFoundExactly)
{
    // The names are spelled out here instead of being taken from the table, so that renaming a row
    // fails the test.
    const std::pair<const PluginFormat*, const char*> stored[] = {{&PluginFormats::vst3, "VST3"},
                                                                  {&PluginFormats::lv2, "LV2"},
                                                                  {&PluginFormats::ladspa, "LADSPA"},
                                                                  {&PluginFormats::vst, "VST"},
                                                                  {&PluginFormats::audioUnit, "AudioUnit"},
                                                                  {&PluginFormats::builtIn, "Built-in"},
                                                                  {&PluginFormats::midiMachine, "MidiMachine"},
                                                                  {&PluginFormats::cabinet, "Cabinet"},
                                                                  {&PluginFormats::reverb, "Reverb"}};
    for (const auto& [format, name] : stored)
    {
        EXPECT_STREQ (format->name, name);
        // Compares addresses: find must return the table's own row, not an equal copy.
        EXPECT_EQ (PluginFormats::find (name), format) << name;
        // All names here contain a capital, so their lower-case forms must find nothing. The
        // condition allows for a future name that is lower case throughout.
        EXPECT_EQ (PluginFormats::find (juce::String (name).toLowerCase()),
                   juce::String (name).toLowerCase() == name ? format : nullptr)
            << "compared exactly: " << name;
    }
    EXPECT_EQ (PluginFormats::find ({}), nullptr);
    // Equal counts catch a format added to one list and forgotten in the other.
    EXPECT_EQ (std::size (PluginFormats::all), std::size (stored)) << "every format has its row in all";

    // insert reports false for a name that is already in the set, so two rows sharing a name fail
    // here.
    std::set<juce::String> names;
    for (const auto* format : PluginFormats::all)
        EXPECT_TRUE (names.insert (format->name).second) << format->name;
}
} // namespace
