#pragma once

#include "app/controller/KorvaneInterface.h"
#include "app/controller/OrderedPlugins.h"
#include "app/controller/SettingsKeys.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace korvane::test
{

/** A hosted plug-in's description with no category: an instrument takes no audio in, an effect plays in
    the guitar's audio path, stereo in and out. */
inline juce::PluginDescription describePlugin (const juce::String& name, const juce::String& format,
                                               const juce::String& fileOrIdentifier, bool instrument)
{
    juce::PluginDescription d;
    d.name = name;
    d.pluginFormatName = format;
    d.fileOrIdentifier = fileOrIdentifier;
    d.isInstrument = instrument;
    d.numInputChannels = instrument ? 0 : 2;
    d.numOutputChannels = 2;
    return d;
}

/** Makes descriptions part of the controller's lists, as the plug-in manager's "show" does. */
inline void showPlugins (KorvaneInterface& controller, const juce::Array<juce::PluginDescription>& descriptions)
{
    juce::KnownPluginList shown;
    for (const auto& description : descriptions)
        shown.addType (description);
    controller.getSettings()->setValue (SettingsKeys::selectedPlugins, shown.createXml().get());
    controller.rebuildKnownPlugins();
}

/** count hosted plug-in descriptions as a large collection has them: identifiers that share a long
    prefix (as LV2 URIs and the paths of one folder do), distinct names in shuffled order, every other
    one an instrument, and the categories taken in turn from categories (none when it is empty). */
inline juce::Array<juce::PluginDescription> makeHostedPlugins (int count, const juce::StringArray& categories = {})
{
    juce::Array<juce::PluginDescription> types;
    for (int i = 0; i < count; ++i)
    {
        auto d = describePlugin ("Plug-in " + juce::String ((i * 7919) % count), "LV2",
                                 "https://plugins.example.invalid/collection/plugin-" + juce::String (i), (i % 2) == 0);
        d.uniqueId = i;
        if (! categories.isEmpty())
            d.category = categories[i % categories.size()];
        types.add (d);
    }
    return types;
}

/** 2^bits LV2-style identifiers that all have one juce::String::hash: each is one prefix and bits pairs,
    "aÉ" or "bd", which add the same to that unseeded multiply-by-101 hash (as a plug-in bundle may
    choose its URIs). */
inline juce::StringArray makeCollidingIdentifiers (int bits)
{
    juce::StringArray identifiers;
    for (int i = 0; i < (1 << bits); ++i)
    {
        juce::String identifier ("urn:collide:");
        for (int bit = 0; bit < bits; ++bit)
            identifier << (((i >> bit) & 1) != 0 ? juce::String (juce::CharPointer_UTF8 ("a\xc3\x89")) : "bd");
        identifiers.add (identifier);
    }
    return identifiers;
}

/** Text made of bytes one character each, as JUCE's LADSPA and LV2 hosts read UTF-8 names. */
inline juce::String bytewise (const char* bytes)
{
    juce::String text;
    for (auto* p = bytes; *p != 0; ++p)
        text += juce::String::charToString ((juce::juce_wchar) (unsigned char) *p);
    return text;
}

/** The names of plug-in descriptions, in their order; only those of one format when onlyFormat is
    given. */
inline juce::StringArray namesOf (const juce::Array<juce::PluginDescription>& types,
                                  const juce::String& onlyFormat = {})
{
    juce::StringArray names;
    for (const auto& d : types)
        if (onlyFormat.isEmpty() || d.pluginFormatName == onlyFormat)
            names.add (d.name);
    return names;
}

/** The names in a plug-in list (a juce::KnownPluginList or the controller's OrderedPlugins), in list
    order; only those of one format when onlyFormat is given. */
template <typename List>
juce::StringArray namesOf (const List& list, const juce::String& onlyFormat = {})
{
    return namesOf (list.getTypes(), onlyFormat);
}

} // namespace korvane::test
