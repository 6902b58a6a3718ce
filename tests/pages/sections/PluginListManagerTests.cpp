// The slot drop-downs on the real controller and player: what they list, what choosing an entry does to
// the slot, and how the program list follows the loaded plug-in.
#include "app/controller/KnownPluginLists.h"
#include "app/controller/OrderedPlugins.h"
#include "engine/player/PluginSlot.h"
#include "engine/plugins/PluginDisplayName.h"
#include "engine/plugins/PluginManager.h"
#include "pages/sections/PluginListManager.h"
#include "support/app/ControllerFixture.h"
#include "support/engine/RecordingLauncher.h"
#include "support/pages/SlotTesting.h"
#include "support/ui/ComponentTesting.h"
#include "support/ui/TestArchives.h"

#include <gtest/gtest.h>

namespace
{
using korvane::test::chooseEntry;
using korvane::test::ControllerTest;
using korvane::test::describeRealPlugin;
using korvane::test::fixtureLv2Folder;
using korvane::test::fixtureLv2Uri;
using korvane::test::fixtureVst3;
using korvane::test::listEntries;
using korvane::test::selectedText;
using korvane::test::showPlugins;

// Runs the manager against a real controller, with one plug-in list, one program list and one show
// button that the managers of a test share. Managers are locals of the tests, so they are
// destroyed before the controls and the controller they were given.
class PluginListManagerTest : public ControllerTest
{
protected:
    // slot says where a chosen plug-in is loaded and kind which list of plug-ins is offered.
    // Without programs the manager gets a null program list, as in the MIDI machine case.
    std::unique_ptr<PluginListManager> makeManager (int slot, int kind, bool withPrograms = true)
    {
        return std::make_unique<PluginListManager> (nullptr, *controller, slot, kind, &showButton, &pluginList,
                                                    withPrograms ? &programList : nullptr);
    }

    // Returns the pending message as "title: text", or an empty string when there is none, so
    // comparing with "" asserts that no message was raised.
    juce::String takeMessage()
    {
        juce::String title, text;
        if (! controller->takePendingMessage (title, text))
            return {};
        controller->showMessage ({}, {});
        return title + ": " + text;
    }

    // Tests compare two results for identity: the same processor means the slot was kept, a
    // different one that it was reloaded.
    VSTHostProcessor::Ptr slotProcessor (int slot) { return controller->getSlotProcessor (slot); }

    // The archive is handed to the controller and the lists by pointer, so it is declared first
    // and destroyed last.
    std::unique_ptr<ResourceArchive> archive = openPackedArchive (guitarEdition);
    std::unique_ptr<KorvaneInterface> controller = makeController (guitarEdition, archive.get());
    KVList pluginList{archive.get()}, programList{archive.get()};
    juce::TextButton showButton;
};

TEST (PluginListWords, TheMoreEntryNamesWhatTheListHolds)
{
    // The wording hangs on the kind of list, not on the slot; in the tests below instrumentPlugins
    // gives the Instruments text and effectPlugins the Amp Sims text.
    const std::pair<int, const char*> cases[] = {{0, "Where to get more Instruments ?"},
                                                 {1, "Where to get more Amp Sims ?"},
                                                 {2, "Where to get more MIDI Machines ?"},
                                                 {3, "Where to get more Amp Cabinets ?"},
                                                 {4, "Where to get more Reverbs ?"}};
    for (const auto& [kind, text] : cases)
        EXPECT_EQ (PluginListManager::getMoreEntryText (kind), juce::String (text)) << kind;
}

TEST_F (PluginListManagerTest, ListsNoneTheMoreEntryBuiltInsAndHostedPluginsWithSeparatorsBetween)
{
    showPlugins (*controller, {describeRealPlugin (*controller, "VST3", fixtureVst3())});

    auto effects = makeManager (EFFECT, KorvaneInterface::effectPlugins);
    // listEntries() gives an entry as "id:text" and a separator as "-". Id 1 is None, 2 the More
    // entry, and plug-ins count on from 3; separators use up no id, so the hosted plug-in after
    // Direct gets 4.
    EXPECT_EQ (listEntries (pluginList).joinIntoString ("|"),
               "1:None|-|2:Where to get more Amp Sims ?|-|3:Direct|-|4:GainFixture (VST3)");
    // The next manager fills the same list, so this one has to go first; otherwise two would be
    // bound to one control.
    effects.reset();

    // Only built-ins: nothing after them.
    auto instruments = makeManager (INSTRUMENT, KorvaneInterface::instrumentPlugins);
    EXPECT_EQ (listEntries (pluginList).joinIntoString ("|"), "1:None|-|2:Where to get more Instruments ?|-|3:mda "
                                                              "ePiano|4:mda Piano|5:mda JX10|6:mda DX10");
    instruments.reset();

    // No built-ins at all: no separator before the first entry.
    controller->getPluginLists().rescanMidiMachines();
    const auto machines = controller->getPluginList (KorvaneInterface::midiMachinePlugins).getTypes();
    ASSERT_FALSE (machines.isEmpty());
    auto machineManager = makeManager (MIDI_MACHINE_1, KorvaneInterface::midiMachinePlugins, false);
    const auto entries = listEntries (pluginList);
    // Entries 0 to 3 are None, a separator, the More entry and a separator, so the first machine
    // is entry 4; a count of 4 plus the machines rules out a further separator.
    EXPECT_EQ (entries[4], "3:" + machines[0].name);
    EXPECT_EQ (entries.size(), 4 + machines.size());
}

TEST_F (PluginListManagerTest, ChoosingABuiltInSynthLoadsItShowsItsProgramsAndChoosingItAgainKeepsIt)
{
    auto manager = makeManager (INSTRUMENT, KorvaneInterface::instrumentPlugins);

    chooseEntry (pluginList, "mda JX10");
    auto loaded = slotProcessor (INSTRUMENT);
    ASSERT_NE (loaded, nullptr);
    EXPECT_EQ (loaded->getDisplayName(), "mda JX10");
    EXPECT_EQ (selectedText (pluginList), "mda JX10");
    EXPECT_TRUE (showButton.isVisible());
    EXPECT_EQ (takeMessage(), "");

    juce::StringArray programs;
    loaded->getProgramNames (programs);
    // Program index 3 is chosen below, so at least four programs are needed.
    ASSERT_GT (programs.size(), 3);
    EXPECT_EQ (programList.comboBox->getNumItems(), programs.size());
    // Program ids in the list are the program index plus one, since a combo box keeps id 0 for no
    // selection; id 4 is program 3.
    EXPECT_EQ (programList.comboBox->getSelectedId(), loaded->getCurrentProgram() + 1);

    programList.setSelectedId (4, true);
    EXPECT_EQ (loaded->getCurrentProgram(), 3);

    // The same entry again neither reloads the slot nor loses the program.
    chooseEntry (pluginList, "mda JX10");
    EXPECT_EQ (slotProcessor (INSTRUMENT), loaded);
    EXPECT_EQ (loaded->getCurrentProgram(), 3);
    EXPECT_EQ (programList.comboBox->getSelectedId(), 4);

    chooseEntry (pluginList, "None");
    EXPECT_EQ (slotProcessor (INSTRUMENT), nullptr);
    EXPECT_FALSE (showButton.isVisible());
    EXPECT_EQ (programList.comboBox->getNumItems(), 0);
}

TEST_F (PluginListManagerTest, TheMoreEntryOpensThePluginPageAndLeavesTheSlotAsItWas)
{
    juce::StringArray opened;
    // Has to be in place before the entry is chosen, so that the address is recorded in opened
    // instead of being launched.
    controller->getEngine()->getPlatform().setLauncher (std::make_unique<korvane::test::RecordingLauncher> (opened));
    auto manager = makeManager (INSTRUMENT, KorvaneInterface::instrumentPlugins);
    chooseEntry (pluginList, "mda Piano");
    const auto loaded = slotProcessor (INSTRUMENT);

    chooseEntry (pluginList, "Where to get more Instruments ?");

    ASSERT_EQ (opened.size(), 1);
    EXPECT_TRUE (opened[0].endsWith ("/plugins")) << opened[0];
    EXPECT_EQ (slotProcessor (INSTRUMENT), loaded);
    // The More entry is an action, not a choice: the list goes back to showing what the slot
    // holds.
    EXPECT_EQ (selectedText (pluginList), "mda Piano");
}

TEST_F (PluginListManagerTest, AFailedLoadShowsTheErrorAndLeavesTheSlotEmpty)
{
    juce::PluginDescription unavailable;
    unavailable.name = "Far Synth";
    // The format name is AudioUnit, while the list writes it as AU, which is the text chosen
    // below.
    unavailable.pluginFormatName = "AudioUnit";
    unavailable.fileOrIdentifier = "AudioUnit:Synths/aumu,fars,brev";
    unavailable.isInstrument = true;
    showPlugins (*controller, {unavailable});
    auto manager = makeManager (INSTRUMENT, KorvaneInterface::instrumentPlugins);
    // A plug-in is loaded first, so the empty slot at the end is the failed load's doing and not
    // the starting state.
    chooseEntry (pluginList, "mda Piano");

    chooseEntry (pluginList, "Far Synth (AU)");

    const auto message = takeMessage();
    EXPECT_TRUE (message.startsWith ("Error: ")) << message;
    EXPECT_TRUE (message.endsWith ("is not available on this system")) << message;
    EXPECT_EQ (slotProcessor (INSTRUMENT), nullptr);
    EXPECT_EQ (selectedText (pluginList), "None");
    EXPECT_FALSE (showButton.isVisible());
}

TEST_F (PluginListManagerTest, AnEntryPastTheEndOfTheListIsAnInternalErrorThatKeepsTheSlot)
{
    auto manager = makeManager (INSTRUMENT, KorvaneInterface::instrumentPlugins);
    chooseEntry (pluginList, "mda Piano");
    const auto loaded = slotProcessor (INSTRUMENT);

    pluginList.addItem ("Gone", 99);
    // Plug-in ids start at 3, so 99 means index 96, far past the end. Nothing can be loaded, and
    // unlike a failed load this leaves mda Piano in the slot.
    pluginList.setSelectedId (99, true);

    EXPECT_EQ (takeMessage(), "Error: Internal error");
    EXPECT_EQ (slotProcessor (INSTRUMENT), loaded);
}

TEST_F (PluginListManagerTest, TwoPluginsWithOneNameAreToldApartByTheirIdentifiers)
{
    // A second entry shown as "mda JX10" that is another plug-in: the loaded one must stay selected.
    auto other = controller->getPluginList (KorvaneInterface::instrumentPlugins).getTypes()[2];
    ASSERT_EQ (other.name, "mda JX10");
    // Both identifiers differ while the name stays, so a match by name alone would take this one
    // for the loaded plug-in.
    other.fileOrIdentifier = "another-jx10";
    other.uniqueId = 12345;
    showPlugins (*controller, {other});
    auto manager = makeManager (INSTRUMENT, KorvaneInterface::instrumentPlugins);

    // Chosen by id, as the text would fit two entries: 3 + 2 = 5 is the built-in at index 2.
    pluginList.setSelectedId (PluginListManager::firstPluginId + 2, true);
    const auto loaded = slotProcessor (INSTRUMENT);
    ASSERT_NE (loaded, nullptr);

    EXPECT_EQ (pluginList.comboBox->getSelectedId(), PluginListManager::firstPluginId + 2);
    EXPECT_TRUE (manager->isCurrentPlugin (controller->getPluginList (0).getTypes()[2]));
    EXPECT_FALSE (manager->isCurrentPlugin (other));
}

TEST_F (PluginListManagerTest, FollowsTheListsAndTellsOneNameInTwoFormatsApartByItsFormat)
{
    // Made before any plug-in is shown, so the later list proves that the manager refills it by
    // itself when the lists change.
    auto effects = makeManager (EFFECT, KorvaneInterface::effectPlugins);
    EXPECT_EQ (listEntries (pluginList).joinIntoString ("|"), "1:None|-|2:Where to get more Amp Sims ?|-|3:Direct");

    // The LV2 and the LADSPA build of one plug-in; a name of its own stays as it is.
    juce::Array<juce::PluginDescription> shown;
    for (const auto& [format, file] : {std::pair{"LV2", "urn:example:amp"}, {"LADSPA", "/usr/lib/ladspa/amp.so"}})
    {
        juce::PluginDescription d;
        d.name = "Amp";
        d.pluginFormatName = format;
        d.fileOrIdentifier = file;
        d.numInputChannels = d.numOutputChannels = 1;
        shown.add (d);
    }
    shown.add (shown[0]);
    shown.getReference (2).name = "Delay";
    shown.getReference (2).fileOrIdentifier = "urn:example:delay";
    showPlugins (*controller, shown);

    EXPECT_EQ (listEntries (pluginList).joinIntoString ("|"),
               "1:None|-|2:Where to get more Amp Sims ?|-|3:Direct|-|4:Amp (LV2)|5:Amp (LADSPA)|6:Delay");
    effects.reset();

    // A built-in synthesizer and the LV2 build of it, whose names differ in letter case only: the list
    // shows capitals, so both carry their format.
    juce::PluginDescription piano;
    piano.name = "MDA Piano";
    piano.pluginFormatName = "LV2";
    piano.fileOrIdentifier = "urn:example:piano";
    piano.isInstrument = true;
    piano.numOutputChannels = 2;
    showPlugins (*controller, {piano});
    auto instruments = makeManager (INSTRUMENT, KorvaneInterface::instrumentPlugins);
    EXPECT_EQ (listEntries (pluginList).joinIntoString ("|"),
               "1:None|-|2:Where to get more Instruments ?|-|3:mda ePiano|4:mda Piano (Built-in)|5:mda JX10|6:mda "
               "DX10|-|7:MDA Piano (LV2)");
}

struct HostedCase
{
    const char* format;
    // A file path for LADSPA, a URI for LV2; as a URI does not say where the files are, the LV2
    // case gives a search path too.
    juce::String location;
    juce::String searchPath;
};

class HostedPluginLists : public PluginListManagerTest, public ::testing::WithParamInterface<HostedCase>
{
};

TEST_P (HostedPluginLists, AHostedPluginLoadsIntoTheSlotAndItsProgramsFollowIt)
{
    const auto& c = GetParam();
    const auto description = describeRealPlugin (*controller, c.format, c.location, c.searchPath);
    showPlugins (*controller, {description});
    auto manager = makeManager (EFFECT, KorvaneInterface::effectPlugins);
    const auto shownName = pluginDisplayName (description);

    chooseEntry (pluginList, shownName);

    EXPECT_EQ (takeMessage(), "");
    const auto loaded = slotProcessor (EFFECT);
    ASSERT_NE (loaded, nullptr);
    EXPECT_EQ (loaded->getDisplayName(), shownName);
    EXPECT_EQ (selectedText (pluginList), shownName);
    EXPECT_TRUE (showButton.isVisible()) << "every hosted test plug-in has a window or parameters";

    juce::StringArray programs;
    loaded->getProgramNames (programs);
    EXPECT_EQ (programList.comboBox->getNumItems(), programs.size());
    // With one program or none there is nothing to switch between, and the case ends here as
    // passed.
    if (programs.size() < 2)
        return;

    // A program chosen inside the plug-in reaches the list within the slot's polling period.
    loaded->setCurrentProgram (1);
    EXPECT_TRUE (runMessageLoopUntil ([&] { return programList.comboBox->getSelectedId() == 2; }, 5000));
    // The other direction needs no waiting: choosing id 1 in the list sets program 0 on the
    // plug-in at once.
    programList.setSelectedId (1, true);
    EXPECT_EQ (loaded->getCurrentProgram(), 0);
}

// Google Test puts the returned string into the test's name, so a format must be unique and made
// of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P (LinuxFormats, HostedPluginLists,
                          ::testing::Values (HostedCase{"VST3", fixtureVst3(), {}},
                                             HostedCase{"LV2", fixtureLv2Uri, fixtureLv2Folder()},
                                             HostedCase{"LADSPA", "/usr/lib/ladspa/amp.so", {}}),
                          [] (const auto& info) { return std::string (info.param.format); });

} // namespace
