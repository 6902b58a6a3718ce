#pragma once

#include "app/controller/KnownPluginLists.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

/** The rows of the plug-in browser's table for one category: the entries of its lists, one list after
    the other, with a "Show" toggle per row that shows or hides the row's whole file.

    A toggle knows its row and its model (JUCE hands one cell component from row to row as the table
    scrolls, and from model to model as categories are chosen; refreshComponentForCell tells it both
    anew), so a click always acts on the row it is drawn in. The rows are a copy of the lists, taken by
    refresh() whenever the lists change. A view of the controller's plug-in lists: the "Show" boxes
    read and change its hidden files. */
class PluginListModel : public juce::TableListBoxModel
{
public:
    enum ColumnIds
    {
        showColumn = 1,
        nameColumn = 2,
        formatColumn = 3
    };

    /** formatName: only the entries of that format (the tree's per-format nodes); empty for all. */
    PluginListModel (KnownPluginLists& lists, std::vector<const OrderedPlugins*> categoryLists,
                     const juce::String& formatName = {});

    /** The table it shows in: the toggles follow a change at once. */
    void setTable (juce::TableListBox* tableToUse) noexcept { table = tableToUse; }
    /** Takes the rows from the lists again. */
    void refresh();

    /** The description of a row, or null outside the rows. */
    const juce::PluginDescription* getDescription (int row) const;
    /** Shows or hides a row's file, as its toggle or a double-click does. */
    void setRowShown (int row, bool shouldBeShown);

    //==============================================================================
    int getNumRows() override { return (int) rows.size(); }
    void paintRowBackground (juce::Graphics& g, int row, int width, int height, bool selected) override;
    void paintCell (juce::Graphics& g, int row, int columnId, int width, int height, bool selected) override;
    juce::Component* refreshComponentForCell (int row, int columnId, bool selected, juce::Component* existing) override;
    void cellDoubleClicked (int row, int columnId, const juce::MouseEvent&) override;

private:
    class ShowToggle;

    /** Puts every visible toggle in line with the hidden set (other types of the same file too). */
    void updateToggles();

    KnownPluginLists& pluginLists;
    const std::vector<const OrderedPlugins*> lists;
    const juce::String format;
    juce::Array<juce::PluginDescription> rows;
    juce::TableListBox* table = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginListModel)
};
