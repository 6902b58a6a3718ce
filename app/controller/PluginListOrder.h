#pragma once

#include "app/controller/OrderedPlugins.h"

#include <algorithm>

/** Fills list with types in their order (JUCE's addType puts each new type first). */
inline void setTypesInOrder (juce::KnownPluginList& list, const juce::Array<juce::PluginDescription>& types)
{
    list.clear();
    for (int i = types.size(); --i >= 0;)
        list.addType (types.getReference (i));
}

/** The descriptions of a stored list (a "KNOWNPLUGINS" element) in the order that
    KnownPluginList::recreateFromXml and then sort (sortAlphabetically, forwards) give them, without the
    quadratic cost of filling a KnownPluginList first. */
inline juce::Array<juce::PluginDescription> readAlphabeticalPluginList (const juce::XmlElement& xml)
{
    OrderedPlugins read;
    if (xml.hasTagName ("KNOWNPLUGINS"))
        for (const auto* element : xml.getChildIterator())
        {
            juce::PluginDescription description;
            if (! element->hasTagName ("BLACKLISTED") && description.loadFromXml (*element))
                read.add (description);
        }

    // recreateFromXml puts each new type first; the sort is stable, so equal names keep that order.
    auto types = read.getTypes();
    std::reverse (types.begin(), types.end());
    std::stable_sort (types.begin(), types.end(),
                      [] (const auto& a, const auto& b) { return a.name.compareNatural (b.name, false) < 0; });
    return types;
}
