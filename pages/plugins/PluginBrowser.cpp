/*
 * Runs the page on which the user views, scans, adds and clears plug-ins. One list model is built
 * per tree item over the shared plug-in lists, and choosing an item decides which model the single
 * table shows. Scans and single-file additions run in dialogs that the page owns; their outcome
 * comes back through scanFinished, which stores the lists and reports failures. Answers from
 * choosers and queued calls can arrive after the page is gone, so those callbacks hold a
 * SafePointer. The table must exist before the models, and both before the tree.
 */
#include "pages/plugins/PluginBrowser.h"
#include "app/controller/KnownPluginLists.h"
#include "app/controller/KorvaneInterface.h"
#include "app/controller/ProductIdentity.h"
#include "app/controller/SettingsKeys.h"
#include "engine/plugins/PluginFormats.h"
#include "pages/MainComponent.h"
#include "pages/plugins/FailedPluginsComponent.h"
#include "pages/plugins/FileChoosers.h"
#include "pages/plugins/PluginCategoryItem.h"
#include "pages/plugins/PluginFolderManager.h"
#include "ui/help/HelpRegistry.h"

namespace
{
// These are bits, so a page can show both kinds: 1 | 2 = 3 passes the test for instruments and for
// effects.
constexpr int instrumentKind = 2, effectKind = 1;

/** One row of the tree: its text, parent, whether it opens, and the kind it belongs to. */
struct ItemRow
{
    PluginBrowser::Item item;
    const char* text; ///< null: "All " + kind word + "s"
    int parent;       ///< an Item, or -1 for the root
    bool hasSubItems, open;
    int kindBit; ///< the kind bit the item belongs to; 0 for every kind
};

// In the order the items are linked under their parents. Instruments and effects get a node per format
// this system hosts; entries of others (AudioUnit, VST 2) in stored lists show under their kind only.
constexpr ItemRow itemRows[] = {
    {PluginBrowser::allItem, nullptr, -1, true, true, 0},
    {PluginBrowser::instrumentsItem, "Instruments", PluginBrowser::allItem, true, true, instrumentKind},
    {PluginBrowser::lv2InstrumentsItem, PluginFormats::lv2.name, PluginBrowser::instrumentsItem, false, false,
     instrumentKind},
    {PluginBrowser::ladspaInstrumentsItem, PluginFormats::ladspa.name, PluginBrowser::instrumentsItem, false, false,
     instrumentKind},
    {PluginBrowser::vst3InstrumentsItem, PluginFormats::vst3.name, PluginBrowser::instrumentsItem, false, false,
     instrumentKind},
    {PluginBrowser::effectsItem, "Effects", PluginBrowser::allItem, true, true, effectKind},
    {PluginBrowser::lv2EffectsItem, PluginFormats::lv2.name, PluginBrowser::effectsItem, false, false, effectKind},
    {PluginBrowser::ladspaEffectsItem, PluginFormats::ladspa.name, PluginBrowser::effectsItem, false, false,
     effectKind},
    {PluginBrowser::vst3EffectsItem, PluginFormats::vst3.name, PluginBrowser::effectsItem, false, false, effectKind},
    {PluginBrowser::impulseResponsesItem, "Impulse Responses", PluginBrowser::allItem, true, true, 0},
    {PluginBrowser::cabinetsItem, "Cabinets", PluginBrowser::impulseResponsesItem, false, false, 0},
    {PluginBrowser::reverbsItem, "Reverbs", PluginBrowser::impulseResponsesItem, false, false, 0},
    {PluginBrowser::midiMachinesItem, "Midi Machines", PluginBrowser::allItem, false, false, 0},
};

constexpr const char* hintText = "\"Show\" changes are kept only when you leave with Close";
} // namespace

PluginBrowser::PluginBrowser (MainComponent& main, KorvaneInterface& controllerToUse, int kindsToShow)
    : SectionComponent (controllerToUse, true)
    , mainComponent (main)
    , kinds (kindsToShow)
    , lists (controllerToUse.getPluginLists())
{
    setName ("PluginBrowser");
    // Recognition stays off for the life of the page; the destructor starts it again.
    controller->stopRecognition();

    // The word is specific only when exactly one kind is shown; a value of 3 gives "Plugin
    // Manager" and "All Plugins".
    kindWord = kinds == instrumentKind ? "Instrument" : kinds == effectKind ? "Effect" : "Plugin";

    header.reset (addHeader (kindWord + " Manager", this));
    hintLabel.reset (addLabel (hintText, "Leaving by a tab keeps the shown plugins as they were", "helvetica", "hint"));
    hintLabel->setColour (juce::Label::textColourId, juce::Colours::white);
    hintLabel->setJustificationType (juce::Justification::centredRight);
    // The hint lies on top of the header, so it lets clicks through to it.
    hintLabel->setInterceptsMouseClicks (false, false);

    table = std::make_unique<juce::TableListBox> (juce::String(), nullptr);
    table->setComponentID ("plugins");
    addAndMakeVisible (*table);
    table->setColour (juce::ListBox::backgroundColourId, juce::Colours::white);
    constexpr int columnFlags = juce::TableHeaderComponent::visible | juce::TableHeaderComponent::resizable |
                                juce::TableHeaderComponent::draggable | juce::TableHeaderComponent::appearsOnColumnMenu;
    auto& columns = table->getHeader();
    columns.addColumn ("Show", PluginListModel::showColumn, 50, 100, -1, columnFlags);
    columns.addColumn ("Name", PluginListModel::nameColumn, 400, 100, -1, columnFlags);
    columns.addColumn ("Format", PluginListModel::formatColumn, 200, 100, -1, columnFlags);

    // The models are given the table's address, so they are built after the table. The table
    // itself started without a model and gets one at the end of the constructor.
    buildModels();

    clearButton.reset (addTextButton (this, "Clear", "Clear all plugins", "clear"));
    scanButton.reset (addTextButton (this, "Scan", "Scan", "scan"));
    foldersButton.reset (
        addTextButton (this, "Plugin Folders", "Select the folders where your audio plugins reside.", "folders"));
    addFileButton.reset (addTextButton (this, "Add File", "Add a single plugin by selecting a file", "addFile"));
    cabinetFolderButton.reset (addTextButton (this, "Cabinet IR Folder",
                                              "Select the folder where your Cabinet Impulse Response files reside.",
                                              "cabinetFolder"));
    reverbFolderButton.reset (addTextButton (this, "Reverb IR Folder",
                                             "Select the folder where your Reverb Impulse Response files reside.",
                                             "reverbFolder"));
    closeButton.reset (addTextButton (this, "Close", "Close", "close"));

    buildTree();

    registerHelp (pluginCategoriesHelp, tree.get(), {}, this);
    registerHelp (pluginListHelp, table.get(), {}, this);
    HelpRegistry::getInstance().registerHelp (pluginOptionsHelp, clearButton.get(), reverbFolderButton.get(), nullptr,
                                              this);

    // The page starts listening only now, because browserListsChanged walks the models and the
    // table.
    lists.addListener (this);
    lists.loadPluginLists();
    table->setModel (models[allItem].get());
    table->updateContent();
}

PluginBrowser::~PluginBrowser()
{
    // The cancel is set before anything is taken apart, so a running scan can begin to stop while
    // the rest of the page is dismantled.
    cancelled = true;
    lists.removeListener (this);
    if (folderManager != nullptr)
        folderManager->removeComponentListener (this);

    // A TreeView does not own its root item and must let go of it before the item is deleted. The
    // items and models also refer to the table, so the tree goes first.
    tree->setRootItem (nullptr);
    tree.reset();
    table->setModel (nullptr);
    table.reset();
    controller->startRecognition();

    // The dialogs' workers see the cancel at once and end; their cards go with them.
    scanDialog.reset();
    addDialog.reset();
}

void PluginBrowser::buildModels()
{
    using C = KnownPluginLists::Category;
    const auto list = [this] (C category) { return &lists.getCategoryList (category); };

    // The combined list follows the page's kinds, while MIDI machines, cabinets and reverbs are
    // included for every kind.
    std::vector<const OrderedPlugins*> all;
    if ((kinds & instrumentKind) != 0)
        all.insert (all.end(), {list (C::vstInstrumentList), list (C::auInstrumentList)});
    if ((kinds & effectKind) != 0)
        all.insert (all.end(), {list (C::vstEffectList), list (C::auEffectList)});
    all.insert (all.end(), {list (C::midiMachineList), list (C::cabinetList), list (C::reverbList)});

    /** An item's lists, and the one format it shows of them (empty: all). */
    struct Shown
    {
        std::vector<const OrderedPlugins*> lists;
        const char* format = "";
    };
    // The entries must stand in the order of the Item values, because buildTree picks a model by
    // using the item as an index. That order differs from itemRows: here effectsItem comes third,
    // directly after instrumentsItem.
    const Shown shown[numItems] = {
        {all},
        {{list (C::vstInstrumentList), list (C::auInstrumentList)}},
        {{list (C::vstEffectList), list (C::auEffectList)}},
        {{list (C::vstInstrumentList)}, PluginFormats::lv2.name},
        {{list (C::vstInstrumentList)}, PluginFormats::ladspa.name},
        {{list (C::vstInstrumentList)}, PluginFormats::vst3.name},
        {{list (C::vstEffectList)}, PluginFormats::lv2.name},
        {{list (C::vstEffectList)}, PluginFormats::ladspa.name},
        {{list (C::vstEffectList)}, PluginFormats::vst3.name},
        {{list (C::midiMachineList)}},
        {{list (C::cabinetList), list (C::reverbList)}},
        {{list (C::cabinetList)}},
        {{list (C::reverbList)}},
    };
    for (const auto& [categoryLists, format] : shown)
    {
        models.push_back (std::make_unique<PluginListModel> (lists, categoryLists, format));
        models.back()->setTable (table.get());
    }
}

void PluginBrowser::buildTree()
{
    // This root is a hidden holder without a table or model; the visible top of the tree is the
    // "All ..." item below it.
    rootItem = std::make_unique<PluginCategoryItem> ("Root", true, nullptr, nullptr, &selectedLabel);
    for (const auto& row : itemRows)
    {
        // On a page for effects only, kinds is 1, so rows with bit 2 are skipped, while rows with
        // kindBit 0 stay.
        if (row.kindBit != 0 && (kinds & row.kindBit) == 0)
            continue;
        // The parent is looked up among the items made so far, so a parent's row must come before
        // its children in itemRows.
        auto* parent = row.parent < 0 ? rootItem.get() : items[row.parent];
        if (parent == nullptr)
            continue;
        const juce::String text = row.text != nullptr ? juce::String (row.text) : "All " + kindWord + "s";
        auto* item = new PluginCategoryItem (text, row.hasSubItems, table.get(), models[(size_t) row.item].get(),
                                             &selectedLabel);
        // The parent takes ownership of the new item; the items array only keeps plain pointers
        // for finding parents.
        parent->addSubItem (item);
        items[row.item] = item;
        if (row.open)
            item->setOpen (true);
    }

    tree = std::make_unique<juce::TreeView> (juce::String());
    tree->setComponentID ("categories");
    addAndMakeVisible (*tree);
    tree->setColour (juce::TreeView::backgroundColourId, juce::Colours::white);
    tree->setRootItem (rootItem.get());
    tree->setRootItemVisible (false);
}

void PluginBrowser::browserListsChanged()
{
    // Every model is refreshed, not just the one on show, so that switching to another tree item
    // finds current rows.
    for (auto& model : models)
        model->refresh();
    if (table != nullptr)
    {
        table->updateContent();
        table->repaint();
    }
}

//==============================================================================
void PluginBrowser::resized()
{
    const int w = getWidth(), h = getHeight();
    header->setBounds (0, 0, w, 21);
    hintLabel->setBounds (w / 3, 3, w - w / 3 - 30, 16);
    // At a width of 900 the tree spans 5 to 230 and the table 235 to 895. Both end 5 above the
    // button row.
    tree->setBounds (5, 26, w / 4, h - 57);
    table->setBounds (w / 4 + 10, 26, w - w / 4 - 15, h - 57);

    juce::TextButton* row[] = {clearButton.get(),   scanButton.get(),          foldersButton.get(),
                               addFileButton.get(), cabinetFolderButton.get(), reverbFolderButton.get()};
    // Each button takes 120 plus a gap of 5, so the sixth ends at 750. The Close button starts at
    // w - 125 and stays clear of it from a width of 875 up.
    int x = 5;
    for (auto* button : row)
    {
        button->setBounds (x, h - 26, 120, 21);
        x = button->getRight() + 5;
    }
    closeButton->setBounds (w - 125, h - 26, 120, 21);
}

void PluginBrowser::showHelp()
{
    showHelpPages ("Plugin Manager, Interactive Help Pages", {pluginCategoriesHelp, pluginOptionsHelp, pluginListHelp});
}

void PluginBrowser::headerButtonClicked()
{
    showHelp();
}

//==============================================================================
void PluginBrowser::buttonClicked (juce::Button* button)
{
    if (button == closeButton.get())
    {
        // The destructor does not save, so the lists are stored here, before the mode change that
        // leads to the page's deletion.
        lists.savePluginLists();
        mainComponent.setMode (
            MainComponent::startupMode); // the first tab's page; this page is deleted after the callback
    }
    else if (button == foldersButton.get())
    {
        openFolderManager();
    }
    else if (button == scanButton.get())
    {
        // The flag is cleared before each start, so that an earlier cancel cannot end the new
        // scan.
        cancelled = false;
        startFolderScan (scannerExecutable);
    }
    else if (button == addFileButton.get())
    {
        cancelled = false;
        addPluginFromFile (scannerExecutable);
    }
    else if (button == clearButton.get())
    {
        // Nothing is cleared yet: the answer arrives later in dialogFinished, which recognises it
        // by clearDialogId.
        mainComponent.showOkCancelMessage ("Clear", "Are you sure you want to clear the plugin list?", clearDialogId,
                                           this);
    }
    else if (button == cabinetFolderButton.get())
    {
        chooseImpulseFolder ("Select a folder where you have your Cabinet IR files.", true);
    }
    else if (button == reverbFolderButton.get())
    {
        chooseImpulseFolder ("Select a folder where you have your Reverb IR files.", false);
    }
}

void PluginBrowser::chooseImpulseFolder (const juce::String& title, bool cabinets)
{
    FileChoosers::get().chooseFolder (
        title, {},
        [safe = juce::Component::SafePointer<PluginBrowser> (this), cabinets] (const juce::File& folder)
        {
            // A cancelled choice arrives as an empty File and leaves both the folder setting and
            // the lists untouched.
            if (safe == nullptr || folder == juce::File())
                return;
            auto& controller = *safe->controller;
            if (cabinets)
                controller.getPluginLists().setCabinetFolder (folder.getFullPathName());
            else
                controller.getPluginLists().setReverbFolder (folder.getFullPathName());
            // The reload follows the setter, so it runs with the new folder already in place.
            safe->lists.reloadPluginLists();
        });
}

void PluginBrowser::openFolderManager()
{
    auto editor = std::make_unique<PluginFolderManager> (mainComponent, lists.getPluginFolders());
    // Ownership moves to the card, so a plain pointer is kept for listening. It is used only if
    // the overlay was accepted, since a refused editor may already be gone.
    auto* shown = editor.get();
    if (! mainComponent.showOverlay ("Manage Plugin Folders", std::move (editor), {}, true))
        return;
    folderManager = shown;
    folderManager->addComponentListener (this);
}

void PluginBrowser::componentBeingDeleted (juce::Component& component)
{
    // The editor is inside its destructor at this point, so only its address and its Component
    // base may be used.
    if (&component != folderManager)
        return;
    folderManager->removeComponentListener (this);
    folderManager = nullptr;

    // The folders in the settings are compared with those in memory, so closing the editor without
    // a change starts no scan.
    const auto stored = KnownPluginLists::readPluginFolders (*controller->getSettings());
    if (stored == lists.getPluginFolders())
        return;
    lists.savePluginLists();

    // The editor goes while its card is taken down; the scan's card comes up once that is over.
    juce::MessageManager::callAsync (
        [safe = juce::Component::SafePointer<PluginBrowser> (this)]
        {
            if (safe != nullptr)
            {
                safe->cancelled = false;
                safe->startFolderScan (safe->scannerExecutable);
            }
        });
}

void PluginBrowser::dialogFinished (int dialogId, bool notFirstButton)
{
    // Answers to other dialogs are ignored, and any button but the first leaves the lists as they
    // are.
    if (dialogId != clearDialogId || notFirstButton)
        return;
    lists.clearPluginList();
    lists.savePluginLists();
}

//==============================================================================
juce::File PluginBrowser::findScanner (const juce::File& executable, const juce::String& errorSuffix)
{
    // With no executable given, the running program itself serves as the scanner. If neither
    // yields a file, the user sees a message and callers stop on the empty File they get back.
    const auto program =
        executable != juce::File() ? executable : juce::File::getSpecialLocation (juce::File::currentExecutableFile);
    if (program == juce::File())
        mainComponent.showMessage (
            "Error", "Could not open " + getProductName() + " " + getProductVersion() + " Standalone" + errorSuffix, 0,
            nullptr);
    return program;
}

void PluginBrowser::startFolderScan (const juce::File& executable)
{
    const auto program = findScanner (executable, " " + getBitnessWord());
    if (program == juce::File())
        return;

    // Both lists start empty for each scan, so scanFinished reports only what this run adds.
    failedPlugins.clear();
    crashedPlugins.clear();
    // Assignment alone would construct the new dialog, and show its card, while the old one still
    // exists. The reset ends the old worker and takes down its card first.
    scanDialog.reset();
    scanDialog = std::make_unique<PluginScanDialog> (mainComponent, *this, this, program, lists, failedPlugins,
                                                     crashedPlugins, lists.getPluginFolders(), folderScanSettings);
    scanDialog->start();
}

void PluginBrowser::addPluginFromFile (const juce::File& executable)
{
    // The scanner is looked up before the user is asked for a file, so a missing program is
    // reported without a pointless question. The lambda keeps its own copy of the result.
    const auto program = findScanner (executable, {});
    if (program == juce::File())
        return;

    failedPlugins.clear();
    crashedPlugins.clear();
    FileChoosers::get().chooseFileToOpen (
        "Add Plugin", {}, {},
        [safe = juce::Component::SafePointer<PluginBrowser> (this), program] (const juce::File& file)
        {
            if (safe == nullptr || file == juce::File())
                return;
            auto& page = *safe;
            page.addDialog.reset();
            page.addDialog =
                std::make_unique<AddPluginDialog> (page.mainComponent, page, &page, program, file, page.lists);
            page.addDialog->start();
        });
}

void PluginBrowser::closeProgressCards()
{
    // Only the cards are taken down; the dialog objects stay until they are replaced or the page
    // is destroyed.
    if (scanDialog != nullptr)
        scanDialog->closeProgressCard();
    if (addDialog != nullptr)
        addDialog->closeProgressCard();
}

void PluginBrowser::scanFinished (const juce::String& result)
{
    for (auto* names : {&failedPlugins, &crashedPlugins})
    {
        // Entries holding only whitespace are dropped too. Duplicates are compared with case, so
        // "Amp.so" and "amp.so" both stay.
        names->removeEmptyStrings (true);
        names->removeDuplicates (false);
    }
    const std::pair<const juce::StringArray*, const char*> reports[] = {{&failedPlugins, "Failed plugins:"},
                                                                        {&crashedPlugins, "Crashed plugins:"}};
    for (const auto& [names, heading] : reports)
        if (! names->isEmpty())
        {
            controller->log (heading);
            // The separator carries the prefix for later names, so the first needs its own: two
            // names give " - A" and " - B" on separate lines.
            controller->log (" - " + names->joinIntoString ("\r\n - "));
        }

    // The categories are rebuilt before saving, and this happens even when the scan ended with an
    // error, so whatever it did find is kept.
    lists.splitIntoCategories();
    lists.savePluginLists();

    // The progress card is closed before the next card is requested. An error text takes
    // precedence over the failure list, whose names are then found only in the log.
    closeProgressCards();
    if (result.isNotEmpty())
        mainComponent.showMessage ("Error", result, 0, nullptr);
    else if (! failedPlugins.isEmpty() || ! crashedPlugins.isEmpty())
        mainComponent.showOverlay (
            "Failed to load the following plugins",
            std::make_unique<FailedPluginsComponent> (mainComponent, failedPlugins, crashedPlugins), "Close", true);
}
