#pragma once

#include "pages/plugins/PluginListModel.h"
#include "pages/plugins/PluginScanDialog.h"
#include "pages/plugins/scan/PluginFolderScan.h"
#include "pages/sections/SectionComponent.h"
#include "ui/cards/MessageBoxComponent.h"
#include "ui/widgets/KVHeaderComponent.h"

#include <atomic>

class MainComponent;
class PluginCategoryItem;
class ItemLabel;
class PluginFolderManager;

/** The page of the "Plugins" mode: a tree of plug-in categories, a table of the chosen category's
    plug-ins with a "Show" box per row, and the buttons that scan the plug-in folders, add one file, edit
    the folders, clear the list, choose the impulse-response folders and close the page.

    The page is a view of the controller's plug-in lists: it loads their master list when it opens and
    follows every split. What is shown reaches the slots' lists when the page saves: on Close, Clear, a
    scan's end or a change of folders, never when the page is left by a mode tab (the page says so in a
    hint line; the next opening loads the stored lists again). Recognition is stopped while the page
    exists. Message thread only.
*/
class PluginBrowser : public SectionComponent,
                      public juce::Button::Listener,
                      public juce::ComponentListener,
                      public DialogListener2,
                      public ScanControl,
                      public KVHeaderListener,
                      public PluginScanDialogObserver,
                      private KnownPluginLists::Listener
{
public:
    /** The tree's items, in the order the page keeps them. */
    enum Item
    {
        allItem,
        instrumentsItem,
        effectsItem,
        lv2InstrumentsItem,
        ladspaInstrumentsItem,
        vst3InstrumentsItem,
        lv2EffectsItem,
        ladspaEffectsItem,
        vst3EffectsItem,
        midiMachinesItem,
        impulseResponsesItem,
        cabinetsItem,
        reverbsItem,
        numItems
    };

    /** kinds: 2 instruments, 1 effects, 3 both (the program's page). */
    PluginBrowser (MainComponent& mainComponent, KorvaneInterface& controller, int kinds);
    ~PluginBrowser() override;

    //==============================================================================
    void resized() override;
    void showHelp() override;
    void headerButtonClicked() override;
    void componentBeingDeleted (juce::Component& component) override;
    bool shouldCancel() override { return cancelled; }
    void dialogFinished (int dialogId, bool notFirstButton) override;
    void scanFinished (const juce::String& result) override;
    void buttonClicked (juce::Button* button) override;

    //==============================================================================
    /** Scans the plug-in folders with executable as the child (juce::File() for this program). */
    void startFolderScan (const juce::File& executable);
    /** Asks for one plug-in file and adds it, with executable as the child (juce::File() for this program). */
    void addPluginFromFile (const juce::File& executable);
    /** Narrows what the folder scans look at (tests). */
    void setFolderScanSettings (const FolderScanSettings& settings) { folderScanSettings = settings; }
    /** The child the buttons' scans start, juce::File() for this program (tests start the built program
        from their own executable). */
    void setScannerExecutable (const juce::File& executable) { scannerExecutable = executable; }

    //==============================================================================
    KnownPluginLists& getLists() noexcept { return lists; }
    PluginListModel& getModel (Item item) noexcept { return *models[(size_t) item]; }
    ItemLabel* getSelectedLabel() const noexcept { return selectedLabel; }
    PluginFolderManager* getFolderManager() const noexcept { return folderManager; }
    PluginScanDialog* getScanDialog() const noexcept { return scanDialog.get(); }
    AddPluginDialog* getAddDialog() const noexcept { return addDialog.get(); }
    /** The names of the last folder scan's failed and crashed plug-ins (a scan's start empties them). */
    juce::StringArray& getFailedPlugins() noexcept { return failedPlugins; }
    juce::StringArray& getCrashedPlugins() noexcept { return crashedPlugins; }

    static constexpr int clearDialogId = 5;

private:
    void buildModels();
    void buildTree();
    void browserListsChanged() override;
    void openFolderManager();
    void chooseImpulseFolder (const juce::String& title, bool cabinets);
    /** The executable a scan starts, or juce::File() after telling the user why there is none. */
    juce::File findScanner (const juce::File& executable, const juce::String& errorSuffix);
    void closeProgressCards();

    MainComponent& mainComponent;
    const int kinds;
    juce::String kindWord;
    std::unique_ptr<KVHeaderComponent> header;
    std::unique_ptr<juce::Label> hintLabel;
    std::unique_ptr<juce::TextButton> closeButton, scanButton, foldersButton, addFileButton, clearButton,
        cabinetFolderButton, reverbFolderButton;
    std::unique_ptr<juce::TreeView> tree;
    ItemLabel* selectedLabel = nullptr;
    std::unique_ptr<juce::TableListBox> table;
    KnownPluginLists& lists;
    std::vector<std::unique_ptr<PluginListModel>> models;
    std::unique_ptr<PluginCategoryItem> rootItem;
    PluginCategoryItem* items[numItems] = {};
    PluginFolderManager* folderManager = nullptr;
    std::atomic<bool> cancelled{false};
    juce::StringArray failedPlugins, crashedPlugins;
    FolderScanSettings folderScanSettings;
    juce::File scannerExecutable;
    // Last, so that they go first: each stops its worker, which reads the lists above.
    std::unique_ptr<PluginScanDialog> scanDialog;
    std::unique_ptr<AddPluginDialog> addDialog;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginBrowser)
};
