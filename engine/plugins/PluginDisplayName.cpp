/*
 * Takes the suffix from the format table, so a description of an unknown format shows its bare
 * name.
 */
#include "engine/plugins/PluginDisplayName.h"

#include "engine/plugins/PluginFormats.h"

juce::String pluginDisplayName (const juce::PluginDescription& description)
{
    if (const auto* format = PluginFormats::find (description.pluginFormatName))
        return description.name + format->suffix;
    return description.name;
}
