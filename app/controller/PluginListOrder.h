#pragma once

#include "app/controller/OrderedPlugins.h"
#include "app/controller/PluginNames.h"

#include <algorithm>
#include <memory>

/** The descriptions of a stored list (a "KNOWNPLUGINS" element) in the order it holds them, blocked
    entries left out, names that a host read wrongly mended. */
inline juce::Array<juce::PluginDescription> readStoredPluginList (const juce::XmlElement& xml)
{
    juce::Array<juce::PluginDescription> types;
    if (xml.hasTagName ("KNOWNPLUGINS"))
        for (const auto* element : xml.getChildIterator())
        {
            juce::PluginDescription description;
            if (! element->hasTagName ("BLACKLISTED") && description.loadFromXml (*element))
            {
                repairPluginTexts (description);
                types.add (description);
            }
        }
    return types;
}

/** What a KnownPluginList holds after addType took types in this order, without its quadratic cost:
    addType puts each new type first and a repeat in place of its entry. */
inline juce::Array<juce::PluginDescription> orderAsKnownPluginList (const juce::Array<juce::PluginDescription>& types)
{
    OrderedPlugins read;
    for (const auto& description : types)
        read.add (description);
    auto ordered = read.getTypes();
    std::reverse (ordered.begin(), ordered.end());
    return ordered;
}

/** Sorts as KnownPluginList::sort (sortAlphabetically, forwards) does: by name, equal names kept in
    order. False when the types were in that order already. */
inline bool sortAlphabetically (juce::Array<juce::PluginDescription>& types)
{
    const auto less = [] (const auto& a, const auto& b) { return a.name.compareNatural (b.name, false) < 0; };

    // Lists mostly come sorted, or reversed (as a list read from a sorted store), with a few entries
    // after them: only those few are sorted, then merged in. A run that falls is taken only where it
    // falls strictly, so that turning it round keeps the sort stable.
    auto* const begin = types.begin();
    auto* const end = types.end();
    auto* run = begin;
    bool reversed = false;
    if (run != end && ++run != end)
    {
        if (less (*run, *begin))
        {
            while (run != end && less (*run, *(run - 1)))
                ++run;
            std::reverse (begin, run);
            reversed = true;
        }
        else
        {
            while (run != end && ! less (*run, *(run - 1)))
                ++run;
        }
    }
    if (run == end)
        return reversed;
    std::stable_sort (run, end, less);
    std::inplace_merge (begin, run, end, less);
    return true;
}

/** types as a KnownPluginList filled with them in this order and then sorted alphabetically holds them. */
inline juce::Array<juce::PluginDescription> alphabeticalPluginList (const juce::Array<juce::PluginDescription>& types)
{
    auto ordered = orderAsKnownPluginList (types);
    sortAlphabetically (ordered);
    return ordered;
}

/** The descriptions of a stored list (a "KNOWNPLUGINS" element) in the order that
    KnownPluginList::recreateFromXml and then sort (sortAlphabetically, forwards) give them. */
inline juce::Array<juce::PluginDescription> readAlphabeticalPluginList (const juce::XmlElement& xml)
{
    return alphabeticalPluginList (readStoredPluginList (xml));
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
