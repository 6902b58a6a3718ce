#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class PluginListModel;
class ItemLabel;

/** One category of the plug-in browser's tree. Its face is an ItemLabel; clicking it shows the
    category's model in the table. */
class PluginCategoryItem : public juce::TreeViewItem
{
public:
    /** table and model are null for the hidden root; selectedLabelSlot is the page's highlighted label. */
    PluginCategoryItem (const juce::String& name, bool hasSubItems, juce::TableListBox* table, PluginListModel* model,
                        ItemLabel** selectedLabelSlot);

    bool mightContainSubItems() override { return hasSubItems; }
    int getItemHeight() const override { return 20; }
    std::unique_ptr<juce::Component> createItemComponent() override;
    juce::String getUniqueName() const override { return name; }

    const juce::String& getName() const noexcept { return name; }
    PluginListModel* getModel() const noexcept { return model; }

private:
    const juce::String name;
    const bool hasSubItems;
    juce::TableListBox* const table;
    PluginListModel* const model;
    ItemLabel** const selectedLabelSlot;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginCategoryItem)
};

//==============================================================================
/** The face of a category: a click (press and release over it) shows its model in the table and
    highlights it in the theme colour, taking the highlight from the label that had it. */
class ItemLabel : public juce::Label
{
public:
    ItemLabel (const juce::String& text, juce::TableListBox* table, PluginListModel* model,
               ItemLabel** selectedLabelSlot);
    /** Gives up the highlight, so the page never points at a deleted label. */
    ~ItemLabel() override;

    /** What a click does: the category into the table and the highlight onto this label. */
    void choose();

    void mouseEnter (const juce::MouseEvent&) override { pressed = false; }
    void mouseExit (const juce::MouseEvent&) override { pressed = false; }
    void mouseDown (const juce::MouseEvent&) override { pressed = true; }
    void mouseUp (const juce::MouseEvent&) override;

private:
    void setHighlighted (bool highlighted);

    juce::TableListBox* const table;
    PluginListModel* const model;
    bool pressed = false;
    ItemLabel** const selectedLabelSlot;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ItemLabel)
};
