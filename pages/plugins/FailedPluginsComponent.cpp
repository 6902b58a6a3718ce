/*
 * Lists plug-ins that failed or crashed and explains the selected one in a label below. The model
 * joins two string arrays into one run of rows, and the label has no selection callback: its text
 * is set while the selected row is painted, so it follows whatever the list repaints. The
 * component owns the model, the list and the label, and the model holds only a plain pointer to
 * the label.
 */
#include "pages/plugins/FailedPluginsComponent.h"
#include "app/controller/ProductIdentity.h"
#include "pages/MainComponent.h"
#include "ui/widgets/ListRowPainting.h"

void FailedPluginsComponent::FailedPluginsListModel::paintListBoxItem (int row, juce::Graphics& g, int, int,
                                                                       bool selected)
{
    if (! juce::isPositiveAndBelow (row, getNumRows()))
        return;
    // Crashed entries follow the failed ones: with 3 failed plug-ins, row 4 shows
    // crashedEntries[1].
    const auto& entry = row < failedEntries.size() ? failedEntries[row] : crashedEntries[row - failedEntries.size()];
    ListRowPainting::paintRow (g, entry, selected);
    if (selected && statusLabel != nullptr)
    {
        // The label is one short line; the tooltip keeps the whole text readable.
        statusLabel->setText (getStatusText (row), juce::dontSendNotification);
        statusLabel->setTooltip (statusLabel->getText());
    }
}

juce::String FailedPluginsComponent::FailedPluginsListModel::getStatusText (int row) const
{
    if (! juce::isPositiveAndBelow (row, failedEntries.size() + crashedEntries.size()))
        return {};
    if (row < failedEntries.size())
        return getShortName (failedEntries[row]) + ": Failed to load or Unsupported plugin format or not " +
               getBitnessWord();
    return getShortName (crashedEntries[row - failedEntries.size()]) + ": Crashed when opening";
}

juce::String FailedPluginsComponent::FailedPluginsListModel::getShortName (const juce::String& entry)
{
    // Entries need not be paths, and juce::File expects an absolute one, so other text is returned
    // unchanged.
    return juce::File::isAbsolutePath (entry) ? juce::File (entry).getFileName() : entry;
}

//==============================================================================
FailedPluginsComponent::FailedPluginsComponent (MainComponent& main, const juce::StringArray& failedPlugins,
                                                const juce::StringArray& crashedPlugins)
    : KVComponent (main.getResources(), true)
{
    model.failedEntries = failedPlugins;
    model.crashedEntries = crashedPlugins;
    listBox = std::make_unique<juce::ListBox> (juce::String(), &model);
    listBox->setComponentID ("failures");
    addAndMakeVisible (*listBox);
    listBox->updateContent();
    listBox->selectRow (0, false, true);

    statusLabel.reset (addLabel ({}, {}, "bebas", "status"));
    // The model exists before the label, which is why painting checks this pointer for null.
    model.statusLabel = statusLabel.get();
    setSize (600, 400);
}

FailedPluginsComponent::~FailedPluginsComponent()
{
    // Members are destroyed in reverse order, so the label goes before the list. Detaching the
    // model first keeps the list from painting a row into a deleted label.
    listBox->setModel (nullptr);
}

void FailedPluginsComponent::resized()
{
    listBox->setBounds (5, 0, getWidth() - 10, getHeight() - 36);
    statusLabel->setBounds (5, getHeight() - 26, getWidth() - 10, 21);
}
