#pragma once

#include "app/controller/ScriptFolder.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The table of the script files of one folder: every ".lua" file below it (sub-folders included),
    shown by its path inside the folder without ".lua" ("Helpers/Chords"), and which of them is open.
    Which files those are, and how they are read and written, is the ScriptFolder's.

    A derived editor implements scriptFileSelected, which every change of the open script goes through.
    Message thread only. */
class ScriptListModel : public juce::TableListBoxModel
{
public:
    /** The scripts of kind in folder, which is created when missing. */
    ScriptListModel (const UserFolderChild& kind, const juce::File& folder);
    ~ScriptListModel() override = default;

    /** Lists the scripts of the folder again. */
    void rescan();
    /** The index of file in the list, or -1. */
    int indexOfFile (const juce::File& file) const;
    /** Opens the script of row (none for a row outside the list), telling scriptFileSelected. */
    void selectRowFile (int row);
    /** The file's path inside the folder without its extension, as the table shows it. */
    juce::String getShownName (const juce::File& file) const;

    /** Called whenever the open script changes; previousFile is juce::File() when none was open. */
    virtual void scriptFileSelected (const juce::File& newFile, const juce::File& previousFile) = 0;

    //==============================================================================
    int getNumRows() override;
    void paintRowBackground (juce::Graphics& g, int row, int width, int height, bool selected) override;
    void paintCell (juce::Graphics& g, int row, int column, int width, int height, bool selected) override;
    juce::Component* refreshComponentForCell (int, int, bool, juce::Component*) override { return nullptr; }
    void cellClicked (int row, int column, const juce::MouseEvent& event) override;

    //==============================================================================
    const juce::File& getFolder() const noexcept { return scripts.getFolder(); }
    const juce::Array<juce::File>& getFiles() const noexcept { return files; }
    const juce::File& getSelectedFile() const noexcept { return selectedFile; }

protected:
    ScriptFolder scripts;
    juce::Array<juce::File> files;
    juce::File selectedFile;

private:
    JUCE_DECLARE_NON_COPYABLE (ScriptListModel)
};
