#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <string>
#include <unordered_map>

/** Fills list with types in their order (JUCE's addType puts each new type first). */
inline void setTypesInOrder (juce::KnownPluginList& list, const juce::Array<juce::PluginDescription>& types)
{
    list.clear();
    for (int i = types.size(); --i >= 0;)
        list.addType (types.getReference (i));
}

/** Descriptions in the order they are added, where one that repeats an earlier one (as
    PluginDescription::isDuplicateOf tells) replaces it in place; written to a KnownPluginList in one go.

    The repeat is found through a hash of what isDuplicateOf compares, so adding n descriptions takes
    linear time (a KnownPluginList searches all its types on every addType), and the list is filled once.
    @code
    OrderedPlugins effects (list);
    for (const auto& d : found)
        effects.add (d);
    effects.writeTo (list);
    @endcode
*/
class OrderedPlugins
{
public:
    OrderedPlugins() = default;
    explicit OrderedPlugins (const juce::KnownPluginList& existing)
    {
        for (const auto& description : existing.getTypes())
            add (description);
    }

    void add (const juce::PluginDescription& description)
    {
        const auto key = keyOf (description);
        if (const auto found = index.find (key); found != index.end())
        {
            types.getReference (found->second) = description;
            return;
        }
        index.emplace (key, types.size());
        types.add (description);
    }

    const juce::Array<juce::PluginDescription>& getTypes() const noexcept { return types; }

    void writeTo (juce::KnownPluginList& list) const { setTypesInOrder (list, types); }

private:
    /** The fields isDuplicateOf compares; the numbers last, so that no two descriptions share a key. */
    static std::string keyOf (const juce::PluginDescription& d)
    {
        return d.fileOrIdentifier.toStdString() + '\n' + std::to_string (d.deprecatedUid) + '\n' +
               std::to_string (d.uniqueId);
    }

    juce::Array<juce::PluginDescription> types;
    std::unordered_map<std::string, int> index;
};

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
