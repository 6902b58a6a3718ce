/*
 * Supplies the browser table with the plug-ins of one category and keeps the "Show" boxes in step
 * with the shared lists. Rows are copied by refresh(), while the shown state is never copied but
 * asked from the lists by file. A box click and a double-click both go through setRowShown(),
 * which writes to the lists and then corrects the boxes on screen.
 */
#include "pages/plugins/PluginListModel.h"
#include "ui/widgets/ListRowPainting.h"

/** A row's "Show" box. The table hands its cell components from row to row and from one category's
    model to the next, so the box asks whichever model refreshed it last, for the row it was given. */
class PluginListModel::ShowToggle : public juce::ToggleButton
{
public:
    ShowToggle()
        : juce::ToggleButton (juce::String())
    {
    }

    void clicked() override
    {
        // The button has already flipped its state when this runs, so the state is the one the
        // user wants.
        if (model != nullptr)
            model->setRowShown (row, getToggleState());
    }

    PluginListModel* model = nullptr;
    int row = -1;
};

PluginListModel::PluginListModel (KnownPluginLists& listsToUse, std::vector<const OrderedPlugins*> categoryLists,
                                  const juce::String& formatName)
    : pluginLists (listsToUse)
    , lists (std::move (categoryLists))
    , format (formatName)
{
    refresh();
}

// Lists of 3 and 2 matching entries give rows 0 to 2 and 3 to 4. Pointers from getDescription() do
// not outlive this call, and the table is not told of a new row count.
void PluginListModel::refresh()
{
    rows.clearQuick();
    for (const auto* list : lists)
        for (const auto& d : *list)
            if (format.isEmpty() || d.pluginFormatName == format)
                rows.add (d);
}

const juce::PluginDescription* PluginListModel::getDescription (int row) const
{
    return juce::isPositiveAndBelow (row, rows.size()) ? &rows.getReference (row) : nullptr;
}

void PluginListModel::setRowShown (int row, bool shouldBeShown)
{
    if (const auto* d = getDescription (row))
    {
        pluginLists.setShown (d->fileOrIdentifier, shouldBeShown);
        updateToggles();
    }
}

void PluginListModel::updateToggles()
{
    // The table may be showing another category by now, whose boxes belong to other rows.
    if (table == nullptr || table->getModel() != this)
        return;
    // Rows scrolled out of view have no box, so the cast gives null and they are skipped. Without
    // dontSendNotification, clicked() would run and write the state back.
    for (int row = 0; row < rows.size(); ++row)
        if (auto* toggle = dynamic_cast<juce::ToggleButton*> (table->getCellComponent (showColumn, row)))
            toggle->setToggleState (pluginLists.isShown (rows.getReference (row).fileOrIdentifier),
                                    juce::dontSendNotification);
}

//==============================================================================
void PluginListModel::paintRowBackground (juce::Graphics& g, int, int, int, bool selected)
{
    ListRowPainting::paintTableRowBackground (g, selected);
}

void PluginListModel::paintCell (juce::Graphics& g, int row, int columnId, int, int, bool selected)
{
    const auto* d = getDescription (row);
    if (d == nullptr || (columnId != nameColumn && columnId != formatColumn))
        return;
    ListRowPainting::paintTableCell (g, columnId == nameColumn ? d->name : d->pluginFormatName, 0, selected);
}

// The table hands over ownership of the existing component, so it must be either returned or
// deleted here.
juce::Component* PluginListModel::refreshComponentForCell (int row, int columnId, bool, juce::Component* existing)
{
    if (columnId != showColumn)
    {
        delete existing;
        return nullptr;
    }

    auto* toggle = dynamic_cast<ShowToggle*> (existing);
    if (toggle == nullptr)
    {
        delete existing;
        toggle = new ShowToggle();
    }
    toggle->model = this;
    toggle->row = row;
    if (const auto* d = getDescription (row))
        toggle->setToggleState (pluginLists.isShown (d->fileOrIdentifier), juce::dontSendNotification);
    return toggle;
}

void PluginListModel::cellDoubleClicked (int row, int, const juce::MouseEvent&)
{
    // The new state comes from the lists, not from the box, so a double-click works in any column.
    if (const auto* d = getDescription (row))
        setRowShown (row, ! pluginLists.isShown (d->fileOrIdentifier));
}
