/*
 * Keeps the scanned script list and the open file, and feeds both to a table. A click goes through
 * selectRowFile, which stores the new file and then tells the derived editor.
 */
#include "pages/scripting/ScriptListModel.h"

#include "ui/widgets/ListRowPainting.h"

ScriptListModel::ScriptListModel (const UserFolderChild& kind, const juce::File& scriptFolder)
    : scripts (kind, scriptFolder)
{
    // Only lists; scriptFileSelected is pure virtual here and cannot be called yet.
    rescan();
}

void ScriptListModel::rescan()
{
    // Row numbers may shift, but selectedFile is a path and stays as it was.
    files = scripts.listScripts();
}

int ScriptListModel::indexOfFile (const juce::File& file) const
{
    return files.indexOf (file);
}

void ScriptListModel::selectRowFile (int row)
{
    // Copied because the next line overwrites it.
    const auto previous = selectedFile;
    selectedFile = juce::isPositiveAndBelow (row, files.size()) ? files.getReference (row) : juce::File();
    scriptFileSelected (selectedFile, previous);
}

juce::String ScriptListModel::getShownName (const juce::File& file) const
{
    return scripts.getShownName (file);
}

int ScriptListModel::getNumRows()
{
    return files.size();
}

void ScriptListModel::paintRowBackground (juce::Graphics& g, int, int, int, bool selected)
{
    ListRowPainting::paintTableRowBackground (g, selected);
}

void ScriptListModel::paintCell (juce::Graphics& g, int row, int column, int, int, bool selected)
{
    // The table may ask for rows past the end of the list.
    if (column != 1 || ! juce::isPositiveAndBelow (row, files.size()))
        return;

    ListRowPainting::paintTableCell (g, getShownName (files.getReference (row)), 10, selected);
}

void ScriptListModel::cellClicked (int row, int, const juce::MouseEvent&)
{
    selectRowFile (row);
}
