/*
 * Checks how the controller fills the lists that the player's slots choose from, and that an entry
 * of such a list loads into its slot. Built-ins come first, followed by the shown plug-ins from
 * the settings and the impulses of the chosen folders. Changed settings take effect through a
 * rebuild, so a test writes them first and then calls rebuildKnownPlugins() or showPlugins(), and
 * reads getPluginList() afterwards. loadPluginIntoSlot() looks a name up in the list it is given
 * and answers with an empty string on success or with the error text. The last test carries stored
 * lists and a patch over to a second home.
 */
#include "app/controller/KnownPluginLists.h"
#include "app/controller/KorvaneInterface.h"
#include "app/controller/OrderedPlugins.h"
#include "app/controller/SettingsKeys.h"
#include "engine/core/CadenzorEngine.h"
#include "engine/player/CadenzorPlayer.h"
#include "engine/plugins/VSTHostProcessor.h"
#include "support/TestSignals.h"
#include "support/app/ControllerFixture.h"
#include "support/app/PluginListHelpers.h"
#include "support/engine/ImpulseFileWriting.h"
#include "support/engine/RealPlugins.h"
#include "support/engine/WavFiles.h"

#include <gtest/gtest.h>

namespace
{
using korvane::test::ControllerTest;

using korvane::test::namesOf;
using korvane::test::showPlugins;

// The category and the instrument flag are passed separately so that a test can make them
// disagree. The path is made from the name, so each name is an entry of its own.
juce::PluginDescription describedAs (const juce::String& name, const juce::String& category, bool instrument)
{
    auto d = korvane::test::describePlugin (name, "VST3", "/opt/plugins/" + name + ".vst3", instrument);
    d.category = category;
    return d;
}

TEST_F (ControllerTest, DefaultListsHoldTheBuiltIns)
{
    auto controller = makeController();
    EXPECT_EQ (namesOf (controller->getPluginList (KorvaneInterface::instrumentPlugins)),
               juce::StringArray ({"mda ePiano", "mda Piano", "mda JX10", "mda DX10"}));
    EXPECT_EQ (namesOf (controller->getPluginList (KorvaneInterface::effectPlugins)), juce::StringArray ({"Direct"}));
    EXPECT_EQ (namesOf (controller->getPluginList (KorvaneInterface::cabinetPlugins)),
               juce::StringArray ({"Cabinet 1", "Cabinet 2", "Cabinet 3", "Cabinet 4"}));
    EXPECT_EQ (namesOf (controller->getPluginList (KorvaneInterface::reverbPlugins)), juce::StringArray ({"Room 1"}));
    // The addresses are compared, not the contents: an index of 7 must give the very same list
    // object as instrumentPlugins.
    EXPECT_EQ (&controller->getPluginList (7), &controller->getPluginList (KorvaneInterface::instrumentPlugins));

    // The built-in impulses are cached in the user folder, named by kind and seed.
    const auto cabinets = userHome.getUserFolder().getChildFile ("Cabinets");
    EXPECT_TRUE (cabinets.getChildFile ("1_6068929168725971544.wav").existsAsFile());
    EXPECT_TRUE (cabinets.getChildFile ("1_842.wav").existsAsFile());
    EXPECT_TRUE (userHome.getUserFolder().getChildFile ("Reverbs/100_128390575181.wav").existsAsFile());
}

TEST_F (ControllerTest, ShownPluginsAreSortedIntoListsByCategory)
{
    auto controller = makeController();
    // "Hall" is flagged an instrument: the category decides, not the instrument flag.
    showPlugins (*controller, {describedAs ("Zeta Synth", "Synth", true), describedAs ("Alpha Echo", "Delay", false),
                               describedAs ("Hall", "Reverb", true), describedAs ("Box", "Cabinet", false),
                               describedAs ("Arp", "MidiMachine", false)});

    // Joined into one string to check the order as well: the built-ins keep their own order at the
    // front and the shown plug-ins follow.
    EXPECT_EQ (namesOf (controller->getPluginList (KorvaneInterface::instrumentPlugins)).joinIntoString (","),
               "mda ePiano,mda Piano,mda JX10,mda DX10,Zeta Synth");
    EXPECT_EQ (namesOf (controller->getPluginList (KorvaneInterface::effectPlugins)).joinIntoString (","),
               "Direct,Alpha Echo");
    EXPECT_TRUE (namesOf (controller->getPluginList (KorvaneInterface::reverbPlugins)).contains ("Hall"));
    EXPECT_TRUE (namesOf (controller->getPluginList (KorvaneInterface::cabinetPlugins)).contains ("Box"));
    // Compared as a whole, unlike the two lists above: the stored shown list alone fills this
    // selector, so the scripts in the user folder do not join "Arp".
    EXPECT_EQ (namesOf (controller->getPluginList (KorvaneInterface::midiMachinePlugins)), juce::StringArray ({"Arp"}));

    // A shown list that cannot be parsed counts as empty, so the rebuild drops "Zeta Synth" and
    // leaves the four built-in instruments.
    controller->getSettings()->setValue (SettingsKeys::selectedPlugins, "not xml");
    controller->rebuildKnownPlugins();
    EXPECT_EQ (controller->getPluginList (KorvaneInterface::instrumentPlugins).getNumTypes(), 4);
}

TEST_F (ControllerTest, TheAmpEffectListOffersOnlyPluginsWithAnAudioInputAndOutput)
{
    struct Case
    {
        const char* name;
        int inputs, outputs;
        bool offered;
    };
    // An entry is offered only when both channel counts are above zero. The first three rows each
    // lack an input, an output or both, and "Mono Amp" with 1 and 1 is the smallest that passes.
    const Case cases[] = {
        {"MIDI Chord", 0, 0, false}, // an LV2 plug-in of class "MIDI": MIDI in, MIDI out
        {"Test Tone", 0, 2, false},  // a generator that is no instrument
        {"Level Meter", 2, 0, false}, {"Mono Amp", 1, 1, true}, {"Stereo Echo", 2, 2, true},
    };
    auto controller = makeController();
    juce::Array<juce::PluginDescription> shown;
    for (const auto& c : cases)
    {
        // Starts from a VST3 description and turns it into an LV2 one, whose identifier is a URI
        // instead of a path: "MIDI Chord" becomes "urn:test:MIDIChord".
        auto d = describedAs (c.name, "Effect", false);
        d.pluginFormatName = "LV2";
        d.fileOrIdentifier = "urn:test:" + juce::String (c.name).removeCharacters (" ");
        d.numInputChannels = c.inputs;
        d.numOutputChannels = c.outputs;
        shown.add (d);
    }
    showPlugins (*controller, shown);

    const auto effects = namesOf (controller->getPluginList (KorvaneInterface::effectPlugins));
    const auto instruments = namesOf (controller->getPluginList (KorvaneInterface::instrumentPlugins));
    for (const auto& c : cases)
    {
        EXPECT_EQ (effects.contains (c.name), c.offered) << c.name;
        // None of them carries the instrument flag, so a plug-in turned away from the effects must
        // not turn up among the instruments instead.
        EXPECT_FALSE (instruments.contains (c.name)) << c.name;
    }
    // The browser still shows them all.
    juce::KnownPluginList stillShown;
    // Reads the setting itself: the channel filter applies while the slots' list is built, so all
    // five entries must still be in the stored list.
    const auto stored = juce::parseXML (controller->getSettings()->getValue (SettingsKeys::selectedPlugins));
    ASSERT_NE (stored, nullptr);
    stillShown.recreateFromXml (*stored);
    EXPECT_EQ (stillShown.getNumTypes(), (int) std::size (cases));
}

TEST_F (ControllerTest, ImpulseFoldersOfferAtMostAHundredFiles)
{
    auto controller = makeController();
    const auto folder = userHome.getHome().getChildFile ("My Cabinets");
    const auto wav = korvane::test::TestSignals::noise (44100.0, 64, 0.1f, 1);

    for (int i = 0; i < 150; ++i)
    {
        // Spreads the 150 files over set0, set1 and set2, 50 in each, so ir4.wav lies in set1. No
        // single subfolder reaches the limit, and the walk has to go below the top folder to find
        // any.
        const auto file =
            folder.getChildFile ("set" + juce::String (i % 3)).getChildFile ("ir" + juce::String (i) + ".wav");
        file.getParentDirectory().createDirectory();
        korvane::test::writeWav (file, wav, 44100.0);
    }
    folder.getChildFile ("notes.txt").replaceWithText ("not an impulse");
    // A link back to the folder itself must not make the walk go round for ever.
    folder.getChildFile ("set0/loop").createSymbolicLink (folder, true);

    controller->getPluginLists().setCabinetFolder (folder.getFullPathName());
    controller->rebuildKnownPlugins();
    // The limit of 100 applies to the files of the folder; the four built-in cabinets come on top
    // of it.
    EXPECT_EQ (controller->getPluginList (KorvaneInterface::cabinetPlugins).getNumTypes(), 4 + 100);
    EXPECT_TRUE (
        controller->getLogFile().loadFileAsString().contains ("Loading Cabinets from: " + folder.getFullPathName()));

    // A file from that folder loads into the cabinet slot: the engine knows the folder now.
    const auto& cabinets = controller->getPluginList (KorvaneInterface::cabinetPlugins);
    // Index 4 is the first entry after the four built-ins, and so the first one that comes from
    // the folder.
    const auto name = cabinets.getTypes()[4].name;
    auto* player = controller->getPlayer();
    EXPECT_EQ (controller->loadPluginIntoSlot (*controller->getEngine(), player->getPluginManager (CABINET), cabinets,
                                               name, {}),
               "");
    EXPECT_NE (player->getPluginManager (CABINET).getProcessor(), nullptr);

    // A folder that does not exist is no error: the rebuild adds nothing and only the built-in
    // reverb remains.
    controller->getPluginLists().setReverbFolder (userHome.getHome().getChildFile ("missing").getFullPathName());
    controller->rebuildKnownPlugins();
    EXPECT_EQ (controller->getPluginList (KorvaneInterface::reverbPlugins).getNumTypes(), 1);
}

TEST_F (ControllerTest, RootFolderAsImpulseFolderDoesNotHoldUpStartUp)
{
    auto controller = makeController();
    controller->getPluginLists().setReverbFolder ("/");
    controller->rebuildKnownPlugins(); // bounded walk; a hang here fails the suite's time limit
    // An upper bound and not an exact count, since it depends on the machine how many impulse
    // files the walk comes across: one built-in and at most 100 found.
    EXPECT_LE (controller->getPluginList (KorvaneInterface::reverbPlugins).getNumTypes(), 1 + 100);
}

TEST_F (ControllerTest, APatchNameAHostMisreadFindsTheMendedEntry)
{
    // A patch saved before the lists mended names holds the name as the LV2 host read it, byte by byte.
    auto controller = makeController();
    juce::String error;
    // A real installed plug-in is needed because the slot below has to create an instance. Only
    // its name is replaced, so the identifier still leads the host to it.
    auto found = korvane::test::findRealPlugin (controller->getEngine()->getPluginFormatManager(), "LV2",
                                                "http://lv2plug.in/plugins/eg-amp", "/usr/lib/lv2", error);
    ASSERT_NE (found, nullptr) << error;
    found->name = korvane::test::bytewise ("\xce\xbc Amp");
    showPlugins (*controller, {*found});

    const auto& effects = controller->getPluginList (KorvaneInterface::effectPlugins);
    EXPECT_TRUE (namesOf (effects).contains (juce::String (juce::CharPointer_UTF8 ("\xce\xbc Amp"))));
    auto& slot = controller->getPlayer()->getPluginManager (EFFECT);
    // Asks for the misread name although the list holds the mended one, so the lookup has to mend
    // the name it is given before it can match.
    EXPECT_EQ (controller->loadPluginIntoSlot (*controller->getEngine(), slot, effects, found->name, {}), "");
    EXPECT_NE (slot.getProcessor(), nullptr);
    // The mending must not make the lookup loose: a name that fits no entry is still refused, with
    // a message that names it.
    EXPECT_EQ (controller->loadPluginIntoSlot (*controller->getEngine(), slot, effects, "Other Amp", {}),
               "Other Amp is in none of the plug-in lists");
}

TEST_F (ControllerTest, ShownHostedPluginsLoadFromTheirListEntries)
{
    auto controller = makeController();
    auto& formats = controller->getEngine()->getPluginFormatManager();

    struct Real
    {
        const char* format;
        const char* location;
        const char* searchPath;
    };
    // LADSPA plug-ins are found by the path of their library and need no search path. LV2 plug-ins
    // are named by a URI, so the folder that holds their bundles has to be given too.
    const Real reals[] = {{"LADSPA", "/usr/lib/ladspa/amp.so", ""},
                          {"LV2", "http://lv2plug.in/plugins/eg-amp", "/usr/lib/lv2"}};

    juce::Array<juce::PluginDescription> shown;
    for (const auto& real : reals)
    {
        juce::String error;
        if (auto found = korvane::test::findRealPlugin (formats, real.format, real.location, real.searchPath, error))
            shown.add (*found);
        else
            ADD_FAILURE() << real.format << ": " << error;
    }

    showPlugins (*controller, shown);
    auto* player = controller->getPlayer();

    for (const auto& description : shown)
    {
        // Both plug-ins go into the same effect slot in turn, so the second load also has to
        // replace a processor that is already there.
        const auto& list = controller->getPluginList (KorvaneInterface::effectPlugins);
        EXPECT_EQ (controller->loadPluginIntoSlot (*controller->getEngine(), player->getPluginManager (EFFECT), list,
                                                   description.name, {}),
                   "")
            << description.name;
        // An assertion, because the next statement uses the processor without checking it again.
        ASSERT_NE (player->getPluginManager (EFFECT).getProcessor(), nullptr) << description.name;
        // The kind shows that the slot holds a hosted plug-in and not one of the built-in effects.
        EXPECT_EQ (player->getPluginManager (EFFECT).getProcessor()->getInstanceKind(),
                   (int) VSTHostProcessor::hostedPluginKind);
    }
}

// A user folder restored into another home (a new account, a new machine): its lists, settings and
// patches name its scripts and impulses under the old home, and each is found at its place in the new one.
TEST_F (ControllerTest, AUserFolderMovedToAnotherHomeLoadsItsScriptsAndImpulses)
{
    auto controller = makeController();
    const auto oldFolder = userHome.getUserFolder();
    // A short stereo impulse, three samples in each of two channels, written into the user folder
    // itself so that it moves along with it.
    const auto cab = korvane::test::writeImpulseWav (oldFolder.getChildFile ("Cabinets/My Cab.wav"), 44100.0,
                                                     {{1.0f, 0.5f, 0.25f}, {1.0f, 0.5f, 0.25f}});
    ASSERT_TRUE (cab.existsAsFile());
    const auto script = oldFolder.getChildFile ("MidiMachine/Add Bass Note.lua");
    ASSERT_TRUE (script.existsAsFile());

    // The way a list shows them: a cabinet of the user folder, and a script as the browser stores it.
    auto cabinet = korvane::test::describePlugin ("My Cab", "Cabinet", cab.getFullPathName(), false);
    cabinet.category = "Cabinet";
    auto machine = korvane::test::describePlugin ("Add Bass Note", "MidiMachine", script.getFullPathName(), false);
    machine.category = "MidiMachine";
    showPlugins (*controller, {cabinet, machine});
    juce::KnownPluginList known;
    known.addType (machine);
    // The script is stored as known too, so both stored lists name its old path and the browser's
    // master list is put to the same test as the slots' lists.
    controller->getSettings()->setValue (SettingsKeys::knownPlugins, known.createXml().get());

    ASSERT_TRUE (controller->createPatchFile ("Moved", false));
    ASSERT_TRUE (controller->loadPatch ("Moved"));
    auto& engine = *controller->getEngine();
    auto* player = controller->getPlayer();
    ASSERT_EQ (controller->loadPluginIntoSlot (engine, player->getPluginManager (CABINET),
                                               controller->getPluginList (KorvaneInterface::cabinetPlugins), "My Cab",
                                               {}),
               "");
    ASSERT_EQ (controller->loadPluginIntoSlot (engine, player->getPluginManager (MIDI_MACHINE_1),
                                               controller->getPluginList (KorvaneInterface::midiMachinePlugins),
                                               "Add Bass Note", {}),
               "");
    // Writes both files into the patch under the old home. This has to come after the two loads,
    // or the patch would hold empty slots and the move would test nothing.
    ASSERT_TRUE (controller->savePatch());
    // The first controller goes before the folder is moved, so the second one can only know what
    // it reads from the moved files.
    controller = nullptr;

    korvane::test::ScopedUserHome newHome;
    ASSERT_TRUE (newHome.getConfigFolder().createDirectory());
    ASSERT_TRUE (oldFolder.moveFileTo (newHome.getUserFolder()));
    const auto folder = newHome.getUserFolder();
    controller = makeController();
    player = controller->getPlayer();

    // The new controller opened the last patch by itself at start-up; no test code loads it here.
    ASSERT_EQ (controller->getCurrentPatchName(), "Moved");
    juce::String title, text;
    // No message may be waiting, which means that the patch opened without reporting a missing
    // script or impulse.
    EXPECT_FALSE (controller->takePendingMessage (title, text)) << text;
    // An empty slot gives an empty string, so a file that was not found shows up as a failed
    // comparison and not as a crash.
    const auto slotFile = [&] (int slot)
    {
        auto processor = player->getPluginManager (slot).getProcessor();
        return processor != nullptr ? processor->getPluginDescription().fileOrIdentifier : juce::String();
    };
    EXPECT_EQ (slotFile (CABINET), folder.getChildFile ("Cabinets/My Cab.wav").getFullPathName());
    EXPECT_EQ (slotFile (MIDI_MACHINE_1), folder.getChildFile ("MidiMachine/Add Bass Note.lua").getFullPathName());

    // Every list names the files where they now lie, each once.
    controller->getPluginLists().loadPluginLists();
    const OrderedPlugins* lists[] = {&controller->getPluginList (KorvaneInterface::cabinetPlugins),
                                     &controller->getPluginList (KorvaneInterface::midiMachinePlugins),
                                     &controller->getPluginLists().getAllPlugins()};
    for (const auto* list : lists)
    {
        int copies = 0;
        for (const auto& d : *list)
        {
            // Entries of other formats do not name a file in the user folder, so the path check
            // would not make sense for them.
            if (d.pluginFormatName != "Cabinet" && d.pluginFormatName != "MidiMachine")
                continue;
            EXPECT_TRUE (juce::File (d.fileOrIdentifier).isAChildOf (folder)) << d.fileOrIdentifier;
            // The script can reach a list twice, from the stored entry with its old path and from
            // the folder as it is now; both must end as one entry. Zero is allowed because the
            // cabinet list does not hold it.
            copies += d.name == "Add Bass Note" ? 1 : 0;
        }
        EXPECT_LE (copies, 1);
    }

    ASSERT_TRUE (controller->savePatch());
    // Reads the patch back from disk: saving it again must replace the old home's paths, so that
    // the patch no longer depends on finding the files anew.
    const auto xml = juce::parseXML (folder.getChildFile ("Patches/Moved.opatch"));
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getChildByName ("cabinet-file")->getStringAttribute ("value"),
               folder.getChildFile ("Cabinets/My Cab.wav").getFullPathName());
    EXPECT_EQ (xml->getChildByName ("midimachine1-file")->getStringAttribute ("value"),
               folder.getChildFile ("MidiMachine/Add Bass Note.lua").getFullPathName());
    // newHome was declared after controller and would be destroyed first at the end of the scope.
    // Letting go of the controller here means it closes while its home still exists.
    controller = nullptr;
}
} // namespace
