// Helpers for the tests of the plug-in slot drop-downs: what a list shows, choosing an entry as the user
// does, and putting real hosted plug-ins into the controller's lists.
#pragma once

#include "app/controller/KorvaneInterface.h"
#include "engine/core/CadenzorEngine.h"
#include "support/app/PluginListHelpers.h"
#include "support/engine/RealPlugins.h"
#include "ui/widgets/KVList.h"

#include <gtest/gtest.h>

namespace korvane::test
{

/** The combo-box face of a list as "id:text" entries, with "-" for each separator. */
inline juce::StringArray listEntries (KVList& list)
{
    juce::StringArray entries;
    for (juce::PopupMenu::MenuItemIterator it (*list.comboBox->getRootMenu()); it.next();)
    {
        const auto& item = it.getItem();
        entries.add (item.isSeparator ? juce::String ("-") : juce::String (item.itemID) + ":" + item.text);
    }
    return entries;
}

/** The id of the entry with that text, or 0. */
inline int idOfEntry (KVList& list, const juce::String& text)
{
    for (int i = 0; i < list.comboBox->getNumItems(); ++i)
        if (list.comboBox->getItemText (i) == text)
            return list.comboBox->getItemId (i);
    return 0;
}

/** Selects the entry with that text and tells the listeners, as a user's choice does. */
inline void chooseEntry (KVList& list, const juce::String& text)
{
    const int id = idOfEntry (list, text);
    ASSERT_NE (id, 0) << "no entry " << text;
    list.setSelectedId (id, true);
}

inline juce::String selectedText (KVList& list)
{
    return list.comboBox->getText();
}

/** A real plug-in's description found through the engine's formats, or an empty one (test failed). */
inline juce::PluginDescription describeRealPlugin (KorvaneInterface& controller, const juce::String& format,
                                                   const juce::String& location, const juce::String& searchPath = {})
{
    juce::String error;
    const auto found =
        findRealPlugin (controller.getEngine()->getPluginFormatManager(), format, location, searchPath, error);
    EXPECT_NE (found, nullptr) << error;
    return found != nullptr ? *found : juce::PluginDescription();
}

} // namespace korvane::test
