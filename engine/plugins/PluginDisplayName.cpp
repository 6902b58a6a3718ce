#include "engine/plugins/PluginDisplayName.h"

juce::String pluginDisplayName (const juce::PluginDescription& description)
{
    static const std::pair<const char*, const char*> suffixes[] = {
        {"VST", " (VST)"},
        {"VST3", " (VST3)"},
        {"AudioUnit", " (AU)"},
    };
    for (const auto& [format, suffix] : suffixes)
        if (description.pluginFormatName == format)
            return description.name + suffix;
    return description.name;
}
