/*
 * Builds the face of a tree category and turns a click on it into a new table model. Each label
 * gets its item's table, model and slot pointers. The slot is one variable shared by the labels
 * that point to it and holds the highlighted one; choosing a label moves the highlight, and
 * deleting its holder empties the slot.
 */
#include "pages/plugins/PluginCategoryItem.h"
#include "pages/plugins/PluginListModel.h"
#include "ui/resources/ThemeColours.h"
#include "ui/widgets/ListRowPainting.h"

PluginCategoryItem::PluginCategoryItem (const juce::String& itemName, bool subItems, juce::TableListBox* tableToUse,
                                        PluginListModel* modelToShow, ItemLabel** slot)
    : name (itemName)
    , hasSubItems (subItems)
    , table (tableToUse)
    , model (modelToShow)
    , selectedLabelSlot (slot)
{
}

std::unique_ptr<juce::Component> PluginCategoryItem::createItemComponent()
{
    auto label = std::make_unique<ItemLabel> (name, table, model, selectedLabelSlot);
    label->setBounds (0, 0, 100, 30);
    return label;
}

//==============================================================================
ItemLabel::ItemLabel (const juce::String& text, juce::TableListBox* tableToUse, PluginListModel* modelToShow,
                      ItemLabel** slot)
    : juce::Label ({}, text)
    , table (tableToUse)
    , model (modelToShow)
    , selectedLabelSlot (slot)
{
    setFont (ListRowPainting::getRowFont());
    setColour (juce::Label::textColourId, juce::Colour (ListRowPainting::darkGrey));
    setJustificationType (juce::Justification (juce::Justification::verticallyCentred));
}

ItemLabel::~ItemLabel()
{
    // A label that has lost the highlight leaves the slot alone, because it then points at another
    // label.
    if (selectedLabelSlot != nullptr && *selectedLabelSlot == this)
        *selectedLabelSlot = nullptr;
}

void ItemLabel::mouseUp (const juce::MouseEvent&)
{
    // A release counts only after a press that no enter or exit event has cancelled since.
    if (pressed)
        choose();
    pressed = false;
}

void ItemLabel::choose()
{
    if (table == nullptr)
        return;
    // The model needs its table first: it updates its boxes only when it knows a table that is
    // showing it.
    if (model != nullptr)
        model->setTable (table);
    table->setModel (model);
    table->updateContent();
    table->repaint();

    if (selectedLabelSlot == nullptr)
        return;
    if (auto* previous = *selectedLabelSlot; previous != nullptr && previous != this)
        previous->setHighlighted (false);
    setHighlighted (true);
    *selectedLabelSlot = this;
}

void ItemLabel::setHighlighted (bool highlighted)
{
    setColour (juce::Label::textColourId,
               highlighted ? juce::Colours::white : juce::Colour (ListRowPainting::darkGrey));
    setColour (juce::Label::backgroundColourId, highlighted ? ThemeColours::themeColour : juce::Colour (0x00ffffff));
}
