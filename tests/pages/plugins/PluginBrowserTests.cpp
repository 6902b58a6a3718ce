/*
 * Runs the plug-in manager page inside a real main screen and checks its layout, category tree,
 * Show boxes, folder editor, scans, result cards and help pages. A test that needs stored plug-ins
 * puts them into the controller's settings first, then opens the page, presses its buttons and
 * runs the pending messages before it looks at the outcome. The page edits lists of its own, so
 * many checks compare them with the controller's lists or settings to see what was saved and when.
 * File choosers are answered from a script, while scans start a real child process and are waited
 * for in the message loop. The last test leaves the page out and runs the dialog for a single file
 * where no thread can start.
 */
#include "app/controller/KnownPluginLists.h"
#include "app/controller/OrderedPlugins.h"
#include "app/controller/ProductIdentity.h"
#include "app/controller/SettingsKeys.h"
#include "pages/ProgramPages.h"
#include "pages/plugins/FailedPluginsComponent.h"
#include "pages/plugins/PluginBrowser.h"
#include "pages/plugins/PluginCategoryItem.h"
#include "pages/plugins/PluginFolderManager.h"
#include "pages/plugins/PluginScanDialog.h"
#include "support/ThreadlessChild.h"
#include "support/app/PluginListHelpers.h"
#include "support/engine/WavFiles.h"
#include "support/pages/MainComponentFixture.h"
#include "support/pages/PluginCategoryTree.h"
#include "support/pages/PluginScanFolder.h"
#include "support/pages/ScriptedFileChoosers.h"
#include "support/pages/StringArrayPrinting.h"
#include "support/ui/SectionHeader.h"
#include "ui/help/HelpRegistry.h"
#include "ui/resources/ThemeColours.h"

#include <gtest/gtest.h>

namespace
{
using korvane::test::PluginScanFolder;
using korvane::test::ScriptedFileChoosers;
using korvane::test::writeWav;

// The built program itself, which the tests hand to the page as the scanner to start.
juce::File program()
{
    return juce::File (KORVANE_EXECUTABLE);
}

// The uid matters when two descriptions share a file: JUCE's KnownPluginList::addType takes an
// entry with the same file and ids for the same plug-in and replaces it. "Twin A" and "Twin B"
// both live in synthFile and stay two entries only because they are given uids 1 and 2.
juce::PluginDescription describe (const juce::String& name, const juce::String& format, bool instrument,
                                  const juce::String& file, int uid)
{
    juce::PluginDescription d;
    d.name = name;
    d.pluginFormatName = format;
    d.category = instrument ? "Synth" : "Effect";
    d.fileOrIdentifier = file;
    d.uniqueId = d.deprecatedUid = uid;
    d.isInstrument = instrument;
    return d;
}

using korvane::test::namesOf;

// Reads the names in the model's row order, so comparing the result with a StringArray checks the
// sorting as well as the contents.
juce::StringArray rowNames (PluginListModel& model)
{
    juce::StringArray names;
    for (int row = 0; row < model.getNumRows(); ++row)
        names.add (model.getDescription (row)->name);
    return names;
}

/** The main screen with the program's pages, the browser among them. */
struct PluginBrowserTest : korvane::test::MainComponentTest
{
    PluginBrowserTest()
    {
        useProgramPages();
        makeMain();
        // The registry is one object shared by the tests, so it is reset here, after the main
        // screen is made, and again in the destructor. The help test compares the complete list of
        // shown requests and would fail on any left over from elsewhere.
        HelpRegistry::getInstance().reset();
    }

    ~PluginBrowserTest() override { HelpRegistry::getInstance().reset(); }

    /** Stores plug-ins as a scan would have found them, all shown. */
    void storePlugins (std::initializer_list<juce::PluginDescription> types)
    {
        // Entries go through a KnownPluginList so that the settings receive XML in the form JUCE
        // writes for such a list.
        juce::KnownPluginList list;
        for (const auto& d : types)
            list.addType (d);
        // The same list is stored as known and as selected; a plug-in's being shown comes from the
        // second. The controller's rebuild has to follow both writes, since it is what brings its
        // lists in line with the settings before a page is opened.
        controller->getSettings()->setValue (SettingsKeys::knownPlugins, list.createXml().get());
        controller->getSettings()->setValue (SettingsKeys::selectedPlugins, list.createXml().get());
        controller->rebuildKnownPlugins();
    }

    // Switches the mode and runs the pending messages before asking for the page. Plug-ins a test
    // wants listed are stored before this call. The reference is good only until the mode changes
    // again, because leaving takes the page away.
    PluginBrowser& openPage()
    {
        main->setMode (MainComponent::pluginsMode);
        runPendingMessages();
        auto* page = dynamic_cast<PluginBrowser*> (main->getPage());
        EXPECT_NE (page, nullptr);
        return *page;
    }

    // Null when no card is up. Callers pass the result straight to dynamic_cast, which keeps null
    // as null, so one ASSERT_NE catches both a missing card and a card with other content.
    juce::Component* getOverlayContent() const
    {
        auto* card = main->getOverlayCard();
        return card != nullptr ? card->getContent() : nullptr;
    }

    // Reads list 0 of the controller, the one the slots are served from, and not the page's own
    // lists. That difference lets the tests tell an edit on the page from a saved one.
    juce::StringArray instrumentNames() { return namesOf (controller->getPluginList (0).getTypes()); }

    /** Opens the page and starts a folder scan of the test folder through the built program; the
        progress card's body, or null. */
    ScanProgressComponent* startTestFolderScan (int timeLimitMs)
    {
        // A scan folder that cannot be set up ends here with null, before the page is opened;
        // callers assert on the result before they use it.
        if (! scanFiles.create (userHome.getHome()))
            return nullptr;
        auto& page = openPage();
        // Folders and scan settings go straight into the page, past the folder editor, and must be
        // in place before startFolderScan. The time limit decides how the hanging plug-in ends:
        // 4000 lets the scan give up on it, 60000 keeps it hanging long enough to be cancelled or
        // left.
        page.getLists().getPluginFolders() = {scanFiles.folder.getFullPathName()};
        page.setFolderScanSettings (PluginScanFolder::settings (timeLimitMs));
        page.startFolderScan (program());
        return page.getScanDialog()->getProgressComponent();
    }

    // For use only while the browser is the current page, as after startTestFolderScan has
    // returned a progress body.
    PluginBrowser& getPage() { return *dynamic_cast<PluginBrowser*> (main->getPage()); }

    // Answers are queued with answerNext before the press that opens a chooser; each question
    // asked is kept in questions, with its title and whether it wanted a folder.
    ScriptedFileChoosers choosers;
    // One path for two plug-in types, needed because Show works by file and not by type.
    const juce::String synthFile = "/opt/plugins/Twin.vst3";
    PluginScanFolder scanFiles;
};

//==============================================================================
TEST_F (PluginBrowserTest, LaysOutTreeTableAndButtonRowAtWidth800)
{
    auto& page = openPage();
    page.setSize (800, 600);
    // The numbers fit together with gaps of 5. Downwards: header 21, gap to 26, tree and table 543
    // high to 569, gap to 574, buttons 21 high to 595, margin to 600. Across: the tree ends at
    // 205, the table runs from 210 to 795. Buttons step by 125, which is 120 plus the gap, except
    // Close, whose right edge meets the table's at 675 + 120 = 795.
    const std::pair<juce::Component*, juce::Rectangle<int>> expected[] = {
        {&sectionHeader (page), {0, 0, 800, 21}},
        {&requireControl<juce::TreeView> (page, "categories"), {5, 26, 200, 543}},
        {&requireControl<juce::TableListBox> (page, "plugins"), {210, 26, 585, 543}},
        {&requireControl<juce::TextButton> (page, "clear"), {5, 574, 120, 21}},
        {&requireControl<juce::TextButton> (page, "scan"), {130, 574, 120, 21}},
        {&requireControl<juce::TextButton> (page, "folders"), {255, 574, 120, 21}},
        {&requireControl<juce::TextButton> (page, "addFile"), {380, 574, 120, 21}},
        {&requireControl<juce::TextButton> (page, "cabinetFolder"), {505, 574, 120, 21}},
        {&requireControl<juce::TextButton> (page, "reverbFolder"), {630, 574, 120, 21}},
        {&requireControl<juce::TextButton> (page, "close"), {675, 574, 120, 21}},
    };
    for (const auto& [component, bounds] : expected)
        EXPECT_EQ (component->getBounds(), bounds) << component->getName();

    EXPECT_EQ (page.getName(), "PluginBrowser");
    EXPECT_EQ (sectionHeader (page).titleLabel->getText(), "Plugin Manager");
    EXPECT_EQ (requireControl<juce::Label> (page, "hint").getText(),
               "\"Show\" changes are kept only when you leave with Close");
    EXPECT_TRUE (sectionHeader (page).getBounds().contains (requireControl<juce::Label> (page, "hint").getBounds()));

    auto& columns = requireControl<juce::TableListBox> (page, "plugins").getHeader();
    // Passing true counts visible columns only, so a hidden column would fail here. The ids start
    // at 1 because JUCE's table header does not allow 0 as a column id.
    ASSERT_EQ (columns.getNumColumns (true), 3);
    const std::tuple<int, const char*, int> columnRows[] = {{1, "Show", 50}, {2, "Name", 400}, {3, "Format", 200}};
    for (const auto& [id, title, width] : columnRows)
    {
        EXPECT_EQ (columns.getColumnName (id), title);
        EXPECT_EQ (columns.getColumnWidth (id), width);
    }

    const std::pair<juce::Button*, const char*> tooltips[] = {
        {&requireControl<juce::TextButton> (page, "clear"), "Clear all plugins"},
        {&requireControl<juce::TextButton> (page, "folders"), "Select the folders where your audio plugins reside."},
        {&requireControl<juce::TextButton> (page, "addFile"), "Add a single plugin by selecting a file"},
        {&requireControl<juce::TextButton> (page, "cabinetFolder"),
         "Select the folder where your Cabinet Impulse Response files reside."},
        {&requireControl<juce::TextButton> (page, "reverbFolder"),
         "Select the folder where your Reverb Impulse Response files reside."}};
    for (const auto& [button, tooltip] : tooltips)
        EXPECT_EQ (button->getTooltip(), tooltip) << button->getButtonText();
}

TEST_F (PluginBrowserTest, TreeHoldsTheCategoriesAndAClickShowsOneHighlighted)
{
    // One VST3 instrument and one LV2 effect: of the six lists by kind and format, two must hold
    // exactly one row and the other four none, so a plug-in filed under a wrong kind or format
    // shows up.
    storePlugins ({describe ("Twin", "VST3", true, synthFile, 1), describe ("Echo", "LV2", false, "urn:echo", 2)});
    auto& page = openPage();

    auto& all = requireCategoryItem (page, "All Plugins");
    EXPECT_EQ (all.getName(), "All Plugins");
    juce::StringArray children;
    for (int i = 0; i < all.getNumSubItems(); ++i)
        children.add (static_cast<PluginCategoryItem*> (all.getSubItem (i))->getName());
    EXPECT_EQ (children, juce::StringArray ("Instruments", "Effects", "Impulse Responses", "Midi Machines"));
    // A node per format hosted here, under each kind; no AudioUnit or VST 2 nodes on Linux.
    const auto formatNode = [&page] (const char* kind, const char* format)
    { return findCategoryItem (requireCategoryItem (page, kind), format); };
    for (auto* kind : {"Instruments", "Effects"})
    {
        auto& item = requireCategoryItem (page, kind);
        juce::StringArray formats;
        for (int i = 0; i < item.getNumSubItems(); ++i)
            formats.add (static_cast<PluginCategoryItem*> (item.getSubItem (i))->getName());
        EXPECT_EQ (formats, juce::StringArray ("LV2", "LADSPA", "VST3")) << kind;
    }
    for (auto* name : {"All Plugins", "Instruments", "Effects", "Impulse Responses"})
        EXPECT_TRUE (requireCategoryItem (page, name).isOpen()) << name;
    EXPECT_FALSE (requireControl<juce::TreeView> (page, "categories").isRootItemVisible());

    // The whole list is in the table at first, and nothing is highlighted.
    EXPECT_EQ (requireControl<juce::TableListBox> (page, "plugins").getModel(),
               &page.getModel (PluginBrowser::allItem));
    EXPECT_TRUE (rowNames (page.getModel (PluginBrowser::allItem)).contains ("Twin"));
    EXPECT_EQ (rowNames (page.getModel (PluginBrowser::lv2EffectsItem)), juce::StringArray ("Echo"));
    EXPECT_EQ (rowNames (page.getModel (PluginBrowser::vst3InstrumentsItem)), juce::StringArray ("Twin"));
    for (auto item : {PluginBrowser::lv2InstrumentsItem, PluginBrowser::ladspaInstrumentsItem,
                      PluginBrowser::ladspaEffectsItem, PluginBrowser::vst3EffectsItem})
        EXPECT_EQ (page.getModel (item).getNumRows(), 0) << item;
    EXPECT_EQ (page.getSelectedLabel(), nullptr);

    // The test makes these labels itself and owns them, so it can choose them without painting the
    // tree and can delete one at a moment of its own.
    auto vsti = formatNode ("Instruments", "VST3")->createItemComponent();
    auto effects = requireCategoryItem (page, "Effects").createItemComponent();
    auto& vstiLabel = dynamic_cast<ItemLabel&> (*vsti);
    auto& effectsLabel = dynamic_cast<ItemLabel&> (*effects);
    EXPECT_EQ (vstiLabel.findColour (juce::Label::textColourId), juce::Colour (0xff555555));

    // One choice has three effects, checked in turn: the table gets the category's model, the page
    // remembers the label, and the label takes the highlight colours.
    vstiLabel.choose();
    EXPECT_EQ (requireControl<juce::TableListBox> (page, "plugins").getModel(),
               &page.getModel (PluginBrowser::vst3InstrumentsItem));
    EXPECT_EQ (page.getSelectedLabel(), &vstiLabel);
    EXPECT_EQ (vstiLabel.findColour (juce::Label::textColourId), juce::Colours::white);
    EXPECT_EQ (vstiLabel.findColour (juce::Label::backgroundColourId), ThemeColours::themeColour);

    // The page keeps a single selected label, so choosing another must also give the former one
    // its plain colours back: grey text on a background with alpha 00, which is fully transparent.
    effectsLabel.choose();
    EXPECT_EQ (page.getSelectedLabel(), &effectsLabel);
    EXPECT_EQ (vstiLabel.findColour (juce::Label::textColourId), juce::Colour (0xff555555));
    EXPECT_EQ (vstiLabel.findColour (juce::Label::backgroundColourId), juce::Colour (0x00ffffff));

    // A label the tree deletes gives the highlight up.
    effects.reset();
    EXPECT_EQ (page.getSelectedLabel(), nullptr);
}

TEST_F (PluginBrowserTest, ShowActsOnTheWholeFileAndReachesTheSlotsOnClose)
{
    storePlugins ({describe ("Twin A", "VST3", true, synthFile, 1), describe ("Twin B", "VST3", true, synthFile, 2),
                   describe ("Solo", "VST3", true, "/opt/plugins/Solo.vst3", 3)});
    EXPECT_TRUE (instrumentNames().contains ("Twin A"));
    auto& page = openPage();
    // Opening the page stops recognition, and leaving it must start it again; the tests that close
    // or leave the page check the second half.
    EXPECT_TRUE (controller->isRecognitionStopped());

    auto& table = requireControl<juce::TableListBox> (page, "plugins");
    // A JUCE table makes cell components only for rows in view, so it needs a size large enough
    // for three rows or getCellComponent would give null.
    table.setBounds (0, 0, 600, 400);
    auto label = findCategoryItem (requireCategoryItem (page, "Instruments"), "VST3")->createItemComponent();
    dynamic_cast<ItemLabel&> (*label).choose();
    auto& model = page.getModel (PluginBrowser::vst3InstrumentsItem);
    // The rows are sorted by name although Solo was stored last. The row numbers below rest on
    // this: 0 is Solo, 1 is Twin A, 2 is Twin B.
    ASSERT_EQ (rowNames (model), juce::StringArray ("Solo", "Twin A", "Twin B"));

    // Looks the toggle up afresh at every call rather than keeping a pointer, since the table may
    // replace or reuse its cell components when it updates.
    auto toggleOf = [&table] (int row)
    { return dynamic_cast<juce::ToggleButton*> (table.getCellComponent (PluginListModel::showColumn, row)); };
    ASSERT_NE (toggleOf (1), nullptr);
    EXPECT_TRUE (toggleOf (1)->getToggleState());

    // Unticking one type of the file unticks its other type too.
    toggleOf (1)->setToggleState (false, juce::sendNotificationSync);
    // The file is the key here, so rows 1 and 2 change together while row 0, from another file,
    // keeps its tick.
    EXPECT_FALSE (page.getLists().isShown (synthFile));
    EXPECT_FALSE (toggleOf (2)->getToggleState());
    EXPECT_TRUE (toggleOf (0)->getToggleState());

    // A double-click on the name flips the row and its box; again, back.
    const auto now = juce::Time::getCurrentTime();
    const juce::MouseEvent doubleClick (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f, 0.0f, 0.0f,
                                        0.0f, 0.0f, &table, &table, now, {}, now, 2, false);
    model.cellDoubleClicked (0, PluginListModel::nameColumn, doubleClick);
    EXPECT_FALSE (page.getLists().isShown ("/opt/plugins/Solo.vst3"));
    EXPECT_FALSE (toggleOf (0)->getToggleState());
    model.cellDoubleClicked (0, PluginListModel::nameColumn, doubleClick);
    EXPECT_TRUE (toggleOf (0)->getToggleState());

    // A reused toggle acts on the row it is drawn in now.
    auto* reused = model.refreshComponentForCell (0, PluginListModel::showColumn, false, toggleOf (2));
    // The toggle comes from row 2, which is unticked, and is now given to row 0, which is ticked.
    // JUCE sends no notification when the state does not change, so Solo is hidden by this call
    // only if the refresh gave the toggle both the new row and that row's state.
    static_cast<juce::Button*> (reused)->setToggleState (false, juce::sendNotificationSync);
    EXPECT_FALSE (page.getLists().isShown ("/opt/plugins/Solo.vst3"));
    EXPECT_FALSE (page.getLists().isShown (synthFile));
    // Ticks Solo again, so that at Close the two files differ: Solo shown, the Twin file hidden.
    static_cast<juce::Button*> (reused)->setToggleState (true, juce::sendNotificationSync);

    // Nothing reaches the slots until Close saves.
    EXPECT_TRUE (instrumentNames().contains ("Twin B"));
    label.reset(); // the tree's labels go before their page
    // Close saves the page's choices and then leaves for mode 3. The messages are run before the
    // mode and the controller's lists are read.
    page.buttonClicked (&requireControl<juce::TextButton> (page, "close"));
    runPendingMessages();
    EXPECT_EQ (main->getMode(), 3);
    EXPECT_FALSE (controller->isRecognitionStopped());
    // Both Twin types are gone from the slots because their common file was unticked; Solo stays
    // because its last change, through the reused toggle, ticked it.
    const auto names = instrumentNames();
    EXPECT_TRUE (names.contains ("Solo"));
    EXPECT_FALSE (names.contains ("Twin A"));
    EXPECT_FALSE (names.contains ("Twin B"));
}

TEST_F (PluginBrowserTest, LeavingByATabKeepsTheShownPluginsAsTheyWere)
{
    storePlugins ({describe ("Solo", "VST3", true, "/opt/plugins/Solo.vst3", 3)});
    // Kept as the stored text, so the comparison at the end notices any rewriting of the setting
    // and not only a lost plug-in.
    const auto stored = controller->getSettings()->getValue (SettingsKeys::selectedPlugins);
    {
        auto& page = openPage();
        // Changes the page's lists only. The block ends the use of the page reference before the
        // mode change takes the page away.
        page.getLists().setShown ("/opt/plugins/Solo.vst3", false);
    }
    main->setMode (3);
    runPendingMessages();
    EXPECT_EQ (dynamic_cast<PluginBrowser*> (main->getPage()), nullptr);
    EXPECT_FALSE (controller->isRecognitionStopped());
    EXPECT_EQ (controller->getSettings()->getValue (SettingsKeys::selectedPlugins), stored);
    EXPECT_TRUE (instrumentNames().contains ("Solo"));
}

TEST_F (PluginBrowserTest, ClearAsksAndOnOkEmptiesEveryCategory)
{
    storePlugins ({describe ("Solo", "VST3", true, "/opt/plugins/Solo.vst3", 3)});
    const auto cabinets = userHome.getHome().getChildFile ("Cabinets");
    cabinets.createDirectory();
    writeWav (cabinets.getChildFile ("Box.wav"), std::vector<float> (64, 0.1f), 44100.0);
    // The folder is set before the page is opened, so the cabinet category starts with one row.
    // Without rows of several kinds, the check that Clear empties every category would prove
    // little.
    controller->getPluginLists().setCabinetFolder (cabinets.getFullPathName());
    auto& page = openPage();
    auto& all = page.getModel (PluginBrowser::allItem);
    ASSERT_TRUE (rowNames (all).contains ("Solo"));
    ASSERT_GT (page.getModel (PluginBrowser::midiMachinesItem).getNumRows(), 0);
    ASSERT_EQ (page.getModel (PluginBrowser::cabinetsItem).getNumRows(), 1);

    // The refusal comes first and must change nothing, which leaves the same page full for the
    // second round. There OK has to bring the whole list to 0 rows.
    for (bool ok : {false, true})
    {
        page.buttonClicked (&requireControl<juce::TextButton> (page, "clear"));
        auto* card = main->getMessageCard();
        ASSERT_NE (card, nullptr);
        EXPECT_EQ (requireControl<juce::Label> (*card, "cardTitle").getText(), "Clear");
        card->buttonClicked (ok ? findControl<juce::Button> (*card, "cardFirst")
                                : findControl<juce::Button> (*card, "cardSecond"));
        runPendingMessages();
        EXPECT_EQ (all.getNumRows() == 0, ok);
    }
    // Walks the item values from 0 up to numItems, so impulse responses and midi machines are
    // checked along with the plug-in formats.
    for (int item = 0; item < PluginBrowser::numItems; ++item)
        EXPECT_EQ (page.getModel ((PluginBrowser::Item) item).getNumRows(), 0) << item;
    // Unlike a Show change, Clear reaches the controller's list at once: Close has not been
    // pressed here.
    EXPECT_FALSE (instrumentNames().contains ("Solo"));
}

TEST_F (PluginBrowserTest, AnImpulseFolderChoiceReloadsTheListsWithoutStoringThem)
{
    auto& page = openPage();
    const auto reverbs = userHome.getHome().getChildFile ("Halls");
    reverbs.createDirectory();
    writeWav (reverbs.getChildFile ("Big Hall.wav"), std::vector<float> (64, 0.1f), 44100.0);
    const auto known = controller->getSettings()->getValue (SettingsKeys::knownPlugins);

    // An empty file as the answer plays a chooser dismissed without a choice; the reverb list must
    // stay empty.
    choosers.answerNext ({});
    page.buttonClicked (&requireControl<juce::TextButton> (page, "reverbFolder"));
    EXPECT_EQ (page.getModel (PluginBrowser::reverbsItem).getNumRows(), 0);

    choosers.answerNext (reverbs);
    page.buttonClicked (&requireControl<juce::TextButton> (page, "reverbFolder"));
    // The row is named after the file without its extension: "Big Hall.wav" becomes "Big Hall".
    EXPECT_EQ (rowNames (page.getModel (PluginBrowser::reverbsItem)), juce::StringArray ("Big Hall"));
    // The page's list was filled anew, yet the stored text of known plug-ins is the same as before
    // the two presses.
    EXPECT_EQ (controller->getSettings()->getValue (SettingsKeys::knownPlugins), known);

    // Both presses asked, the dismissed one included, hence two questions.
    ASSERT_EQ (choosers.questions.size(), 2u);
    EXPECT_TRUE (choosers.questions[0].folder);
    EXPECT_EQ (choosers.questions[0].title, "Select a folder where you have your Reverb IR files.");
    page.buttonClicked (&requireControl<juce::TextButton> (page, "cabinetFolder"));
    EXPECT_EQ (choosers.questions.back().title, "Select a folder where you have your Cabinet IR files.");
}

TEST_F (PluginBrowserTest, FolderEditorSavesAndRescansOnlyWhenTheFoldersChanged)
{
    auto& page = openPage();
    // Two paths that differ only in case. They count as two folders, so the editor must not merge
    // them as duplicates.
    const auto folderA = userHome.getHome().getChildFile ("A"), folderB = userHome.getHome().getChildFile ("a");
    page.setFolderScanSettings (PluginScanFolder::settings (2000));
    page.setScannerExecutable (program());

    struct Case
    {
        // One visit to the editor: the folders chosen in it, whether it is left by Save or Cancel,
        // and whether a scan must follow.
        const char* name;
        std::vector<juce::File> added;
        bool save, scans;
    };
    // The cases share one page and build on each other, so their order matters. Cancel drops
    // folder A, so the next Save finds nothing changed. Adding A, A, a leaves the two folders A
    // and a, and a scan follows. The last Save starts from those two, changes nothing and must not
    // scan.
    const Case cases[] = {{"cancel", {folderA}, false, false},
                          {"save unchanged", {}, true, false},
                          {"save twice added", {folderA, folderA, folderB}, true, true},
                          {"save again unchanged", {}, true, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        page.buttonClicked (&requireControl<juce::TextButton> (page, "folders"));
        auto* editor = dynamic_cast<PluginFolderManager*> (getOverlayContent());
        ASSERT_NE (editor, nullptr);
        EXPECT_EQ (page.getFolderManager(), editor);
        EXPECT_EQ (editor->getBounds().withZeroOrigin(), juce::Rectangle<int> (600, 400));
        for (const auto& folder : c.added)
        {
            choosers.answerNext (folder);
            // JUCE's triggerClick only posts the click, so the messages must run before the chosen
            // folder is in the editor; buttonClicked, used on the page above, acts directly.
            requireControl<juce::TextButton> (*editor, "addFolder").triggerClick();
            runPendingMessages();
        }
        // A scan is recognised by a dialog other than the one before the press. A plain test for
        // null would be misled by a dialog left from an earlier case.
        auto* scanBefore = page.getScanDialog();
        requireControl<juce::TextButton> (*editor, c.save ? "save" : "cancel").triggerClick();
        runPendingMessages();
        EXPECT_EQ (page.getFolderManager(), nullptr);
        EXPECT_EQ (page.getScanDialog() != scanBefore, c.scans);
        if (page.getScanDialog() != scanBefore)
        {
            // Waits for the scan to end, so the next case does not open the editor over a running
            // one.
            ASSERT_TRUE (runMessageLoopUntil ([&] { return page.getScanDialog()->hasCompleted(); }));
        }
        runPendingMessages();
    }
    EXPECT_EQ (page.getLists().getPluginFolders(),
               juce::StringArray (folderA.getFullPathName(), folderB.getFullPathName()));
    // Save also wrote the folders to the settings: reading them back gives the same two in the
    // same order.
    EXPECT_EQ (KnownPluginLists::readPluginFolders (*controller->getSettings()), page.getLists().getPluginFolders());
    EXPECT_EQ (choosers.questions[0].title, "Please select directory...");

    // Remove takes the selected row out of the working copy only.
    page.buttonClicked (&requireControl<juce::TextButton> (page, "folders"));
    auto* editor = dynamic_cast<PluginFolderManager*> (getOverlayContent());
    ASSERT_NE (editor, nullptr);
    requireControl<juce::ListBox> (*editor, "folders").selectRow (0);
    requireControl<juce::TextButton> (*editor, "removeFolder").triggerClick();
    runPendingMessages();
    EXPECT_EQ (editor->getWorkingFolders(), juce::StringArray (folderB.getFullPathName()));
    EXPECT_EQ (page.getLists().getPluginFolders().size(), 2);
}
} // namespace

namespace
{
//==============================================================================
TEST_F (PluginBrowserTest, ScanEndCleansLogsAndListsTheFailures)
{
    auto& page = openPage();
    // The page's result lists are filled by hand and the end of a scan is reported directly, so no
    // child process is needed. The empty result means that the scan itself had no error. Blank
    // entries and the second "/p/b.so" must go, "/p/B.so" must stay because case counts, and the
    // order of first appearance is kept.
    page.getFailedPlugins() = {"/p/b.so", "", "  ", "/p/a.so", "/p/b.so", "/p/B.so"};
    page.getCrashedPlugins() = {"Hang", "Hang"};
    page.scanFinished ({});

    EXPECT_EQ (page.getFailedPlugins(), juce::StringArray ("/p/b.so", "/p/a.so", "/p/B.so"));
    EXPECT_EQ (page.getCrashedPlugins(), juce::StringArray ("Hang"));
    const auto log = controller->getLogFile().loadFileAsString();
    // The log ends its lines with "\r\n" too, so the entries read as lines of their own.
    EXPECT_TRUE (log.contains ("Failed plugins:\r\n - /p/b.so\r\n - /p/a.so\r\n - /p/B.so\r\n")) << log;
    EXPECT_TRUE (log.contains ("Crashed plugins:\r\n - Hang\r\n")) << log;

    auto* card = main->getOverlayCard();
    ASSERT_NE (card, nullptr);
    EXPECT_EQ (requireControl<juce::Label> (*card, "cardTitle").getText(), "Failed to load the following plugins");
    auto* failures = dynamic_cast<FailedPluginsComponent*> (card->getContent());
    ASSERT_NE (failures, nullptr);
    EXPECT_EQ (failures->getBounds().withZeroOrigin(), juce::Rectangle<int> (600, 400));
    EXPECT_EQ (requireControl<juce::ListBox> (*failures, "failures").getBounds(),
               juce::Rectangle<int> (5, 0, 590, 364));
    EXPECT_EQ (requireControl<juce::Label> (*failures, "status").getBounds(), juce::Rectangle<int> (5, 374, 590, 21));
    EXPECT_EQ (requireControl<juce::ListBox> (*failures, "failures").getSelectedRow(), 0);

    // Painting the selected row tells what went wrong with it.
    const std::pair<int, juce::String> rows[] = {
        {0, "b.so: Failed to load or Unsupported plugin format or not " + getBitnessWord()},
        {3, "Hang: Crashed when opening"}};
    // Failed plug-ins come first and crashed ones after them: three failures take rows 0 to 2, so
    // "Hang" is row 3. A failure is shown by its file name, "/p/b.so" as "b.so".
    for (const auto& [row, text] : rows)
    {
        requireControl<juce::ListBox> (*failures, "failures").selectRow (row);
        // The snapshot forces a paint, which is what updates the status label; selecting the row
        // alone would leave the text to a later repaint.
        snapshot (*failures);
        EXPECT_EQ (requireControl<juce::Label> (*failures, "status").getText(), text);
    }

    // One press of its Close takes it down, and no other card is left.
    card->buttonClicked (findControl<juce::Button> (*card, "cardFirst"));
    runPendingMessages();
    EXPECT_EQ (main->getOverlayCard(), nullptr);
    EXPECT_EQ (main->getMessageCard(), nullptr);
}

TEST_F (PluginBrowserTest, FolderScanFindsTheRealPluginsAndListsTheFakesAsFailed)
{
    auto* progress = startTestFolderScan (4000);
    ASSERT_NE (progress, nullptr);
    auto& page = getPage();
    const auto& files = scanFiles;
    ASSERT_NE (main->getOverlayCard(), nullptr);
    EXPECT_EQ (requireControl<juce::Label> (*main->getOverlayCard(), "cardTitle").getText(),
               "Searching for plugins...");
    EXPECT_EQ (progress->getText(), "Searching for plugins in the specified plugin folders...");
    // The text passes through two stages, first the search of the folders, then the plug-in being
    // scanned. Waiting for the second before waiting for the end proves that it was shown.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return progress->getText().startsWith ("Scanning "); }));
    ASSERT_TRUE (runMessageLoopUntil ([&] { return page.getScanDialog()->hasCompleted(); }));

    juce::StringArray found;
    for (const auto& d : page.getLists().getAllPlugins().getTypes())
        found.add (d.fileOrIdentifier);
    EXPECT_TRUE (found.contains (files.vst3Bundle.getFullPathName()));
    EXPECT_TRUE (found.contains (files.ladspaPlugin.getFullPathName()));
    // The array comparison includes the order: the crashing plug-in is listed before the hanging
    // one, which is counted as crashed too.
    EXPECT_EQ (page.getCrashedPlugins(),
               juce::StringArray (files.crashingPlugin.getFullPathName(), files.hangingPlugin.getFullPathName()));
    // Either kind will do: the check is that the plug-in was loaded and named, not how it was
    // classed.
    EXPECT_TRUE (rowNames (page.getModel (PluginBrowser::vst3InstrumentsItem)).contains ("GainFixture") ||
                 rowNames (page.getModel (PluginBrowser::vst3EffectsItem)).contains ("GainFixture"));

    // The failure list is the one card left; the lists were saved, so the slots have what was found.
    runPendingMessages();
    EXPECT_NE (dynamic_cast<FailedPluginsComponent*> (getOverlayContent()), nullptr);
    EXPECT_EQ (main->getMessageCard(), nullptr);
    // Gathers the files from both of the controller's lists. Close was never pressed, so finding
    // them here shows that the end of a scan saves by itself.
    juce::StringArray slotFiles;
    for (int kind : {0, 1})
        for (const auto& d : controller->getPluginList (kind).getTypes())
            slotFiles.add (d.fileOrIdentifier);
    EXPECT_TRUE (slotFiles.contains (files.vst3Bundle.getFullPathName()));
    EXPECT_TRUE (slotFiles.contains (files.ladspaPlugin.getFullPathName()));
}

TEST_F (PluginBrowserTest, CancelOnTheProgressCardStopsAHangingScan)
{
    // The limit of 60000 is longer than the wait of 40000 below, so it cannot end the scan first;
    // when the scan stops, Cancel has done it.
    auto* progress = startTestFolderScan (60000);
    ASSERT_NE (progress, nullptr);
    auto& page = getPage();
    const auto before = page.getLists().getAllPlugins().getNumTypes();
    ASSERT_TRUE (runMessageLoopUntil ([&] { return progress->getText().contains ("HangingFake"); }, 40000));
    // Timed from the click to the end of the scan. Under 5000 ms means that the cancel did not
    // wait for the hanging plug-in to reach its limit.
    const auto cancelled = juce::Time::getMillisecondCounterHiRes();
    requireControl<juce::Button> (*progress, "cancel").triggerClick();
    ASSERT_TRUE (runMessageLoopUntil ([&] { return page.getScanDialog()->hasCompleted(); }, 20000));
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - cancelled, 5000.0);

    runPendingMessages();
    // A cancelled scan leaves no trace: the number of plug-ins is what it was at the start, no
    // failure is recorded, and so no failure card follows.
    EXPECT_EQ (page.getLists().getAllPlugins().getNumTypes(), before);
    EXPECT_TRUE (page.getFailedPlugins().isEmpty());
    EXPECT_TRUE (page.getCrashedPlugins().isEmpty());
    EXPECT_EQ (main->getOverlayCard(), nullptr);
    EXPECT_EQ (main->getMessageCard(), nullptr);
}

TEST_F (PluginBrowserTest, LeavingDuringAScanEndsItAndTakesItsCardDown)
{
    auto* progress = startTestFolderScan (60000);
    ASSERT_NE (progress, nullptr);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return progress->getText().contains ("HangingFake"); }, 40000));

    // Leaving has to end the running scan promptly as well. From here on neither the page nor the
    // progress body may be touched, since both go with the mode change.
    const auto left = juce::Time::getMillisecondCounterHiRes();
    main->setMode (3);
    runPendingMessages();
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - left, 5000.0);
    EXPECT_EQ (dynamic_cast<PluginBrowser*> (main->getPage()), nullptr);
    EXPECT_EQ (main->getOverlayCard(), nullptr);
    EXPECT_FALSE (controller->isRecognitionStopped());
}

TEST_F (PluginBrowserTest, AddFileVerifiesTheChosenFileAndForgetsOldFailures)
{
    auto& page = openPage();
    page.setScannerExecutable (program());
    // An old failure is planted to show that pressing the button forgets it, even when the chooser
    // is then dismissed and no dialog is made.
    page.getFailedPlugins() = {"/p/old.so"};

    choosers.answerNext ({});
    page.buttonClicked (&requireControl<juce::TextButton> (page, "addFile"));
    EXPECT_EQ (page.getAddDialog(), nullptr);
    EXPECT_TRUE (page.getFailedPlugins().isEmpty());
    ASSERT_EQ (choosers.questions.size(), 1u);
    EXPECT_FALSE (choosers.questions[0].folder);
    EXPECT_EQ (choosers.questions[0].title, "Add Plugin");

    // A real plug-in file, so that the check in the child process can succeed and its name can
    // reach the list.
    const juce::File vst3 (korvane::test::fixtureVst3());
    choosers.answerNext (vst3);
    page.buttonClicked (&requireControl<juce::TextButton> (page, "addFile"));
    ASSERT_NE (page.getAddDialog(), nullptr);
    ASSERT_NE (main->getOverlayCard(), nullptr);
    EXPECT_EQ (requireControl<juce::Label> (*main->getOverlayCard(), "cardTitle").getText(), "Adding plugin");
    EXPECT_EQ (page.getAddDialog()->getProgressComponent()->getText(), "Verifying plugin " + vst3.getFullPathName());
    ASSERT_TRUE (runMessageLoopUntil ([&] { return page.getAddDialog()->hasCompleted(); }));
    // The dialog reports its end before the page has finished with it; the pending messages must
    // run before the rows and the cards are checked.
    runPendingMessages();

    EXPECT_TRUE (rowNames (page.getModel (PluginBrowser::allItem)).contains ("GainFixture"));
    EXPECT_EQ (main->getOverlayCard(), nullptr);
    EXPECT_EQ (main->getMessageCard(), nullptr);
}

TEST_F (PluginBrowserTest, AScannerOfAnotherBuildEndsInAnErrorCard)
{
    auto& page = openPage();
    page.setFolderScanSettings (PluginScanFolder::settings (1000));
    // A fake child takes the place of the built program. The scan must still complete, and its
    // error comes as a message card, not as the overlay card that lists failed plug-ins.
    page.startFolderScan (juce::File (KORVANE_FAKE_SCAN_CHILD_DIR).getChildFile ("fake_scan_child_wrongversion"));
    ASSERT_TRUE (runMessageLoopUntil ([&] { return page.getScanDialog()->hasCompleted(); }));
    runPendingMessages();
    EXPECT_EQ (main->getOverlayCard(), nullptr);
    auto* card = main->getMessageCard();
    ASSERT_NE (card, nullptr);
    EXPECT_EQ (requireControl<juce::Label> (*card, "cardTitle").getText(), "Error");
}

TEST_F (PluginBrowserTest, HelpShowsTheThreePagesOfThePage)
{
    auto& page = openPage();
    auto& help = HelpRegistry::getInstance();
    const std::pair<HelpPageId, juce::Component*> targets[] = {
        {pluginCategoriesHelp, &requireControl<juce::TreeView> (page, "categories")},
        {pluginListHelp, &requireControl<juce::TableListBox> (page, "plugins")},
        {pluginOptionsHelp, &requireControl<juce::TextButton> (page, "clear")}};
    for (const auto& [id, target] : targets)
    {
        ASSERT_NE (help.find (id), nullptr) << id;
        EXPECT_EQ (help.find (id)->target.getComponent(), target) << id;
    }
    // The options page is tied to two buttons: its target is "clear" and its anchor
    // "reverbFolder", five buttons further along the row.
    EXPECT_EQ (help.find (pluginOptionsHelp)->anchor.getComponent(),
               &requireControl<juce::TextButton> (page, "reverbFolder"));

    // The page's own help call and the header's button must ask for the same thing, so two equal
    // requests are expected, each with the three pages in the order categories, options, list.
    page.showHelp();
    page.headerButtonClicked();
    const std::vector<std::vector<HelpPageId>> expected{{pluginCategoriesHelp, pluginOptionsHelp, pluginListHelp},
                                                        {pluginCategoriesHelp, pluginOptionsHelp, pluginListHelp}};
    EXPECT_EQ (help.getShownRequests(), expected);
}

/** Keeps what a scan dialog reports at its end. */
struct ScanEnd : PluginScanDialogObserver
{
    void scanFinished (const juce::String& result) override
    {
        ended = true;
        text = result;
    }
    // Kept apart from the text because an empty text is a valid end too: it is how a scan without
    // an error reports.
    bool ended = false;
    juce::String text;
};

// Has the main screen but not the browser page, so a ScanEnd takes the page's place as the
// dialog's observer.
struct ScanDialogTest : korvane::test::MainComponentTest
{
};

TEST_F (ScanDialogTest, WithoutAThreadItEndsWithTheReasonAsItsError)
{
    if (! korvane::test::isThreadlessChildPossible())
        GTEST_SKIP() << "a sanitizer's shadow memory does not fit under an address-space cap";

    auto& mainScreen = makeMain();
    ScanEnd end;
    end.text.preallocateBytes (256);
    // The observer is declared before the dialog and so outlives it, which the dialog needs
    // because it reports to it by reference.
    AddPluginDialog dialog (mainScreen, end, nullptr, juce::File ("/bin/true"), juce::File ("/usr/lib/ladspa/amp.so"),
                            controller->getPluginLists());
    // The function's return value comes back as the run's status, so the checks inside are
    // answered with numbers instead of gtest macros: 0 for success, 2 and 3 for the two ways to
    // fail.
    const auto run = korvane::test::runWhereNoThreadCanStart (
        [&]
        {
            dialog.start();
            // Where no thread starts, JUCE's timer thread does not either: its tick is called here.
            dialog.timerCallback();
            // Both sides must agree on the end: the observer has been told, and the dialog itself
            // counts as completed, which is what the page tests wait for.
            if (! end.ended || ! dialog.hasCompleted())
                return 2;
            return end.text == "The scan could not start: no thread can be started for it (no memory or no threads "
                               "left)"
                       ? 0
                       : 3;
        });
    // The outcome is asserted first, because the status carries the function's answer only if the
    // run exited normally.
    ASSERT_EQ (run.outcome, korvane::test::ThreadlessRun::exited) << run.outcome;
    EXPECT_EQ (run.status, 0) << "2: it never ended, 3: it ended without the reason";
}
} // namespace
