// The controller's parts on their own, without a controller, an engine or any component: the user
// folder (settings and log), the patch files and the plug-in lists.
#include "app/controller/KnownPluginLists.h"
#include "app/controller/PatchFiles.h"
#include "app/controller/SettingsKeys.h"
#include "app/controller/UserFolder.h"
#include "support/ScopedFileSizeLimit.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace
{
struct ControllerPartsTest : ::testing::Test
{
    juce::File folder() const { return root.getFile().getChildFile ("Brevanta"); }

    korvane::test::TemporaryFolder root{"korvane-parts"};
};

//==============================================================================
TEST_F (ControllerPartsTest, TheUserFolderMakesItsChildrenAndKeepsItsSettingsInIt)
{
    {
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
            EXPECT_EQ (info.st_mode & 0777, 0700u) << name;
        }
        EXPECT_EQ (user.getChild ("Extra/"), folder().getChildFile ("Extra"));
        EXPECT_TRUE (folder().getChildFile ("Extra").isDirectory());

        EXPECT_EQ (user.getSettings()->getFile(), folder().getChildFile ("Korvane.settings"));
        user.getSettings()->setValue (SettingsKeys::patch, "Kept");
        EXPECT_EQ (user.getAudioSystemState(), nullptr);
        juce::XmlElement device ("DEVICESETUP");
        device.setAttribute ("deviceType", "Offline");
        ASSERT_TRUE (user.setAudioSystemState (&device));
        user.log ("before the log is open: nowhere");
    }

    // What was still pending is written when the folder part goes.
    UserFolder again (folder(), "Korvane");
    EXPECT_EQ (again.getSettings()->getValue (SettingsKeys::patch), "Kept");
    ASSERT_NE (again.getAudioSystemState(), nullptr);
    EXPECT_EQ (again.getAudioSystemState()->getStringAttribute ("deviceType"), "Offline");
    again.getSettings()->setValue (SettingsKeys::audioSystem, "not xml");
    EXPECT_EQ (again.getAudioSystemState(), nullptr);
}

TEST_F (ControllerPartsTest, AnOldLogIsCutToWholeLines)
{
    struct Case
    {
        const char* text;
        juce::int64 maxBytes;
        const char* kept;
    };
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
        ASSERT_TRUE (log.replaceWithData (c.text, strlen (c.text)));
        UserFolder::trimLog (log, c.maxBytes);
        EXPECT_EQ (log.loadFileAsString(), juce::String (c.kept)) << c.text;
    }

    UserFolder user (folder(), "Korvane");
    user.openLog (log, "Korvane 2.0.4 - Standalone 64-bit");
    user.log ("a line");
    EXPECT_NE (user.getLogger(), nullptr);
    EXPECT_TRUE (log.loadFileAsString().contains ("Korvane 2.0.4 - Standalone 64-bit"));
    EXPECT_TRUE (log.loadFileAsString().contains ("a line"));
}

//==============================================================================
TEST_F (ControllerPartsTest, PatchFilesRoundTripAndTheBuiltInNeedsNoFile)
{
    int folderAsked = 0;
    const auto patches = folder().getChildFile ("Patches");
    const PatchFiles files (
        [&]
        {
            ++folderAsked;
            patches.createDirectory();
            return patches;
        });

    const auto piano = files.read (PatchFiles::testPianoName);
    ASSERT_NE (piano, nullptr);
    EXPECT_EQ (piano->getChildByName ("instrument-32")->getStringAttribute ("value"), "mda Piano");
    EXPECT_EQ (files.read ("Missing"), nullptr);

    juce::ValueTree tree ("patch");
    tree.appendChild (juce::ValueTree ("velocity-gain").setProperty ("value", 0.25, nullptr), nullptr);
    ASSERT_TRUE (files.write ("05 Clean", tree).wasOk());
    const auto back = files.read ("05 Clean");
    ASSERT_NE (back, nullptr);
    EXPECT_TRUE (juce::ValueTree::fromXml (*back).isEquivalentTo (tree));
    EXPECT_EQ (files.findForProgram (5), "05 Clean");
    EXPECT_EQ (files.getNames(), juce::StringArray ({"05 Clean", "Test Piano"}));

    // Not a patch: refused, also when it is XML.
    ASSERT_TRUE (patches.getChildFile ("Other.opatch").replaceWithText ("<settings/>"));
    ASSERT_TRUE (patches.getChildFile ("Broken.opatch").replaceWithText ("<patch><"));
    EXPECT_EQ (files.read ("Other"), nullptr);
    juce::String error;
    EXPECT_EQ (files.read ("Broken", &error), nullptr);
    EXPECT_TRUE (error.isNotEmpty()) << "a refused file says why";

    // The folder is asked for every time, so one removed meanwhile comes back.
    const auto asked = folderAsked;
    patches.deleteRecursively();
    EXPECT_TRUE (files.create ("New", juce::ValueTree ("patch")));
    EXPECT_GT (folderAsked, asked);
    EXPECT_TRUE (files.exists ("New"));

    EXPECT_TRUE (PatchFiles::isUserPatchName ("New"));
    EXPECT_FALSE (PatchFiles::isUserPatchName ("Default"));
    EXPECT_FALSE (PatchFiles::isUserPatchName (PatchFiles::testPianoName));
}

TEST_F (ControllerPartsTest, PatchFilesNeverLeaveTheirFolderNorOverwrite)
{
    const auto patches = folder().getChildFile ("Patches");
    patches.createDirectory();
    const PatchFiles files ([patches] { return patches; });
    const korvane::test::TemporaryFolder outside ("korvane-outside");
    ASSERT_TRUE (outside.getFile().getChildFile ("Linked.opatch").replaceWithText ("<patch/>"));
    ASSERT_TRUE (outside.getFile()
                     .getChildFile ("Linked.opatch")
                     .createSymbolicLink (patches.getChildFile ("Linked.opatch"), true));

    for (auto* name : {"../x", "a/b", "", ".hidden", "line\nbreak", "..", "a\\b", "Linked"})
    {
        EXPECT_EQ (files.getFile (name), juce::File()) << name;
        EXPECT_EQ (files.read (name), nullptr) << name;
        EXPECT_TRUE (files.write (name, juce::ValueTree ("patch")).failed()) << name;
        EXPECT_FALSE (files.create (name, juce::ValueTree ("patch"))) << name;
        EXPECT_FALSE (files.remove (name)) << name;
    }
    EXPECT_EQ (outside.getFile().getChildFile ("Linked.opatch").loadFileAsString(), "<patch/>");

    ASSERT_TRUE (files.create ("One", juce::ValueTree ("patch")));
    ASSERT_TRUE (files.create ("Two", juce::ValueTree ("patch")));
    EXPECT_FALSE (files.create ("One", juce::ValueTree ("patch")));
    EXPECT_FALSE (files.rename ("One", "Two"));
    EXPECT_FALSE (files.rename ("One", "../Escaped"));
    EXPECT_FALSE (files.rename ("Missing", "Three"));
    EXPECT_TRUE (files.rename ("One", "Three"));
    EXPECT_TRUE (files.remove ("Three"));
    EXPECT_FALSE (files.remove ("Three"));
    EXPECT_FALSE (folder().getChildFile ("Escaped.opatch").exists());

    // A failed write keeps the old file.
    const auto before = patches.getChildFile ("Two.opatch").loadFileAsString();
    juce::ValueTree big ("patch");
    big.appendChild (
        juce::ValueTree ("visualisation").setProperty ("value", juce::String::repeatedString ("x", 8192), nullptr),
        nullptr);
    {
        const korvane::test::ScopedFileSizeLimit fullDisk (1024);
        ASSERT_TRUE (fullDisk.isActive());
        EXPECT_TRUE (files.write ("Two", big).failed());
    }
    EXPECT_EQ (patches.getChildFile ("Two.opatch").loadFileAsString(), before);
}

//==============================================================================
juce::StringArray namesOf (const juce::KnownPluginList& list)
{
    juce::StringArray names;
    for (const auto& d : list.getTypes())
        names.add (d.name);
    return names;
}

TEST_F (ControllerPartsTest, PluginListsTakeTheBuiltInsTheShownPluginsAndTheScripts)
{
    UserFolder user (folder(), "Korvane");
    KnownPluginLists lists (user);
    EXPECT_EQ (lists.getList (KnownPluginLists::instrumentPlugins).getNumTypes(), 0);

    juce::KnownPluginList shown;
    for (const auto& [name, category, instrument] :
         {std::tuple ("Zeta Synth", "Synth", true), std::tuple ("Alpha Echo", "Delay", false),
          std::tuple ("Hall", "Reverb", true)})
    {
        juce::PluginDescription d;
        d.name = name;
        d.category = category;
        d.pluginFormatName = "VST3";
        d.fileOrIdentifier = juce::String ("/opt/plugins/") + name + ".vst3";
        d.isInstrument = instrument;
        shown.addType (d);
    }
    user.getSettings()->setValue (SettingsKeys::selectedPlugins, shown.createXml().get());
    lists.rebuild();
    lists.rebuild(); // a second rebuild repeats nothing

    EXPECT_EQ (namesOf (lists.getList (KnownPluginLists::instrumentPlugins)),
               juce::StringArray ({"mda ePiano", "mda Piano", "mda JX10", "mda DX10", "Zeta Synth"}));
    EXPECT_EQ (namesOf (lists.getList (KnownPluginLists::effectPlugins)), juce::StringArray ({"Direct", "Alpha Echo"}));
    EXPECT_EQ (namesOf (lists.getList (KnownPluginLists::reverbPlugins)), juce::StringArray ({"Room 1", "Hall"}));
    EXPECT_EQ (&lists.getList (-1), &lists.getList (KnownPluginLists::instrumentPlugins));
    EXPECT_EQ (lists.getAllDescriptions().size(), 5 + 2 + 4 + 2);

    // Scripts: the built-ins are written once and never over a script the user changed.
    const auto machines = user.getChild ("MidiMachine");
    ASSERT_TRUE (KnownPluginLists::writeLuaTemplate (machines, "Mine", "-- one", 6));
    EXPECT_FALSE (KnownPluginLists::writeLuaTemplate (machines, "Mine", "-- two", 6));
    juce::MemoryBlock bytes;
    machines.getChildFile ("Mine.lua").loadFileAsData (bytes);
    EXPECT_EQ (bytes, juce::MemoryBlock ("-- one", 7));
    lists.rescanMidiMachines();
    EXPECT_EQ (namesOf (lists.getList (KnownPluginLists::midiMachinePlugins)), juce::StringArray ({"Mine"}));

    // Impulse folders are offered to the engine only as absolute paths.
    EXPECT_TRUE (lists.getImpulseFolders ("Cabinet").isEmpty());
    lists.setCabinetFolder ("relative/path");
    EXPECT_TRUE (lists.getImpulseFolders ("Cabinet").isEmpty());
    lists.setReverbFolder (root.getFile().getFullPathName());
    EXPECT_EQ (lists.getImpulseFolders ("Reverb"), juce::Array<juce::File> ({root.getFile()}));
}
} // namespace
