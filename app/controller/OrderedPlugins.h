#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <map>

/** Fills list with types in their order (JUCE's addType puts each new type first). */
inline void setTypesInOrder (juce::KnownPluginList& list, const juce::Array<juce::PluginDescription>& types)
{
    list.clear();
    for (int i = types.size(); --i >= 0;)
        list.addType (types.getReference (i));
}

/** A list of plug-in descriptions in the order they were added, where one that repeats an earlier one
    (as PluginDescription::isDuplicateOf tells) replaces it in place. The controller's five slot lists
    are of this kind.

    A repeat is found through an ordered index of what isDuplicateOf compares, so filling a list with n
    descriptions takes n log n comparisons whatever the identifiers are; juce::KnownPluginList searches
    all its types on every addType, which made thousands of shown plug-ins take seconds at start-up. The
    index is ordered rather than hashed because LV2 identifiers are URIs that a plug-in bundle chooses:
    juce::String::hash has no seed, and identifiers built to share one hash made a hashed index search
    every entry on each add (minutes for tens of thousands).
    @code
    OrderedPlugins effects;
    for (const auto& d : found)
        effects.add (d);
    for (const auto& d : effects)
        menu.addItem (d.name);
    @endcode
    Not locked: the controller's lists live on the message thread.
*/
class OrderedPlugins
{
public:
    OrderedPlugins() = default;
    /** The types of a JUCE list, in that list's order. */
    explicit OrderedPlugins (const juce::KnownPluginList& existing);

    //==============================================================================
    /** Appends description, or puts it in place of the earlier one it repeats; true when it was new. */
    bool add (const juce::PluginDescription& description);
    /** Removes every description. */
    void clear() noexcept;

    //==============================================================================
    /** How many descriptions the list holds. */
    int getNumTypes() const noexcept { return types.size(); }
    /** True when the list holds none. */
    bool isEmpty() const noexcept { return types.isEmpty(); }
    /** The description at index, which must be below getNumTypes(). */
    const juce::PluginDescription& getType (int index) const noexcept;
    /** Every description, in list order. */
    const juce::Array<juce::PluginDescription>& getTypes() const noexcept { return types; }
    /** The index of the entry that description repeats (isDuplicateOf), or -1. */
    int indexOf (const juce::PluginDescription& description) const;

    const juce::PluginDescription* begin() const noexcept { return types.begin(); }
    const juce::PluginDescription* end() const noexcept { return types.end(); }

    //==============================================================================
    /** Fills a JUCE list with these descriptions, in this order (the Plugins page keeps JUCE lists). */
    void writeTo (juce::KnownPluginList& list) const;

private:
    /** The fields isDuplicateOf compares. */
    struct Key
    {
        juce::String fileOrIdentifier;
        int deprecatedUid, uniqueId;

        /** The numbers first: they are cheap to compare, and identifiers often share a long prefix. */
        bool operator<(const Key& other) const noexcept
        {
            if (uniqueId != other.uniqueId)
                return uniqueId < other.uniqueId;
            if (deprecatedUid != other.deprecatedUid)
                return deprecatedUid < other.deprecatedUid;
            return fileOrIdentifier.compare (other.fileOrIdentifier) < 0;
        }
    };

    static Key keyOf (const juce::PluginDescription& description);

    juce::Array<juce::PluginDescription> types;
    std::map<Key, int> index;

    JUCE_LEAK_DETECTOR (OrderedPlugins)
};
