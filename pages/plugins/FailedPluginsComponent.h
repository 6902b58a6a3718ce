#pragma once

#include "ui/widgets/KVComponent.h"

class MainComponent;

/** The plug-ins the last folder scan could not load, shown in an overlay card after the scan: the failed
    ones first, then the crashed ones, with what went wrong with the selected one below the list. */
class FailedPluginsComponent : public KVComponent
{
public:
    /** The rows; painting the selected row sets the status label. */
    class FailedPluginsListModel : public juce::ListBoxModel
    {
    public:
        int getNumRows() override { return failedEntries.size() + crashedEntries.size(); }
        void paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected) override;

        /** The status text of a row: why that plug-in is in the list. */
        juce::String getStatusText (int row) const;
        /** The entry's last path component when it is an absolute path, else the entry itself. */
        static juce::String getShortName (const juce::String& entry);

        juce::Label* statusLabel = nullptr;
        juce::StringArray failedEntries, crashedEntries;
    };

    FailedPluginsComponent (MainComponent& mainComponent, const juce::StringArray& failedPlugins,
                            const juce::StringArray& crashedPlugins);
    ~FailedPluginsComponent() override;

    void resized() override;

    const FailedPluginsListModel& getModel() const noexcept { return model; }

private:
    FailedPluginsListModel model;
    std::unique_ptr<juce::ListBox> listBox;
    std::unique_ptr<juce::Label> statusLabel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FailedPluginsComponent)
};
