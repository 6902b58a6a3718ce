#pragma once

#include "app/controller/OrderedPlugins.h"

#include <algorithm>
#include <memory>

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

/** The stored form of a plug-in list (a "KNOWNPLUGINS" element, as KnownPluginList::createXml writes it
    for a list without blocked entries), in the order of types, in linear time. */
inline std::unique_ptr<juce::XmlElement> storeAsKnownPlugins (const juce::Array<juce::PluginDescription>& types)
{
    // Put in from the back: addChildElement walks to the end of the children each time.
    auto xml = std::make_unique<juce::XmlElement> ("KNOWNPLUGINS");
    for (int i = types.size(); --i >= 0;)
        xml->prependChildElement (types.getReference (i).createXml().release());
    return xml;
}
