// The controller's parts on their own, without a controller, an engine or any component: the user
// folder (settings and log), the patch files and the plug-in lists.
#include "app/controller/KnownPluginLists.h"
#include "app/controller/PatchFiles.h"
#include "app/controller/PluginListOrder.h"
#include "app/controller/SettingsKeys.h"
#include "app/controller/UserFolder.h"
#include "engine/files/UserFolderChildren.h"
#include "support/ScopedFileSizeLimit.h"
#include "support/TemporaryFolder.h"
#include "support/app/PluginListHelpers.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace
{
// Gives each test a temporary root of its own. The parts are built directly on a path below it, so
// two UserFolder objects made one after the other stand for two runs of the program.
struct ControllerPartsTest : ::testing::Test
{
    // Only forms the path and creates nothing. A test that writes here before a UserFolder exists
    // has to create the directory itself.
    juce::File folder() const { return root.getFile().getChildFile ("Brevanta"); }

    korvane::test::TemporaryFolder root{"korvane-parts"};
};

//==============================================================================
TEST_F (ControllerPartsTest, TheUserFolderMakesItsChildrenAndKeepsItsSettingsInIt)
{
    {
        // The inner scope matters: the destructor at its end writes the pending settings that the
        // second UserFolder then reads.
        UserFolder user (folder(), "Korvane");
        EXPECT_TRUE (folder().isDirectory());
        user.createChildFolders();
        for (auto* name : {"Patches", "MidiMachine", "Cabinets", "Reverbs", "Updates", "Scan"})
            EXPECT_TRUE (folder().getChildFile (name).isDirectory()) << name;
        for (auto* name : {"Updates", "Scan"})
        {
            struct stat info
            {
            };
            ASSERT_EQ (::stat (folder().getChildFile (name).getFullPathName().toRawUTF8(), &info), 0);
            // The mask leaves the permission bits alone. 0700 means that only the owner may list,
            // enter or write these two folders.
            EXPECT_EQ (info.st_mode & 0777, 0700u) << name;
        }
        // A child removed while the program runs is made again when asked for.
        ASSERT_TRUE (folder().getChildFile ("Patches").deleteRecursively());
        EXPECT_EQ (user.getChild (UserFolderChildren::patches), folder().getChildFile ("Patches"));
        EXPECT_TRUE (folder().getChildFile ("Patches").isDirectory());

        EXPECT_EQ (user.getSettings()->getFile(), folder().getChildFile ("Korvane.settings"));
        EXPECT_EQ (user.getAudioSystemState(), nullptr);
        juce::XmlElement device ("DEVICESETUP");
        device.setAttribute ("deviceType", "Offline");
        ASSERT_TRUE (user.setAudioSystemState (&device));
        // Set after the last save and well within the saving delay: only the folder's going writes it.
        user.getSettings()->setValue (SettingsKeys::patch, "Kept");
        // Makes sure the change really is still pending. Had it been saved already, the check
        // after the scope would not show that destruction writes it.
        ASSERT_TRUE (user.getSettings()->needsToBeSaved());
        user.log ("before the log is open: nowhere");
    }

    // What was still pending is written when the folder part goes.
    UserFolder again (folder(), "Korvane");
    EXPECT_EQ (again.getSettings()->getValue (SettingsKeys::patch), "Kept");
    ASSERT_NE (again.getAudioSystemState(), nullptr);
    EXPECT_EQ (again.getAudioSystemState()->getStringAttribute ("deviceType"), "Offline");
    // A stored value that does not parse is reported like a missing one, as null, so callers have
    // one case to handle.
    again.getSettings()->setValue (SettingsKeys::audioSystem, "not xml");
    EXPECT_EQ (again.getAudioSystemState(), nullptr);
}

// Covers the trimming on its own, then opens the same file as a live log.
TEST_F (ControllerPartsTest, AnOldLogIsCutToWholeLines)
{
    struct Case
    {
        const char* text;
        // The limit counts bytes from the end of the file. What is kept can be shorter, because a
        // line the limit cuts into is dropped whole.
        juce::int64 maxBytes;
        const char* kept;
    };
    // In the third case the text has 17 bytes and the last 9 begin at the CR LF after "two". Both
    // characters go together, which leaves "three" with its own break. In the fourth the last 4
    // bytes are "ghij", with no break to start after, so nothing is kept.
    const Case cases[] = {
        {"one\ntwo\nthree\n", 100, "one\ntwo\nthree\n"}, // short enough: untouched
        {"one\ntwo\nthree\n", 8, "three\n"},             // the cut line "wo" goes
        {"one\r\ntwo\r\nthree\r\n", 9, "three\r\n"},     // a CR LF break is one break
        {"abcdefghij", 4, ""},                           // a tail without a break is one cut line
    };
    const auto log = folder().getChildFile ("Korvane Log Standalone.txt");
    folder().createDirectory();
    for (const auto& c : cases)
    {
        // Written as raw bytes, since replaceWithText turns line breaks into CR LF by default and
        // would change the sizes the cases count on.
        ASSERT_TRUE (log.replaceWithData (c.text, strlen (c.text)));
        UserFolder::trimLog (log, c.maxBytes);
        EXPECT_EQ (log.loadFileAsString(), juce::String (c.kept)) << c.text;
    }

    UserFolder user (folder(), "Korvane");
    user.openLog (log, "Korvane 2.0.4 - Standalone 64-bit");
    user.log ("a line");
    EXPECT_NE (user.getLogger(), nullptr);
    // The file is read while the UserFolder is still alive, so lines must reach the disk as they
    // are logged and not when the log closes.
    EXPECT_TRUE (log.loadFileAsString().contains ("Korvane 2.0.4 - Standalone 64-bit"));
    EXPECT_TRUE (log.loadFileAsString().contains ("a line"));
}

//==============================================================================
TEST_F (ControllerPartsTest, PatchFilesRoundTripAndTheBuiltInNeedsNoFile)
{
    // Counts the calls of the function below, to show that PatchFiles asks for its folder again
    // instead of remembering the first answer.
    int folderAsked = 0;
    const auto patches = folder().getChildFile ("Patches");
    const PatchFiles files (
        [&]
        {
            ++folderAsked;
            patches.createDirectory();
            return patches;
        });

    // No file has been written yet, so this patch can only come from the program itself.
    const auto piano = files.read (PatchFiles::testPianoName);
    ASSERT_NE (piano, nullptr);
    EXPECT_EQ (piano->getChildByName ("instrument-32")->getStringAttribute ("value"), "mda Piano");
    EXPECT_EQ (files.read ("Missing"), nullptr);

    juce::ValueTree tree ("patch");
    tree.appendChild (juce::ValueTree ("velocity-gain").setProperty ("value", 0.25, nullptr), nullptr);
    ASSERT_TRUE (files.write ("05 Clean", tree).wasOk());
    const auto back = files.read ("05 Clean");
    ASSERT_NE (back, nullptr);
    // Compared as trees, so the layout of the XML text on disk does not matter.
    EXPECT_TRUE (juce::ValueTree::fromXml (*back).isEquivalentTo (tree));
    // Program 5 finds the patch whose name begins with the two digits 05.
    EXPECT_EQ (files.findForProgram (5), "05 Clean");
    // The built-in patch is listed although the folder holds no file for it.
    EXPECT_EQ (files.getNames(), juce::StringArray ({"05 Clean", "Test Piano"}));

    // Not a patch: refused, also when it is XML.
    ASSERT_TRUE (patches.getChildFile ("Other.opatch").replaceWithText ("<settings/>"));
    // "Other" is well-formed XML with the wrong root tag, while "Broken" does not parse at all.
    // Both must read as null, and the second also has to fill in the error text.
    ASSERT_TRUE (patches.getChildFile ("Broken.opatch").replaceWithText ("<patch><"));
    EXPECT_EQ (files.read ("Other"), nullptr);
    juce::String error;
    EXPECT_EQ (files.read ("Broken", &error), nullptr);
    EXPECT_TRUE (error.isNotEmpty()) << "a refused file says why";

    // The folder is asked for every time, so one removed meanwhile comes back.
    const auto asked = folderAsked;
    // Takes all the patches with it, so the create below can only succeed if the folder function
    // is called again and makes the directory anew.
    patches.deleteRecursively();
    EXPECT_TRUE (files.create ("New", juce::ValueTree ("patch")));
    EXPECT_GT (folderAsked, asked);
    EXPECT_TRUE (files.exists ("New"));

    EXPECT_TRUE (PatchFiles::isUserPatchName ("New"));
    // "Default" and the built-in piano are reserved names and do not count as the user's own,
    // whether or not a file exists.
    EXPECT_FALSE (PatchFiles::isUserPatchName ("Default"));
    EXPECT_FALSE (PatchFiles::isUserPatchName (PatchFiles::testPianoName));
}

TEST_F (ControllerPartsTest, PatchFilesNeverLeaveTheirFolderNorOverwrite)
{
    const auto patches = folder().getChildFile ("Patches");
    patches.createDirectory();
    const PatchFiles files ([patches] { return patches; });
    const korvane::test::TemporaryFolder outside ("korvane-outside");
    // The link's target is a valid patch, so a refusal of "Linked" is owed to the link and not to
    // the content.
    ASSERT_TRUE (outside.getFile().getChildFile ("Linked.opatch").replaceWithText ("<patch/>"));
    ASSERT_TRUE (outside.getFile()
                     .getChildFile ("Linked.opatch")
                     .createSymbolicLink (patches.getChildFile ("Linked.opatch"), true));

    // The names cover parent steps, both kinds of separator, an empty name, a hidden file, a line
    // break and a symbolic link. Each is refused by every operation, and getFile answers with an
    // empty File, so callers must check for that before they use the path.
    for (auto* name : {"../x", "a/b", "", ".hidden", "line\nbreak", "..", "a\\b", "Linked"})
    {
        EXPECT_EQ (files.getFile (name), juce::File()) << name;
        EXPECT_EQ (files.read (name), nullptr) << name;
        EXPECT_TRUE (files.write (name, juce::ValueTree ("patch")).failed()) << name;
        EXPECT_FALSE (files.create (name, juce::ValueTree ("patch"))) << name;
        EXPECT_FALSE (files.remove (name)) << name;
    }
    // Neither the write nor the remove went through the link to the file outside.
    EXPECT_EQ (outside.getFile().getChildFile ("Linked.opatch").loadFileAsString(), "<patch/>");

    ASSERT_TRUE (files.create ("One", juce::ValueTree ("patch")));
    ASSERT_TRUE (files.create ("Two", juce::ValueTree ("patch")));
    // create refuses a name that is taken, so it cannot replace a patch by accident.
    EXPECT_FALSE (files.create ("One", juce::ValueTree ("patch")));
    // The three refused renames have a taken target, a target outside the folder and a missing
    // source. "One" must survive them, or the rename to "Three" that follows would have nothing to
    // move.
    EXPECT_FALSE (files.rename ("One", "Two"));
    EXPECT_FALSE (files.rename ("One", "../Escaped"));
    EXPECT_FALSE (files.rename ("Missing", "Three"));
    EXPECT_TRUE (files.rename ("One", "Three"));
    EXPECT_TRUE (files.remove ("Three"));
    EXPECT_FALSE (files.remove ("Three"));
    EXPECT_FALSE (folder().getChildFile ("Escaped.opatch").exists());

    // A failed write keeps the old file.
    const auto before = patches.getChildFile ("Two.opatch").loadFileAsString();
    // The value alone is 8192 characters, well over the 1024 byte limit set below, so the write
    // has to break off partway.
    juce::ValueTree big ("patch");
    big.appendChild (
        juce::ValueTree ("visualisation").setProperty ("value", juce::String::repeatedString ("x", 8192), nullptr),
        nullptr);
    {
        const korvane::test::ScopedFileSizeLimit fullDisk (1024);
        // Without an active limit the write would succeed and the test would say nothing about a
        // full disk.
        ASSERT_TRUE (fullDisk.isActive());
        EXPECT_TRUE (files.write ("Two", big).failed());
    }
    EXPECT_EQ (patches.getChildFile ("Two.opatch").loadFileAsString(), before);
}

//==============================================================================
using korvane::test::namesOf;

// Follows one set of stored plug-ins through a rebuild into the lists by kind, then covers scripts
// and impulse folders.
TEST_F (ControllerPartsTest, PluginListsTakeTheBuiltInsTheShownPluginsAndTheScripts)
{
    UserFolder user (folder(), "Korvane");
    KnownPluginLists lists (user);
    EXPECT_EQ (lists.getList (KnownPluginLists::instrumentPlugins).getNumTypes(), 0);

    lists.rebuild();
    // Copied from the third built-in and only renamed, so it still identifies the same plug-in.
    // The new name shows later which of the two descriptions ended up in the list.
    auto storedJx10 = lists.getList (KnownPluginLists::instrumentPlugins).getType (2);
    storedJx10.name = "Stored JX10";

    // Stored in reverse order, and one repeating a built-in: the built-ins keep their order and places,
    // the shown plug-ins follow them by name.
    juce::KnownPluginList shown;
    shown.addType (storedJx10);
    // "Hall" is marked as an instrument but has the category Reverb and must land among the
    // reverbs: for such categories the category decides and the flag does not.
    for (const auto& [name, category, instrument] :
         {std::tuple ("Beta Synth", "Synth", true), std::tuple ("Zeta Synth", "Synth", true),
          std::tuple ("Alpha Echo", "Delay", false), std::tuple ("Hall", "Reverb", true)})
    {
        juce::PluginDescription d;
        d.name = name;
        d.category = category;
        d.pluginFormatName = "VST3";
        d.fileOrIdentifier = juce::String ("/opt/plugins/") + name + ".vst3";
        d.isInstrument = instrument;
        d.numInputChannels = d.numOutputChannels = 2;
        shown.addType (d);
    }
    user.getSettings()->setValue (SettingsKeys::selectedPlugins, shown.createXml().get());
    lists.rebuild();
    lists.rebuild(); // a second rebuild repeats nothing

    // The stored description has taken the third built-in's place instead of being added at the
    // end. The other two instruments follow the four built-ins by name, although Zeta and Beta do
    // not sit next to each other in the order they are stored.
    EXPECT_EQ (namesOf (lists.getList (KnownPluginLists::instrumentPlugins)),
               juce::StringArray ({"mda ePiano", "mda Piano", "Stored JX10", "mda DX10", "Beta Synth", "Zeta Synth"}));
    EXPECT_EQ (namesOf (lists.getList (KnownPluginLists::effectPlugins)), juce::StringArray ({"Direct", "Alpha Echo"}));
    EXPECT_EQ (namesOf (lists.getList (KnownPluginLists::reverbPlugins)), juce::StringArray ({"Room 1", "Hall"}));
    // An index out of range gives the instrument list itself, not a copy, so getList can return a
    // reference in every case checked here.
    EXPECT_EQ (&lists.getList (-1), &lists.getList (KnownPluginLists::instrumentPlugins));
    // Six instruments, two effects and two reverbs as listed above. The other four belong to the
    // kinds not listed here.
    EXPECT_EQ (lists.getAllDescriptions().size(), 6 + 2 + 4 + 2);

    // Scripts: the built-ins are written once and never over a script the user changed.
    const auto machines = user.getChild (UserFolderChildren::midiMachine);
    ASSERT_TRUE (KnownPluginLists::writeLuaTemplate (machines, "Mine", "-- one", 6));
    EXPECT_FALSE (KnownPluginLists::writeLuaTemplate (machines, "Mine", "-- two", 6));
    juce::MemoryBlock bytes;
    machines.getChildFile ("Mine.lua").loadFileAsData (bytes);
    // Seven bytes are compared: the six characters and the literal's terminating zero. The file
    // thus holds one byte more than the size passed to writeLuaTemplate.
    EXPECT_EQ (bytes, juce::MemoryBlock ("-- one", 7));
    // The script was written straight to the folder, so the list learns of it through this rescan.
    lists.rescanMidiMachines();
    EXPECT_EQ (namesOf (lists.getList (KnownPluginLists::midiMachinePlugins)), juce::StringArray ({"Mine"}));

    // Impulse folders are offered to the engine only as absolute paths.
    EXPECT_TRUE (lists.getImpulseFolders ("Cabinet").isEmpty());
    lists.setCabinetFolder ("relative/path");
    EXPECT_TRUE (lists.getImpulseFolders ("Cabinet").isEmpty());
    lists.setReverbFolder (root.getFile().getFullPathName());
    EXPECT_EQ (lists.getImpulseFolders ("Reverb"), juce::Array<juce::File> ({root.getFile()}));
}

// Plays three runs on one settings file: one stores a long list, one opens it through the
// read-ahead and changes another value, and the last checks that both reached the disk.
TEST_F (ControllerPartsTest, AFolderReadAheadIsTheFolderAsOpenedAndSavesWhatChanges)
{
    // A list long enough for the writer to copy it as it was read rather than parse it again.
    const auto stored = storeAsKnownPlugins (korvane::test::makeHostedPlugins (2000, {"Synth", "Delay"}));
    {
        UserFolder user (folder(), "Korvane");
        user.getSettings()->setValue (SettingsKeys::selectedPlugins, stored.get());
        user.getSettings()->setValue (SettingsKeys::patch, "Kept");
        ASSERT_TRUE (user.saveSettings());
    }
    // Read back from the file because the text may be laid out differently from what was set.
    // Later comparisons use this form.
    const auto listAsRead = UserFolder (folder(), "Korvane").getSettings()->getValue (SettingsKeys::selectedPlugins);
    // Guards the premise of the test: a shorter list would not be long enough to be copied as
    // read.
    ASSERT_GT (listAsRead.length(), 64 * 1024);

    {
        UserFolderReadAhead ahead (folder(), "Korvane", {SettingsKeys::selectedPlugins, SettingsKeys::patch});
        // A different product name or folder gets null and does not use up what was prepared, as
        // the matching take below still succeeds.
        EXPECT_EQ (ahead.take (folder(), "Satrelle"), nullptr);
        EXPECT_EQ (ahead.take (root.getFile(), "Korvane"), nullptr);
        auto user = ahead.take (folder(), "Korvane");
        ASSERT_NE (user, nullptr);
        // The prepared folder is handed over once. Ownership has passed to the caller, so a second
        // take finds nothing.
        EXPECT_EQ (ahead.take (folder(), "Korvane"), nullptr);
        EXPECT_EQ (user->getSettings()->getValue (SettingsKeys::patch), "Kept");
        EXPECT_EQ (user->getSettings()->getValue (SettingsKeys::selectedPlugins), listAsRead);
        // The list was parsed ahead, once; a value that is no XML was not.
        const auto parsed = user->takeParsedValue (SettingsKeys::selectedPlugins, listAsRead);
        ASSERT_NE (parsed, nullptr);
        EXPECT_EQ (readAlphabeticalPluginList (*parsed).size(), 2000);
        // The parsed list is moved out by the first call, so code that needs it again has to parse
        // the text itself.
        EXPECT_EQ (user->takeParsedValue (SettingsKeys::selectedPlugins, listAsRead), nullptr);
        EXPECT_EQ (user->takeParsedValue (SettingsKeys::patch, "Kept"), nullptr);
        user->getSettings()->setValue (SettingsKeys::patch, "Changed");
        EXPECT_TRUE (user->saveSettings());
    }

    UserFolder again (folder(), "Korvane");
    EXPECT_EQ (again.getSettings()->getValue (SettingsKeys::patch), "Changed");
    // The patch changed and the list did not, so saving must write the list back exactly as it was
    // read.
    EXPECT_EQ (again.getSettings()->getValue (SettingsKeys::selectedPlugins), listAsRead);
    const auto list = again.getSettings()->getXmlValue (SettingsKeys::selectedPlugins);
    ASSERT_NE (list, nullptr);
    EXPECT_EQ (readAlphabeticalPluginList (*list).size(), 2000);
}

// Checks the sorting into lists and the name order at a size where a slow or lossy step would
// show.
TEST_F (ControllerPartsTest, TenThousandShownPluginsAllLoadIntoTheirListsInNameOrder)
{
    const juce::StringArray categories ({"Synth", "Delay", "Reverb", "Cabinet", "MidiMachine"});
    const auto stored = korvane::test::makeHostedPlugins (10000, categories);
    {
        UserFolder user (folder(), "Korvane");
        user.getSettings()->setValue (SettingsKeys::selectedPlugins, storeAsKnownPlugins (stored).get());
        ASSERT_TRUE (user.saveSettings());
    }

    // Where each stored plug-in belongs, the lists in name order ("Plug-in <n>", n counted naturally).
    juce::Array<juce::PluginDescription> expected[KnownPluginLists::numPluginKinds];
    for (const auto& d : stored)
    {
        const auto category = categories.indexOf (d.category);
        // Positions 2, 3 and 4 in categories are Reverb, Cabinet and MidiMachine, and these decide
        // the kind alone. For Synth and Delay the instrument flag decides. The order of the names
        // in categories and these numbers must change together.
        const int kind = category == 2    ? KnownPluginLists::reverbPlugins
                         : category == 3  ? KnownPluginLists::cabinetPlugins
                         : category == 4  ? KnownPluginLists::midiMachinePlugins
                         : d.isInstrument ? KnownPluginLists::instrumentPlugins
                                          : KnownPluginLists::effectPlugins;
        expected[kind].add (d);
    }
    // Takes the number at the end of the name, so 9 sorts before 10. Compared as plain text, "10"
    // would come first.
    const auto numberOf = [] (const juce::PluginDescription& d) { return d.name.getTrailingIntValue(); };

    UserFolder user (folder(), "Korvane"); // the settings come from the file
    KnownPluginLists lists (user);
    lists.rebuild();

    // One entry per plug-in kind, in index order. They add up to 10, the number added to the total
    // at the end, so a new built-in has to be counted in both places.
    const int builtIns[] = {4, 1, 0, 4, 1};
    int total = 0;
    for (int kind = 0; kind < KnownPluginLists::numPluginKinds; ++kind)
    {
        auto& want = expected[kind];
        std::sort (want.begin(), want.end(),
                   [&] (const auto& a, const auto& b) { return numberOf (a) < numberOf (b); });
        const auto& list = lists.getList (kind);
        // Fatal on purpose of the loop below, which indexes the list by the expected size.
        ASSERT_EQ (list.getNumTypes(), builtIns[kind] + want.size()) << "kind " << kind;
        for (int i = 0; i < want.size(); ++i)
        {
            // The stored plug-ins start after the built-ins: in a list with 4 built-ins, expected
            // entry 0 sits at index 4.
            const auto& got = list.getType (builtIns[kind] + i);
            ASSERT_EQ (got.fileOrIdentifier, want[i].fileOrIdentifier) << "kind " << kind << ", entry " << i;
            ASSERT_EQ (got.name, want[i].name);
        }
        total += list.getNumTypes();
    }
    EXPECT_EQ (total, 10000 + 10);
    // Ties the combined list to the separate ones: each plug-in is in it as often as in the lists
    // by kind.
    EXPECT_EQ (lists.getAllDescriptions().size(), total);
}
} // namespace
