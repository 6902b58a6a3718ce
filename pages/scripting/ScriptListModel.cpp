#include "pages/scripting/ScriptListModel.h"

#include "engine/files/FileSafety.h"
#include "ui/widgets/ListRowPainting.h"

ScriptListModel::ScriptListModel (const juce::File& scriptFolder)
    : folder (scriptFolder)
{
    folder.createDirectory();
    rescan();
}

void ScriptListModel::rescan()
{
    files.clearQuick();
    int entries = 0;
    // Links to folders are followed once (a link back up would loop), and only files that really lie
    // inside the folder are offered: the editor writes into what it lists.
    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*.lua", juce::File::findFiles,
                                                            juce::File::FollowSymlinks::noCycles))
    {
        if (++entries > maxScannedEntries)
            break;
        if (FileSafety::resolveInside (folder, entry.getFile()) != juce::File())
            files.add (entry.getFile());
    }

    // The directory's own order changes from one file system to the next; the table should not.
    std::sort (files.begin(), files.end(),
               [this] (const juce::File& a, const juce::File& b)
               { return getShownName (a).compareNatural (getShownName (b)) < 0; });
}

int ScriptListModel::indexOfFile (const juce::File& file) const
{
    return files.indexOf (file);
}

void ScriptListModel::selectRowFile (int row)
{
    const auto previous = selectedFile;
    selectedFile = juce::isPositiveAndBelow (row, files.size()) ? files.getReference (row) : juce::File();
    scriptFileSelected (selectedFile, previous);
}

juce::String ScriptListModel::getShownName (const juce::File& file) const
{
    return file.getRelativePathFrom (folder).dropLastCharacters (4);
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
    if (column != 1 || ! juce::isPositiveAndBelow (row, files.size()))
        return;

    ListRowPainting::paintTableCell (g, getShownName (files.getReference (row)), 10, selected);
}

void ScriptListModel::cellClicked (int row, int, const juce::MouseEvent&)
{
    selectRowFile (row);
}
