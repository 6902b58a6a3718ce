#pragma once

#include "ui/widgets/KVComponent.h"

class MainComponent;

/** The rows of the folder editor: one per folder, the selected one in the theme colour. */
class PluginFolderListModel : public juce::ListBoxModel
{
public:
    int getNumRows() override { return workingFolders.size(); }
    void paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected) override;

    juce::StringArray workingFolders;
};

//==============================================================================
/** The plug-in folder editor, shown in an overlay card: the user adds and removes folders in a working
    copy, and Save hands the copy to the browser's folders. Deleting the editor (Save, Cancel or a click
    beside the card) lets the browser compare the folders and rescan when they changed.

    Folders are chosen through FileChoosers, never a native chooser of its own. */
class PluginFolderManager : public KVComponent, private juce::Button::Listener
{
public:
    PluginFolderManager (MainComponent& mainComponent, juce::StringArray& folders);
    ~PluginFolderManager() override;

    void resized() override;

    const juce::StringArray& getWorkingFolders() const noexcept { return model.workingFolders; }

private:
    void buttonClicked (juce::Button* button) override;
    void addFolder (const juce::File& folder);
    void closeEditor();

    MainComponent& mainComponent;
    PluginFolderListModel model;
    std::unique_ptr<juce::ListBox> listBox;
    juce::StringArray& folders;
    std::unique_ptr<juce::TextButton> addFolderButton, removeFolderButton, saveButton, cancelButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginFolderManager)
};
