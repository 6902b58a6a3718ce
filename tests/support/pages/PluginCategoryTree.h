// The plug-in page's category tree, found through the tree control ("categories") by the items' names,
// as a user reads them.
#pragma once

#include "pages/plugins/PluginCategoryItem.h"
#include "support/ui/ComponentTesting.h"

#include <stdexcept>

/** The category below parent (at any depth) whose name is name, or null. */
inline PluginCategoryItem* findCategoryItem (juce::TreeViewItem& parent, const juce::String& name)
{
    for (int i = 0; i < parent.getNumSubItems(); ++i)
        if (auto* item = dynamic_cast<PluginCategoryItem*> (parent.getSubItem (i)))
        {
            if (item->getName() == name)
                return item;
            if (auto* found = findCategoryItem (*item, name))
                return found;
        }
    return nullptr;
}

/** The category named name in the tree on page, for a caller that cannot go on without it. */
inline PluginCategoryItem& requireCategoryItem (juce::Component& page, const juce::String& name)
{
    auto* root = requireControl<juce::TreeView> (page, "categories").getRootItem();
    if (auto* found = root != nullptr ? findCategoryItem (*root, name) : nullptr)
        return *found;
    throw std::runtime_error ("no plug-in category \"" + name.toStdString() + "\"");
}
