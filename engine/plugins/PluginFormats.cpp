/*
 * Finds formats by walking the table; folderOf builds on find, so an unknown name gives null in
 * both.
 */
#include "engine/plugins/PluginFormats.h"

const PluginFormat* PluginFormats::find (const juce::String& name)
{
    for (const auto* format : all)
        if (name == format->name)
            return format;
    return nullptr;
}

const UserFolderChild* PluginFormats::folderOf (const juce::String& name)
{
    const auto* format = find (name);
    return format != nullptr ? format->folder : nullptr;
}
