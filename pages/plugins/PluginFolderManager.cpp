/*
 * Lets the user edit a list of folder paths in a private copy. The buttons change the copy held by
 * the list model, and the list box redraws from it. The caller's array, held by reference, is
 * written only by Save, so Cancel needs no undo. Both then close the card that holds the editor.
 */
#include "pages/plugins/PluginFolderManager.h"
#include "pages/MainComponent.h"
#include "pages/plugins/FileChoosers.h"
#include "ui/widgets/ListRowPainting.h"

void PluginFolderListModel::paintListBoxItem (int row, juce::Graphics& g, int, int, bool selected)
{
    if (juce::isPositiveAndBelow (row, workingFolders.size()))
        ListRowPainting::paintRow (g, workingFolders[row], selected);
}

//==============================================================================
PluginFolderManager::PluginFolderManager (MainComponent& main, juce::StringArray& browserFolders)
    : KVComponent (main.getResources(), false)
    , mainComponent (main)
    , folders (browserFolders)
{
    model.workingFolders = folders;
    listBox = std::make_unique<juce::ListBox> (juce::String(), &model);
    listBox->setComponentID ("folders");
    addAndMakeVisible (*listBox);
    listBox->updateContent();

    addFolderButton.reset (addTextButton (this, "Add Folder", "Add Folder", "addFolder"));
    removeFolderButton.reset (addTextButton (this, "Remove Folder", "Remove Folder", "removeFolder"));
    saveButton.reset (addTextButton (this, "Save", "Save folders", "save"));
    cancelButton.reset (addTextButton (this, "Cancel", "Close without saving", "cancel"));
    // Comes last because it triggers resized(), which uses the list box and all four buttons.
    setSize (600, 400);
}

PluginFolderManager::~PluginFolderManager()
{
    // The list box holds a plain pointer to the model, so it is detached before either is
    // destroyed.
    listBox->setModel (nullptr);
}

void PluginFolderManager::resized()
{
    // At 600 by 400 the list is 590 by 369, the buttons start at y 374, and Save and Cancel at x
    // 390 and 495.
    const int w = getWidth(), h = getHeight();
    listBox->setBounds (5, 0, w - 10, h - 31);
    addFolderButton->setBounds (5, h - 26, 100, 21);
    removeFolderButton->setBounds (addFolderButton->getRight() + 5, h - 26, 100, 21);
    saveButton->setBounds (w - 210, h - 26, 100, 21);
    cancelButton->setBounds (w - 105, h - 26, 100, 21);
}

void PluginFolderManager::addFolder (const juce::File& folder)
{
    // Exact comparison: a folder that differs in letter case is another folder on this system.
    model.workingFolders.addIfNotAlreadyThere (folder.getFullPathName(), false);
    // The list box keeps its own row count, so it must be told after each change to the array.
    listBox->updateContent();
    listBox->repaint();
}

void PluginFolderManager::closeEditor()
{
    // The card that holds the editor; deleting it lets the browser compare the folders.
    mainComponent.closeCard (getParentComponent());
}

void PluginFolderManager::buttonClicked (juce::Button* button)
{
    if (button == addFolderButton.get())
    {
        FileChoosers::get().chooseFolder (
            "Please select directory...", juce::File::getSpecialLocation (juce::File::commonApplicationDataDirectory),
            [safe = juce::Component::SafePointer<PluginFolderManager> (this)] (const juce::File& folder)
            {
                // The editor may be gone when the answer arrives, and an empty file means nothing
                // was chosen.
                if (safe != nullptr && folder != juce::File())
                    safe->addFolder (folder);
            });
    }
    else if (button == removeFolderButton.get())
    {
        // With no selection the row is -1, which the range check rejects.
        if (const int row = listBox->getSelectedRow(); juce::isPositiveAndBelow (row, model.workingFolders.size()))
        {
            model.workingFolders.remove (row);
            listBox->updateContent();
            listBox->repaint();
        }
    }
    else if (button == saveButton.get())
    {
        // Must precede closeEditor(), which ends this editor's life.
        folders = model.workingFolders;
        closeEditor();
    }
    else if (button == cancelButton.get())
    {
        closeEditor();
    }
}
