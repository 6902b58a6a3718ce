/*
 * Keeps the descriptions in an array, which gives the order, and their positions in a map, which
 * finds repeats. Both must change together: a position stays valid because entries are appended or
 * replaced, and removed only all at once.
 */
#include "app/controller/OrderedPlugins.h"

OrderedPlugins::OrderedPlugins (const juce::KnownPluginList& existing)
{
    for (const auto& description : existing.getTypes())
        add (description);
}

bool OrderedPlugins::add (const juce::PluginDescription& description)
{
    // Runs before the append, so types.size() is the position the new entry will get; for a
    // repeat, emplace leaves the stored position alone.
    const auto [found, isNew] = index.emplace (keyOf (description), types.size());

    if (! isNew)
    {
        types.getReference (found->second) = description;
        return false;
    }

    types.add (description);
    return true;
}

void OrderedPlugins::clear() noexcept
{
    types.clear();
    index.clear();
}

const juce::PluginDescription& OrderedPlugins::getType (int i) const noexcept
{
    jassert (juce::isPositiveAndBelow (i, types.size()));
    return types.getReference (i);
}

int OrderedPlugins::indexOf (const juce::PluginDescription& description) const
{
    const auto found = index.find (keyOf (description));
    return found != index.end() ? found->second : -1;
}

void OrderedPlugins::writeTo (juce::KnownPluginList& list) const
{
    setTypesInOrder (list, types);
}

OrderedPlugins::Key OrderedPlugins::keyOf (const juce::PluginDescription& d)
{
    return {d.fileOrIdentifier, d.deprecatedUid, d.uniqueId};
}
