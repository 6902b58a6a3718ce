// The plug-in browser's side of the controller's plug-in lists: the master list, the hidden files, the
// categories and the folders, how they are stored, and how a save reaches the slots' lists.
#include "app/controller/KnownPluginLists.h"
#include "app/controller/SettingsKeys.h"
#include "support/app/ControllerFixture.h"
#include "support/app/PluginListHelpers.h"
#include "support/pages/StringArrayPrinting.h"

#include <gtest/gtest.h>

namespace
{
using korvane::test::ControllerTest;
using korvane::test::namesOf;

// Both uids get the same value, because JUCE treats two descriptions as duplicates only when the
// file and both uids agree. Without a file the path is made from the name, so differently named
// plug-ins stay separate entries even though they share the default uid 1.
juce::PluginDescription describe (const juce::String& name, const juce::String& format, bool instrument,
                                  const juce::String& file = {}, int uid = 1)
{
    auto d =
        korvane::test::describePlugin (name, format, file.isNotEmpty() ? file : "/opt/plugins/" + name, instrument);
    // A MidiMachine keeps its format as its category. For the rest only the instrument flag
    // decides, so "Cabinet" and "Reverb" descriptions made here carry the category "Effect".
    d.category = format == "MidiMachine" ? format : juce::String (instrument ? "Synth" : "Effect");
    d.uniqueId = d.deprecatedUid = uid;
    return d;
}

/** The names in the stored list under a key, as the next load reads it. */
juce::StringArray storedNames (KorvaneInterface& controller, const char* key, const juce::String& onlyFormat = {})
{
    // A missing key or text that does not parse gives a null element, so the list stays empty and
    // the caller sees no names rather than a failure.
    juce::KnownPluginList list;
    if (const auto xml = controller.getSettings()->getXmlValue (key))
        list.recreateFromXml (*xml);
    return namesOf (list, onlyFormat);
}

// Writes straight to the settings, past KnownPluginLists, to set up what an earlier session left
// behind. Nothing is told of the change: a test must call loadPluginLists() or
// rebuildKnownPlugins() afterwards to see it.
void store (KorvaneInterface& controller, const char* key, std::initializer_list<juce::PluginDescription> types)
{
    juce::KnownPluginList list;
    for (const auto& d : types)
        list.addType (d);
    // The temporary XML element lives until the end of this statement, which is long enough for
    // setValue() to turn it into text.
    controller.getSettings()->setValue (key, list.createXml().get());
}

struct PluginListsTest : ControllerTest
{
    // Declared before lists, since members are initialised in this order and the reference below
    // is taken from the finished controller.
    std::unique_ptr<KorvaneInterface> controller = makeController();
    KnownPluginLists& lists = controller->getPluginLists();
};

/** Counts the splits the lists tell their listeners of. */
struct SplitCounter : KnownPluginLists::Listener
{
    // Listens from construction to destruction, so a counter has to be made before the call whose
    // splits it counts. As a local of a test body it goes before the fixture's controller, and
    // removeListener() still finds the lists alive.
    explicit SplitCounter (KnownPluginLists& l)
        : lists (l)
    {
        lists.addListener (this);
    }
    ~SplitCounter() override { lists.removeListener (this); }
    void browserListsChanged() override { ++splits; }

    KnownPluginLists& lists;
    int splits = 0;
};

//==============================================================================
TEST_F (PluginListsTest, FirstStartHoldsOnlyWhatTheControllerFinds)
{
    SplitCounter changes (lists);
    lists.loadPluginLists();

    // One load tells the listeners once, however many sources it reads, so a listening page
    // redraws a single time.
    EXPECT_EQ (changes.splits, 1);

    EXPECT_TRUE (lists.getPluginFolders().isEmpty());
    EXPECT_TRUE (lists.getHiddenPlugins().empty());
    for (const auto& d : lists.getAllPlugins().getTypes())
        EXPECT_TRUE (d.pluginFormatName == "MidiMachine" || d.pluginFormatName == "Cabinet" ||
                     d.pluginFormatName == "Reverb")
            << d.pluginFormatName;
    // The slots' list is sorted here before the comparison, so its own order does not matter; what
    // is checked is that the category holds the same scripts in natural order.
    auto scripts = namesOf (controller->getPluginList (KorvaneInterface::midiMachinePlugins));
    scripts.sortNatural();
    EXPECT_EQ (namesOf (lists.getCategoryList (KnownPluginLists::midiMachineList)), scripts)
        << "sorted, as the master list";
    // Without this, the comparison above would also pass with two empty lists.
    EXPECT_FALSE (lists.getCategoryList (KnownPluginLists::midiMachineList).getTypes().isEmpty());
    EXPECT_TRUE (lists.getCategoryList (KnownPluginLists::cabinetList).getTypes().isEmpty()) << "no impulse folder yet";
    EXPECT_TRUE (lists.getCategoryList (KnownPluginLists::vstEffectList).getTypes().isEmpty());
}

TEST_F (PluginListsTest, SplitSortsByFormatAndInstrumentFlag)
{
    // A reference taken before the plug-ins are added, so the checks at the end read the list as
    // the split leaves it.
    const auto& all = lists.getAllPlugins();
    // Covers the formats with and without the instrument flag, added out of alphabetical order on
    // purpose: "Zed Synth" goes in before "Lv2 Organ" and has to come out after it.
    for (const auto& d : {describe ("Zed Synth", "VST3", true), describe ("Echo", "VST3", false),
                          describe ("Lv2 Organ", "LV2", true), describe ("Lv2 Amp", "LV2", false),
                          describe ("Ladspa Delay", "LADSPA", false), describe ("Old Vst", "VST", false),
                          describe ("Au Piano", "AudioUnit", true), describe ("Au Filter", "AudioUnit", false),
                          describe ("Arp", "MidiMachine", false), describe ("Box", "Cabinet", false),
                          describe ("Hall", "Reverb", false), describe ("Inside", "Built-in", false)})
        lists.addPlugins ({d});
    lists.splitIntoCategories();

    using L = KnownPluginLists;
    // LV2, LADSPA and VST share the two VST categories with VST3, split by the instrument flag,
    // while AudioUnit has a pair of its own. For MidiMachine, Cabinet and Reverb the format alone
    // picks the category. "Inside" is expected in none of them.
    const std::pair<L::Category, juce::StringArray> expected[] = {
        {L::vstInstrumentList, {"Lv2 Organ", "Zed Synth"}},
        {L::vstEffectList, {"Echo", "Ladspa Delay", "Lv2 Amp", "Old Vst"}},
        {L::auInstrumentList, {"Au Piano"}},
        {L::auEffectList, {"Au Filter"}},
        {L::midiMachineList, {"Arp"}},
        {L::cabinetList, {"Box"}},
        {L::reverbList, {"Hall"}}};
    for (const auto& [category, names] : expected)
        EXPECT_EQ (namesOf (lists.getCategoryList (category)), names) << category;

    // The master list is sorted, and keeps what no category shows.
    auto sorted = namesOf (all);
    EXPECT_TRUE (sorted.contains ("Inside"));
    auto copy = sorted;
    // Sorting a copy without regard to case must change nothing, which proves the order without
    // spelling out the whole list.
    copy.sort (true);
    EXPECT_EQ (sorted, copy);
}

TEST_F (PluginListsTest, HiddenFilesSurviveSaveAndLoadAndLeaveTheSelectors)
{
    {
        lists.loadPluginLists();
        // Two types in one file are hidden together.
        lists.addPlugins ({describe ("Shell A", "VST3", false, "/opt/shell.vst3", 1)});
        // The uid differs from that of "Shell A" because the same file with the same uid would
        // replace that entry instead of adding a second one.
        lists.addPlugins ({describe ("Shell B", "VST3", false, "/opt/shell.vst3", 2)});
        lists.addPlugins ({describe ("Echo", "LV2", false, "urn:echo")});
        lists.addPlugins ({describe ("Inside", "Built-in", false)});
        lists.splitIntoCategories();
        // Hiding goes by file or identifier, not by name or uid, so this one call covers both
        // shell types.
        lists.setShown ("/opt/shell.vst3", false);
        lists.savePluginLists();
    }

    // A save writes two lists: the known one keeps every plug-in added here, hidden or not, and
    // the selected one leaves out the hidden files. The difference between the two is how hiding
    // is remembered.
    const auto stored = storedNames (*controller, SettingsKeys::knownPlugins);
    const auto shown = storedNames (*controller, SettingsKeys::selectedPlugins);
    for (const char* name : {"Shell A", "Shell B", "Echo", "Inside"})
        EXPECT_TRUE (stored.contains (name)) << name;
    EXPECT_FALSE (shown.contains ("Shell A"));
    EXPECT_FALSE (shown.contains ("Shell B"));
    EXPECT_TRUE (shown.contains ("Echo"));
    EXPECT_TRUE (storedNames (*controller, SettingsKeys::knownPlugins, "Cabinet").isEmpty());
    EXPECT_TRUE (storedNames (*controller, SettingsKeys::knownPlugins, "Reverb").isEmpty());

    // The save rebuilt the selectors from the shown list.
    const auto effects = namesOf (controller->getPluginList (KorvaneInterface::effectPlugins));
    EXPECT_TRUE (effects.contains ("Echo"));
    EXPECT_FALSE (effects.contains ("Shell A"));

    auto& again = controller->getPluginLists(); // as the page's next opening
    again.loadPluginLists();
    // The hidden state comes back from the stored lists: the shell file is in the known list but
    // not in the selected one.
    EXPECT_FALSE (again.isShown ("/opt/shell.vst3"));
    EXPECT_TRUE (again.isShown ("urn:echo"));
    // Hidden plug-ins stay in the browser's categories, where they can be shown again; only the
    // slots' selectors lose them.
    EXPECT_EQ (namesOf (again.getCategoryList (KnownPluginLists::vstEffectList)),
               juce::StringArray ({"Echo", "Shell A", "Shell B"}));
}

TEST_F (PluginListsTest, ImpulsesAreShownButNeverStored)
{
    const auto cabinets = userHome.getHome().getChildFile ("MyCabinets");
    const auto reverbs = userHome.getHome().getChildFile ("MyReverbs");
    // create() also makes the missing parent folder. The file is empty, so the counts below also
    // show that an impulse is listed without its audio being read.
    ASSERT_TRUE (cabinets.getChildFile ("Box.wav").create().wasOk());
    ASSERT_TRUE (reverbs.getChildFile ("Hall.wav").create().wasOk());
    // The folders are set before the load, because the load is what fills the cabinet and reverb
    // categories from them.
    controller->getPluginLists().setCabinetFolder (cabinets.getFullPathName());
    controller->getPluginLists().setReverbFolder (reverbs.getFullPathName());

    lists.loadPluginLists();
    EXPECT_EQ (lists.getCategoryList (KnownPluginLists::cabinetList).getNumTypes(), 1);
    EXPECT_EQ (lists.getCategoryList (KnownPluginLists::reverbList).getNumTypes(), 1);
    lists.savePluginLists();

    for (const char* key : {SettingsKeys::knownPlugins, SettingsKeys::selectedPlugins})
        for (const char* format : {"Cabinet", "Reverb"})
            EXPECT_TRUE (storedNames (*controller, key, format).isEmpty()) << key << " " << format;
    // Shows that the save did write entries, so the empty results above come from leaving out the
    // impulses and not from an empty list.
    EXPECT_FALSE (storedNames (*controller, SettingsKeys::knownPlugins, "MidiMachine").isEmpty());

    // A second load finds them again, once.
    auto& again = controller->getPluginLists(); // as the page's next opening
    again.loadPluginLists();
    EXPECT_EQ (again.getCategoryList (KnownPluginLists::cabinetList).getNumTypes(), 1);
}

// "A" is known with uid 1 but selected with uid 2, so no selected entry matches it exactly and its
// file counts as hidden. "B" has uid 5 in both lists and stays shown, which rules out that every
// file is reported.
TEST_F (PluginListsTest, SameFileWithAnotherUidCountsAsHidden)
{
    store (*controller, SettingsKeys::knownPlugins,
           {describe ("A", "VST3", false, "/opt/a.vst3", 1), describe ("B", "VST3", false, "/opt/b.vst3", 5)});
    store (*controller, SettingsKeys::selectedPlugins,
           {describe ("A", "VST3", false, "/opt/a.vst3", 2), describe ("B", "VST3", false, "/opt/b.vst3", 5)});
    lists.loadPluginLists();
    EXPECT_EQ (lists.getHiddenPlugins(), std::set<juce::String>{"/opt/a.vst3"});
}

TEST_F (PluginListsTest, ClearThenSaveStoresEmptyLists)
{
    store (*controller, SettingsKeys::knownPlugins, {describe ("A", "VST3", false)});
    store (*controller, SettingsKeys::selectedPlugins, {describe ("A", "VST3", false)});
    // Makes the slots' lists read the settings written above. The assertion after it matters: if
    // "A" had not been offered first, its absence at the end would prove nothing.
    controller->rebuildKnownPlugins();
    ASSERT_TRUE (namesOf (controller->getPluginList (KorvaneInterface::effectPlugins)).contains ("A"));

    lists.loadPluginLists();
    lists.clearPluginList();
    EXPECT_TRUE (lists.getCategoryList (KnownPluginLists::cabinetList).getTypes().isEmpty());
    lists.savePluginLists();

    for (const char* key : {SettingsKeys::knownPlugins, SettingsKeys::selectedPlugins})
    {
        const auto xml = controller->getSettings()->getXmlValue (key);
        // An emptied list is stored as a KNOWNPLUGINS element without children. The key is not
        // removed, so a cleared list can be told from one that was never saved.
        ASSERT_NE (xml, nullptr) << key;
        EXPECT_TRUE (xml->hasTagName ("KNOWNPLUGINS"));
        EXPECT_EQ (xml->getNumChildElements(), 0) << key;
    }
    // The save also rebuilt the slots' lists; no separate call to rebuildKnownPlugins() is needed.
    EXPECT_FALSE (namesOf (controller->getPluginList (KorvaneInterface::effectPlugins)).contains ("A"));
}

TEST_F (PluginListsTest, StoredMidiMachineEntriesAreKeptWhenTheirScriptIsGone)
{
    // The path does not exist, and the entry is stored only as known, not as selected. It must
    // still pass through a load and a save, so a script that is missing for a while does not lose
    // its place in the list.
    store (*controller, SettingsKeys::knownPlugins, {describe ("Gone Script", "MidiMachine", false, "/gone/Gone.lua")});
    lists.loadPluginLists();
    EXPECT_TRUE (namesOf (lists.getCategoryList (KnownPluginLists::midiMachineList)).contains ("Gone Script"));
    lists.savePluginLists();
    EXPECT_TRUE (storedNames (*controller, SettingsKeys::knownPlugins).contains ("Gone Script"));
}

TEST_F (PluginListsTest, UnreadableListsCountAsAbsent)
{
    // One text is XML cut off in the middle and the other is no XML at all; both fail to parse and
    // must be treated like a missing key.
    controller->getSettings()->setValue (SettingsKeys::knownPlugins, "<KNOWNPLUGINS><PLUGIN");
    controller->getSettings()->setValue (SettingsKeys::selectedPlugins, "not xml");
    lists.loadPluginLists();
    EXPECT_TRUE (lists.getHiddenPlugins().empty());
    // Asks for VST3 only, since the load still adds the scripts the controller finds by itself and
    // the whole list need not be empty.
    EXPECT_TRUE (namesOf (lists.getAllPlugins(), "VST3").isEmpty());
}

TEST_F (PluginListsTest, NamesAHostReadAsBytesAreMendedWhenStoredListsAreRead)
{
    // LV2 and LADSPA hosts read UTF-8 one byte a character; a name of another format is kept as stored.
    const auto misread = korvane::test::bytewise ("\xce\xbc-Law Compressor");
    const juce::String mended (juce::CharPointer_UTF8 ("\xce\xbc-Law Compressor"));
    auto lv2 = describe (misread, "LV2", false, "urn:mulaw");
    auto ladspa = describe (misread, "LADSPA", false, "/usr/lib/ladspa/mulaw.so");
    auto vst3 = describe (misread, "VST3", false, "/opt/mulaw.vst3");
    lv2.manufacturerName = misread;
    store (*controller, SettingsKeys::knownPlugins, {lv2, ladspa, vst3});
    store (*controller, SettingsKeys::selectedPlugins, {lv2, ladspa, vst3});

    // The slots' lists and the browser's lists read the settings separately, so the mending is
    // checked on both ways: here for the slots, and after loadPluginLists() for the browser.
    controller->rebuildKnownPlugins();
    juce::StringArray slotNames;
    for (const auto& d : controller->getPluginList (KorvaneInterface::effectPlugins))
        if (d.pluginFormatName != "Built-in")
            slotNames.add (d.pluginFormatName + " " + d.name);
    slotNames.sort (false);
    EXPECT_EQ (slotNames, juce::StringArray ("LADSPA " + mended, "LV2 " + mended, "VST3 " + misread));

    lists.loadPluginLists();
    for (const auto& d : lists.getAllPlugins())
        if (d.pluginFormatName == "LV2")
        {
            EXPECT_EQ (d.name, mended);
            EXPECT_EQ (d.manufacturerName, mended);
        }
    lists.savePluginLists();
    EXPECT_TRUE (storedNames (*controller, SettingsKeys::knownPlugins, "LV2").contains (mended))
        << "the mended name is what is stored from now on";
}

TEST_F (PluginListsTest, FoldersAreStoredAsAListSoAPathMayHoldASemicolon)
{
    auto& settings = *controller->getSettings();
    {
        lists.loadPluginLists();
        // getPluginFolders() hands out the list itself, so assigning to it is the edit and the
        // save below stores it. Joined with ";" these two paths would be read back as three:
        // "/opt/my", "plugins" and "/home/me/lv2".
        lists.getPluginFolders() = {"/opt/my;plugins", "/home/me/lv2"};
        lists.savePluginLists();
    }
    auto& again = controller->getPluginLists(); // as the page's next opening
    again.loadPluginLists();
    EXPECT_EQ (again.getPluginFolders(), juce::StringArray ({"/opt/my;plugins", "/home/me/lv2"}));

    // The older ";"-joined setting is still read, and nothing stored gives no folders.
    const std::pair<const char*, juce::StringArray> older[] = {
        {"/opt/a;/opt/b", {"/opt/a", "/opt/b"}}, {"/opt/a", {"/opt/a"}}, {"", {}}};
    for (const auto& [text, folders] : older)
    {
        // The older text goes under the same key as the new list, so the reader has to tell the
        // two forms apart by the value. A single path without ";" gives one folder.
        settings.setValue (KnownPluginLists::folderSettingKey, text);
        EXPECT_EQ (KnownPluginLists::readPluginFolders (settings), folders) << text;
    }
    KnownPluginLists::writePluginFolders (settings, {});
    EXPECT_TRUE (KnownPluginLists::readPluginFolders (settings).isEmpty());
}
} // namespace
