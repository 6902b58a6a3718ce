#include "engine/plugins/PluginFormats.h"

const PluginFormat* PluginFormats::find (const juce::String& name)
{
    for (const auto* format : all)
        if (name == format->name)
            return format;
    return nullptr;
}
