/*
 * Runs the controller's patch handling against real files in the fixture's user folder: loading,
 * saving, naming, renaming, deleting and choosing by program number. A test puts a patch in place
 * through the controller or by writing the file directly, loads it, and then compares plug-in
 * slots, parameters, saved XML and the log. The log matters as much as the return value, since it
 * is where a refusal gives its reason. A restart is played by destroying the controller and making
 * another, which picks up the settings and files left behind. Loading a different patch between
 * save and reload is the usual way to prove that a value came from the file.
 */
#include "app/controller/KorvaneInterface.h"
#include "app/controller/OrderedPlugins.h"
#include "app/controller/SettingsKeys.h"
#include "engine/core/CadenzorEngine.h"
#include "engine/player/CadenzorPlayer.h"
#include "engine/plugins/PluginDisplayName.h"
#include "engine/plugins/VSTHostProcessor.h"
#include "support/FuzzReplay.h"
#include "support/HostileFiles.h"
#include "support/ScopedFileSizeLimit.h"
#include "support/app/ControllerFixture.h"
#include "support/app/PluginListHelpers.h"
#include "support/app/RecordingControl.h"
#include "support/engine/RealPlugins.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
using korvane::test::ControllerTest;
using korvane::test::hostileFixture;

struct PatchTest : ControllerTest
{
    void SetUp() override { controller = makeController(); }

    juce::File patches() const { return userHome.getUserFolder().getChildFile ("Patches"); }

    // An empty string stands for an empty slot, so comparing with "" checks that no processor is
    // loaded there.
    juce::String slotName (int slot) const
    {
        auto processor = controller->getPlayer()->getPluginManager (slot).getProcessor();
        return processor != nullptr ? processor->getDisplayName() : juce::String();
    }

    // Goes round the controller on purpose, so a test can place names and contents that
    // createPatchFile would refuse, and it replaces a file that is already there. A failed
    // assertion in here leaves only this helper; the calling test runs on.
    void writePatch (const juce::String& name, const juce::String& body = "<patch/>")
    {
        ASSERT_TRUE (patches().getChildFile (name + ".opatch").replaceWithText (body));
    }

    std::unique_ptr<KorvaneInterface> controller;
};

// Separates the two stages of a program change: the name is announced at once, while the load is
// counted only when it happens.
struct PendingObserver : KorvaneInterfaceObserver
{
    void patchLoaded() override { ++loads; }
    void patchChangePending (const juce::String& name) override { pending.add (name); }
    int loads = 0;
    juce::StringArray pending;
};

//==============================================================================
TEST_F (PatchTest, TestPianoIsAPianoWithASofterTone)
{
    ASSERT_TRUE (controller->loadPatch ("Test Piano"));
    EXPECT_EQ (slotName (INSTRUMENT), "mda Piano");

    // Every slot but the instrument has to be empty, so nothing from an earlier patch or a default
    // may remain.
    for (int slot : {EFFECT, MIDI_MACHINE_1, MIDI_MACHINE_2, MIDI_MACHINE_3, CABINET, REVERB})
        EXPECT_EQ (slotName (slot), "") << slot;

    EXPECT_FLOAT_EQ (controller->getVelocityTone(), 0.75f);
    EXPECT_FLOAT_EQ (controller->getNoiseGate(), 0.15f);
    EXPECT_EQ (controller->getPolyphony(), 6);
    EXPECT_EQ (controller->getSettings()->getValue (SettingsKeys::patch), "Test Piano");
    EXPECT_FALSE (controller->isUserPatch());
}

TEST_F (PatchTest, SavedPatchRoundTripsSlotsStatesAndParameters)
{
    ASSERT_TRUE (controller->createPatchFile ("Jazz", false));
    ASSERT_TRUE (controller->loadPatch ("Jazz"));
    EXPECT_TRUE (controller->isUserPatch());

    auto* player = controller->getPlayer();
    const auto& instruments = controller->getPluginList (KorvaneInterface::instrumentPlugins);
    const auto& cabinets = controller->getPluginList (KorvaneInterface::cabinetPlugins);
    EXPECT_EQ (controller->loadPluginIntoSlot (*controller->getEngine(), player->getPluginManager (INSTRUMENT),
                                               instruments, "mda JX10", {}),
               "");
    EXPECT_EQ (controller->loadPluginIntoSlot (*controller->getEngine(), player->getPluginManager (CABINET), cabinets,
                                               "Cabinet 2", {}),
               "");
    controller->setVelocityGain (0.3f);
    // A plain named value of the patch rather than a parameter; it has to survive the same round
    // trip.
    controller->setPatchValue ("visualisation", "wheel");
    ASSERT_TRUE (controller->savePatch());

    const auto xml = juce::parseXML (patches().getChildFile ("Jazz.opatch"));
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getChildByName ("instrument-32")->getStringAttribute ("value"), "mda JX10");
    EXPECT_TRUE (xml->getChildByName ("instrument-state-32")->getStringAttribute ("value").isNotEmpty());
    // An empty slot still saves both of its entries; a cabinet never saves a state.
    EXPECT_NE (xml->getChildByName ("effect-32"), nullptr);
    EXPECT_EQ (xml->getChildByName ("effect-state-32")->getStringAttribute ("value"), "");
    EXPECT_EQ (xml->getChildByName ("cabinet")->getStringAttribute ("value"), "Cabinet 2");
    EXPECT_EQ (xml->getChildByName ("cabinet-state"), nullptr);
    EXPECT_TRUE (patches()
                     .getChildFile ("Jazz.opatch")
                     .loadFileAsString()
                     .startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));

    // Empties or replaces what "Jazz" had set, so the checks after the next load can only pass on
    // what the file held.
    ASSERT_TRUE (controller->loadPatch ("Test Piano"));
    ASSERT_TRUE (controller->loadPatch ("Jazz"));
    EXPECT_EQ (slotName (INSTRUMENT), "mda JX10");
    EXPECT_EQ (slotName (CABINET), "Cabinet 2");
    EXPECT_FLOAT_EQ (controller->getVelocityGain(), 0.3f);
    EXPECT_EQ (controller->getPatchValue ("visualisation"), "wheel");
}

TEST_F (PatchTest, APatchFindsThePluginItSavedAmongEntriesOfOneName)
{
    // The fixture's LV2 build under the name of the built-in "Direct": two effects of one name.
    juce::String error;
    auto lv2 = korvane::test::findRealPlugin (controller->getEngine()->getPluginFormatManager(), "LV2",
                                              korvane::test::fixtureLv2Uri, korvane::test::fixtureLv2Folder(), error);
    ASSERT_NE (lv2, nullptr) << error;
    lv2->name = "Direct";
    // Puts the entry among the effects, where the built-in "Direct" is too; as an instrument it
    // would not share a list with it.
    lv2->isInstrument = false;
    juce::KnownPluginList shown;
    shown.addType (*lv2);
    // The list reaches the controller through its settings, and the plug-in lists follow only once
    // they are rebuilt.
    controller->getSettings()->setValue (SettingsKeys::selectedPlugins, shown.createXml().get());
    controller->rebuildKnownPlugins();

    const auto& effects = controller->getPluginList (KorvaneInterface::effectPlugins);
    // Collected in list order, which the last check relies on: formats[0] is the entry that a
    // search by name alone meets first.
    juce::StringArray formats;
    for (const auto& d : effects)
        if (d.name == "Direct")
            formats.add (d.pluginFormatName);
    ASSERT_EQ (formats.size(), 2) << formats.joinIntoString (",");
    ASSERT_TRUE (formats.contains ("LV2"));

    auto& slot = *controller->getPluginSlot (EFFECT);
    const auto loadedFormat = [&]
    {
        const auto processor = slot.getProcessor();
        return processor != nullptr ? processor->getPluginDescription().pluginFormatName : juce::String();
    };
    ASSERT_TRUE (controller->createPatchFile ("Twins", false));
    const auto file = patches().getChildFile ("Twins.opatch");

    for (const auto& format : formats)
    {
        ASSERT_TRUE (controller->loadPatch ("Twins"));
        // Chosen by name and format and passed on as an entry, since the name "Direct" alone would
        // not tell the two apart. The pointer goes into the controller's own list, so it holds
        // only as long as that list is not rebuilt.
        const auto* chosen =
            std::find_if (effects.begin(), effects.end(),
                          [&] (const auto& d) { return d.name == "Direct" && d.pluginFormatName == format; });
        ASSERT_EQ (controller->loadPluginIntoSlot (*controller->getEngine(), slot, chosen, {}), "");
        ASSERT_TRUE (controller->savePatch());

        const auto xml = juce::parseXML (file);
        ASSERT_NE (xml, nullptr);
        EXPECT_EQ (xml->getChildByName ("effect-32")->getStringAttribute ("value"), "Direct");
        EXPECT_EQ (xml->getChildByName ("effect-format-32")->getStringAttribute ("value"), format);
        EXPECT_EQ (xml->getChildByName ("effect-file-32")->getStringAttribute ("value"), chosen->fileOrIdentifier);

        // Takes the effect out of the slot, so the format seen afterwards comes from the reload
        // and not from the plug-in chosen above.
        ASSERT_TRUE (controller->loadPatch ("Test Piano"));
        ASSERT_TRUE (controller->loadPatch ("Twins"));
        EXPECT_EQ (loadedFormat(), format);
    }

    // A patch of an older version has the name alone: the first entry of that name, as before.
    auto xml = juce::parseXML (file);
    ASSERT_NE (xml, nullptr);
    // The file was last saved with formats[1]. With format and file gone, getting formats[0] shows
    // that the name alone decided.
    xml->removeChildElement (xml->getChildByName ("effect-format-32"), true);
    xml->removeChildElement (xml->getChildByName ("effect-file-32"), true);
    ASSERT_TRUE (xml->writeTo (file));
    ASSERT_TRUE (controller->loadPatch ("Twins"));
    EXPECT_EQ (loadedFormat(), formats[0]);
}

TEST_F (PatchTest, MissingOrBrokenPatchKeepsTreeAndName)
{
    ASSERT_TRUE (controller->loadPatch ("Test Piano"));
    writePatch ("Broken", "<patch><unclosed");

    // Both loads fail, but only the file that exists and cannot be parsed gets a "could not be
    // read" line; a missing one does not.
    EXPECT_FALSE (controller->loadPatch ("Nowhere"));
    EXPECT_FALSE (controller->loadPatch ("Broken"));
    // The name and the parameters stay as "Test Piano" left them, although the slots are already
    // empty. A failed load is thus not a full step back to the earlier state.
    EXPECT_EQ (controller->getCurrentPatchName(), "Test Piano");
    EXPECT_FLOAT_EQ (controller->getVelocityTone(), 0.75f);
    EXPECT_EQ (slotName (INSTRUMENT), ""); // the slots were cleared first

    const auto log = controller->getLogFile().loadFileAsString();
    EXPECT_TRUE (log.contains ("Patch \"Broken\" could not be read: ")) << log;
    EXPECT_FALSE (log.contains ("\"Nowhere\" could not be read"));
}

TEST_F (PatchTest, AnUnreadableLastPatchIsLoggedBeforeTheBuiltInLoads)
{
    // Three ways to be unreadable: XML that breaks off, an empty file, and sound XML whose root
    // element is not a patch.
    for (const auto* body : {"<patch><unclosed", "", "<notapatch/>"})
    {
        writePatch ("Broken", body);
        controller->getSettings()->setValue (SettingsKeys::patch, "Broken");
        // The old controller has to be gone before the next is built. Assigning the new one
        // directly would construct it while the first was still alive, which is not what a restart
        // looks like.
        controller = nullptr;
        controller = makeController();

        juce::StringArray lines;
        controller->getLogFile().readLines (lines);
        lines.trim();
        // Searched from the end because the log carries over from round to round and holds the
        // same line for earlier bodies. If the line is missing the index ends at -1, which the
        // assertion below catches.
        int broken = lines.size();
        while (--broken >= 0 && lines[broken] != "Loading Patch: Broken")
        {
        }
        ASSERT_GE (broken, 0) << body;
        EXPECT_TRUE (lines[broken + 1].startsWith ("Patch \"Broken\" could not be read: ")) << body;
        // The order is the point: attempt, reason, then the built-in patch, on three lines in a
        // row.
        EXPECT_EQ (lines[broken + 2], "Loading Patch: Test Piano") << body;
        EXPECT_EQ (controller->getCurrentPatchName(), "Test Piano");
    }
}

TEST_F (PatchTest, LoadingSetsTheParametersInOrderWithoutAddingPitchBends)
{
    korvane::test::RecordingControl recorder;

    writePatch ("Stored", "<patch><guitarizer-enabled value=\"-1\"/><pitch-bend-range value=\"5\"/></patch>");
    // Attached only around the load, so the recorded keys are those of the load and nothing else.
    controller->getParameters().addControlObserver (&recorder);
    ASSERT_TRUE (controller->loadPatch ("Stored"));
    controller->getParameters().removeControlObserver (&recorder);

    // The file stores two parameters, yet all fourteen listed here are applied, once each and in
    // this order. A new parameter or a changed order has to be reflected in this list.
    EXPECT_EQ (recorder.keys,
               juce::Array<int> ({polyphonyKey, tuningKey, noiseGateKey, velocityGainKey, velocityToneKey,
                                  velocityCurveKey, pitchBendRangeKey, pitchShiftKey, sustainKey, instrumentGainKey,
                                  guitarizerEnabledKey, guitarizerAmountKey, effectGainKey, masterWetKey}));
    EXPECT_EQ (controller->getParameterInt (guitarizerEnabledKey), 0); // a stored -1 is off

    ASSERT_TRUE (controller->savePatch());
    const auto saved = juce::parseXML (patches().getChildFile ("Stored.opatch"));
    ASSERT_NE (saved, nullptr);
    // Applying a stored pitch bend range must not by itself add a "pitch-bends" entry to the
    // patch.
    EXPECT_EQ (saved->getChildByName ("pitch-bends"), nullptr);
    EXPECT_EQ (saved->getChildByName ("guitarizer-enabled")->getIntAttribute ("value"), 0);
}

TEST_F (PatchTest, HostilePatchFilesAreRefusedWithALogLineAndChangeNothing)
{
    ASSERT_TRUE (controller->loadPatch ("Test Piano"));
    ASSERT_TRUE (hostileFixture ("dev-zero.opatch").copyFileTo (patches().getChildFile ("Zero.opatch")));
    // 30000 opening tags and no closing one. The logged reason is the depth limit of 64, so the
    // file is refused for its nesting and not for the missing end tags.
    writePatch ("Deep", "<patch>" + juce::String::repeatedString ("<a>", 30000));
    // Opening a named pipe for reading normally waits until someone writes to it, so a loader that
    // did not look at the file type first would hang here.
    ASSERT_TRUE (korvane::test::makeFifo (patches().getChildFile ("Pipe.opatch")));

    const struct
    {
        const char* name;
        const char* reason;
    } cases[] = {
        {"Zero", "it has a DOCTYPE, which is not read"},
        {"Deep", "it nests deeper than 64 levels"},
        {"Pipe", "is not a regular file"},
    };
    for (const auto& c : cases)
    {
        // Starts as true, so the check below fails if the call never ran.
        bool loaded = true;
        EXPECT_TRUE (korvane::test::finishesWithoutBlocking (patches().getChildFile ("Pipe.opatch"),
                                                             [&] { loaded = controller->loadPatch (c.name); }));
        EXPECT_FALSE (loaded) << c.name;
        // The log grows over the cases, so each case looks for its own patch name and its own
        // reason.
        const auto log = controller->getLogFile().loadFileAsString();
        EXPECT_TRUE (log.contains ("Patch \"" + juce::String (c.name) + "\" could not be read: ")) << c.name;
        EXPECT_TRUE (log.contains (c.reason)) << c.name;
        EXPECT_EQ (controller->getCurrentPatchName(), "Test Piano");
    }
}

TEST_F (PatchTest, ValuesFromAPatchAreLimitedToTheirRangesWithOneLogLine)
{
    ASSERT_TRUE (hostileFixture ("out-of-range.opatch").copyFileTo (patches().getChildFile ("Loud.opatch")));
    ASSERT_TRUE (controller->loadPatch ("Loud"));

    // Not finite: the default; beyond the range: its end; inside: as it was.
    EXPECT_EQ (controller->getEffectGain(), 0.5f);
    EXPECT_EQ (controller->getInstrumentGain(), 0.5f);
    EXPECT_EQ (controller->getNoiseGate(), 0.15f);
    EXPECT_EQ (controller->getMasterWet(), 1.0f);
    EXPECT_EQ (controller->getVelocityGain(), 0.0f);
    EXPECT_EQ (controller->getPolyphony(), 1);
    EXPECT_EQ (controller->getTuning(), 40);
    EXPECT_EQ (controller->getPitchShift(), -1);
    EXPECT_FLOAT_EQ (controller->getVelocityTone(), 0.25f);

    const auto log = controller->getLogFile().loadFileAsString();
    // Cuts out the one line about "Loud", so that an item found or not found below cannot be due
    // to some other log line.
    const auto line = log.fromFirstOccurrenceOf ("Patch \"Loud\" has values out of range, limited: ", true, false)
                          .upToFirstOccurrenceOf ("\n", false, false);
    for (const char* item :
         {"effect-gain nan -> 0.5", "master-wet 1e30 -> 1", "polyphony -1 -> 1", "tuning 1e30 -> 40"})
        EXPECT_TRUE (line.contains (item)) << item << " in " << line;
    // A pitch shift of -1 and a velocity tone of 0.25 lie inside their ranges, so they are kept
    // and the line must not name them.
    EXPECT_FALSE (line.contains ("pitch-shift")) << line;
    EXPECT_FALSE (line.contains ("velocity-tone")) << line;

    // The patch saved again holds the limited values.
    ASSERT_TRUE (controller->savePatch());
    const auto saved = juce::parseXML (patches().getChildFile ("Loud.opatch"));
    ASSERT_NE (saved, nullptr);
    EXPECT_EQ (saved->getChildByName ("master-wet")->getDoubleAttribute ("value"), 1.0);
}

TEST_F (PatchTest, APluginInNoListIsLoggedAndTheRestLoads)
{
    ASSERT_TRUE (hostileFixture ("missing-plugin.opatch").copyFileTo (patches().getChildFile ("Gone.opatch")));
    // A plug-in that cannot be found does not fail the load: the result is true, its slot stays
    // empty, and the effect after it is still made.
    ASSERT_TRUE (controller->loadPatch ("Gone"));
    EXPECT_EQ (slotName (INSTRUMENT), "");
    EXPECT_EQ (slotName (EFFECT), "Direct");
    EXPECT_TRUE (controller->getLogFile().loadFileAsString().contains (
        "Error loading Vanished Synth: Vanished Synth is in none of the plug-in lists"));
}

// A patch opens before its device runs: its hosted plug-ins are made for the device as it is set up, a
// plug-in that cannot be made then is said on screen, and the patch keeps it through every save.
TEST_F (PatchTest, APatchOpenedAtTheStartMakesItsPluginsForTheSavedDeviceAndKeepsThoseItCannotMake)
{
    struct Case
    {
        const char* what;
        juce::String uri, searchPath; // a plug-in that is found is shown; any other is a made-up entry
        bool shown;
    };
    const Case cases[] = {
        {"our own plug-in", korvane::test::fixtureLv2Uri, korvane::test::fixtureLv2Folder(), true},
        // Aborted or refused to be made for 0 Hz and blocks of 0 samples (kept when x42 is not installed).
        {"x42 balance", "http://gareus.org/oss/lv2/balance", "/usr/lib/lv2", true},
        {"x42 convolver", "http://gareus.org/oss/lv2/convoLV2#Stereo", "/usr/lib/lv2", true},
        {"a plug-in no longer installed", "urn:korvane:uninstalled-amp", {}, true},
        {"a plug-in in no list", "urn:korvane:unlisted-amp", {}, false},
    };
    // Stored before the restart as the device to open. The rate and block size here are the ones
    // the effect must report as prepared below, so they have to be changed together.
    const juce::String deviceState = "<DEVICESETUP deviceType=\"Offline\" audioDeviceRate=\"48000.0\" "
                                     "audioDeviceBufferSize=\"128\"/>";
    // Only compared as text: what matters is that a state nobody could load comes out of a save
    // exactly as it went in.
    const juce::String savedState = "4.ABCDEF|0";
    // Installed for the user, where a restarted program finds it.
    ASSERT_TRUE (juce::File (korvane::test::fixtureLv2Folder())
                     .getChildFile ("GainFixture.lv2")
                     .copyDirectoryTo (userHome.getHome().getChildFile (".lv2/GainFixture.lv2")));

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::String error;
        // Null both for the made-up entries, which have no search path, and for a real plug-in
        // that is not installed on this machine.
        auto found = c.searchPath.isNotEmpty()
                         ? korvane::test::findRealPlugin (controller->getEngine()->getPluginFormatManager(), "LV2",
                                                          c.uri, c.searchPath, error)
                         : nullptr;
        // Decides which half of the checks applies. A machine without the x42 plug-ins runs those
        // cases as plug-ins that cannot be made, and does not skip them.
        const bool makeable = found != nullptr;
        auto description = makeable ? *found : korvane::test::describePlugin ("Gone Amp", "LV2", c.uri, false);
        description.isInstrument = false;
        // The unlisted case skips this step, so its patch names an effect that no list knows. The
        // other made-up entry is listed but cannot be created.
        if (c.shown)
            korvane::test::showPlugins (*controller, {description});
        // The patch stores the name as shown to the user, so both the file written below and the
        // later checks have to use this form.
        const auto name = pluginDisplayName (description);

        // Only the plug-ins that cannot be made get a state. One that can be made starts without a
        // stored state, so a bad state cannot be the cause of a failure.
        writePatch ("Amp", "<patch><instrument-32 value=\"mda Piano\"/><effect-32 value=\"" + name +
                               "\"/><effect-format-32 value=\"LV2\"/><effect-file-32 value=\"" + c.uri +
                               "\"/><effect-state-32 value=\"" + (makeable ? juce::String() : savedState) +
                               "\"/></patch>");
        // Both settings go in through the old controller, so this has to come before it is
        // destroyed; the next one reads them as it starts.
        controller->getSettings()->setValue (SettingsKeys::patch, "Amp");
        controller->getSettings()->setValue (SettingsKeys::audioSystem, deviceState);
        controller = nullptr;
        controller = makeController();
        ASSERT_EQ (controller->getCurrentPatchName(), "Amp");

        auto effect = controller->getPlayer()->getPluginManager (EFFECT).getProcessor();
        juce::String title, text;
        if (makeable)
        {
            ASSERT_NE (effect, nullptr) << controller->getLogFile().loadFileAsString();
            EXPECT_EQ (effect->getPreparedSampleRate(), 48000);
            EXPECT_EQ (effect->getPreparedBlockSize(), 128);
            // A plug-in that was made leaves no message waiting, and its slot is not marked as
            // kept from the patch.
            EXPECT_FALSE (controller->takePendingMessage (title, text)) << text;
            EXPECT_FALSE (controller->isSlotKeptFromPatch (EFFECT));
        }
        else
        {
            EXPECT_EQ (effect, nullptr);
            // The message has to name both the patch and the plug-in. The slot itself is empty,
            // and the mark checked below is what tells a later save to keep the old entry.
            ASSERT_TRUE (controller->takePendingMessage (title, text));
            EXPECT_TRUE (text.contains ("\"Amp\"") && text.contains (name.quoted())) << text;
            EXPECT_TRUE (controller->isSlotKeptFromPatch (EFFECT));
        }

        // Saved, and copied to a new patch, with another instrument: the effect stays as the patch held it.
        auto& engine = *controller->getEngine();
        // Changing another slot gives the save something new to write, so the check covers a patch
        // that really changed around the kept effect.
        ASSERT_EQ (controller->loadPluginIntoSlot (engine, controller->getPlayer()->getPluginManager (INSTRUMENT),
                                                   controller->getPluginList (KorvaneInterface::instrumentPlugins),
                                                   "mda JX10", {}),
                   "");
        ASSERT_TRUE (controller->savePatch());
        ASSERT_TRUE (controller->createPatchFile ("Amp copy", true));
        for (const auto* file : {"Amp", "Amp copy"})
        {
            const auto xml = juce::parseXML (patches().getChildFile (juce::String (file) + ".opatch"));
            ASSERT_NE (xml, nullptr);
            EXPECT_EQ (xml->getChildByName ("instrument-32")->getStringAttribute ("value"), "mda JX10");
            EXPECT_EQ (xml->getChildByName ("effect-32")->getStringAttribute ("value"), name) << file;
            EXPECT_EQ (xml->getChildByName ("effect-file-32")->getStringAttribute ("value"), c.uri) << file;
            // Checked only for a plug-in that was not made. One that is running supplies its own
            // state at the save, so its entry need not match what was in the file.
            if (! makeable)
            {
                EXPECT_EQ (xml->getChildByName ("effect-state-32")->getStringAttribute ("value"), savedState);
            }
        }
        // createPatchFile does not overwrite, so a copy left behind would make the next round
        // fail.
        patches().getChildFile ("Amp copy.opatch").deleteFile();

        // The user's own choice of no effect is saved as such.
        ASSERT_EQ (
            controller->loadPluginIntoSlot (engine, controller->getPlayer()->getPluginManager (EFFECT), nullptr, {}),
            "");
        EXPECT_FALSE (controller->isSlotKeptFromPatch (EFFECT));
        ASSERT_TRUE (controller->savePatch());
        const auto cleared = juce::parseXML (patches().getChildFile ("Amp.opatch"));
        ASSERT_NE (cleared, nullptr);
        EXPECT_EQ (cleared->getChildByName ("effect-32")->getStringAttribute ("value"), "");
    }
}

TEST_F (PatchTest, SlotErrorsWhileLoadingAreLogged)
{
    // The stored state is not valid text for a state. The patch still counts as loaded, and the
    // error goes to the log under the plug-in's name.
    writePatch ("Odd", "<patch><instrument-32 value=\"mda Piano\"/>"
                       "<instrument-state-32 value=\"12.not base 64\"/></patch>");
    ASSERT_TRUE (controller->loadPatch ("Odd"));
    EXPECT_TRUE (controller->getLogFile().loadFileAsString().contains ("Error loading mda Piano: "));
}

TEST_F (PatchTest, PatchNamesListTestPianoAndVisibleFilesIgnoringCase)
{
    EXPECT_EQ (controller->getPatchNames(), juce::StringArray ({"Test Piano"}));

    // "test piano" differs from the built-in name only in case and is still a patch of its own.
    for (auto* name : {"b rock", "A jazz", "test piano"})
        writePatch (name);
    writePatch (".hidden");
    ASSERT_TRUE (patches().getChildFile ("notes.txt").replaceWithText ("x"));

    const auto names = controller->getPatchNames();
    // Three files plus the built-in patch. The hidden file and the one with another extension are
    // left out.
    ASSERT_EQ (names.size(), 4);
    EXPECT_EQ (names[0], "A jazz");
    EXPECT_EQ (names[1], "b rock");
    // The order of these two is not checked, as they are equal when case is ignored.
    EXPECT_TRUE (names.contains ("Test Piano") && names.contains ("test piano"));
}

TEST_F (PatchTest, ProgramNumbersFindPatchesByTheirLeadingNumber)
{
    struct Case
    {
        const char* file;
        int program;
        bool matches;
    };
    // The leading number may have up to three digits, zeros included, and must end there:
    // "005-Lead" is program 5, while "0005 Far" has four digits, "15 Lead" is another number and
    // "5x" runs on into a letter.
    const Case cases[] = {
        {"5 Clean", 5, true},   {"05 Clean", 5, true},  {"005-Lead", 5, true},
        {"0005 Far", 5, false}, {"15 Lead", 5, false},  {"5x", 5, false},
        {"5", 5, true},         {"999 Top", 999, true}, {"1000 Big", 1000, false},
    };

    for (const auto& c : cases)
    {
        // One file at a time, deleted at the end of the round, since several of these names would
        // answer to program 5 together.
        const auto file = patches().getChildFile (juce::String (c.file) + ".opatch");
        ASSERT_TRUE (file.replaceWithText ("<patch/>"));
        EXPECT_EQ (controller->findPatchForProgram (c.program), c.matches ? juce::String (c.file) : juce::String())
            << c.file;
        file.deleteFile();
    }
}

TEST_F (PatchTest, ProgramChangeLoadsTheLastChoiceAfterTenTicks)
{
    PendingObserver observer;
    controller->addObserver (&observer);
    writePatch ("3 Rock");
    writePatch ("7 Blues");

    controller->programChange (1, 3); // disabled until a page enables program changes
    EXPECT_TRUE (observer.pending.isEmpty());

    controller->setProgramChangeEnabled (true);
    controller->programChange (1, 3);
    controller->programChange (1, 7); // replaces the first before it loads
    // Both choices are announced at once, though only the second will load.
    EXPECT_EQ (observer.pending, juce::StringArray ({"3 Rock", "7 Blues"}));

    const int loadsBefore = observer.loads;
    // Nine ticks must not load anything yet; the tenth, after the check, does. Together they fix
    // the delay from both sides.
    for (int tick = 0; tick < 9; ++tick)
        controller->tick();
    EXPECT_EQ (observer.loads, loadsBefore);

    controller->tick();
    EXPECT_EQ (observer.loads, loadsBefore + 1);
    EXPECT_EQ (controller->getCurrentPatchName(), "7 Blues");

    // No file for program 5: the list "3 Rock", "7 Blues", "Test Piano" at 5 modulo 3.
    controller->programChange (1, 5);
    // 5 modulo 3 is 2, and index 2 of that sorted list is "Test Piano".
    EXPECT_EQ (observer.pending[2], "Test Piano");

    // A program change to the patch already loaded does not load it again.
    controller->programChange (1, 7);
    for (int tick = 0; tick < 10; ++tick)
        controller->tick();
    EXPECT_EQ (observer.loads, loadsBefore + 1);
    // The observer is a local variable known to the controller by address, so it has to be taken
    // off before the test returns.
    controller->removeObserver (&observer);
}

TEST_F (PatchTest, HostileNamesNeverLeaveThePatchesFolder)
{
    const auto outside = userHome.getUserFolder();
    // Counts everything below the user folder, not just the patches, so a file or folder made one
    // level up would show too.
    const auto before = outside.findChildFiles (juce::File::findFilesAndDirectories, true).size();

    for (auto* name : {"../x", "a/b", "", ".hidden", "line\nbreak", "..", "a\\b"})
    {
        EXPECT_FALSE (controller->createPatchFile (name, true)) << name;
        EXPECT_FALSE (controller->loadPatch (name)) << name;
        // The new name is a good one and not in use, so the refusal has to come from the old name.
        EXPECT_FALSE (controller->renamePatch (name, "fine")) << name;
        // A refused name gives an empty File, so a caller gets no path at all that it might go on
        // to use.
        EXPECT_EQ (controller->getPatchFile (name), juce::File()) << name;
    }

    writePatch ("fine");
    EXPECT_FALSE (controller->renamePatch ("fine", "../escaped"));
    EXPECT_FALSE (outside.getChildFile ("escaped.opatch").exists());
    // The one extra entry is "fine.opatch", written by the test itself.
    EXPECT_EQ (outside.findChildFiles (juce::File::findFilesAndDirectories, true).size(), before + 1);
}

TEST_F (PatchTest, AFailedSaveKeepsTheOldFile)
{
    ASSERT_TRUE (controller->createPatchFile ("Keep", false));
    ASSERT_TRUE (controller->loadPatch ("Keep"));
    ASSERT_TRUE (controller->savePatch());
    const auto file = patches().getChildFile ("Keep.opatch");
    // Taken before the change, as the text the file must still hold after the failed save.
    const auto saved = file.loadFileAsString();

    // 8192 characters cannot fit into the 1024 bytes allowed below, so the save is bound to run
    // into the limit.
    controller->setPatchValue ("visualisation", juce::String::repeatedString ("x", 8192));

    bool ok = true;
    {
        // Held in a block of its own so that the limit covers just the save and not the checks
        // that follow.
        const korvane::test::ScopedFileSizeLimit fullDisk (1024); // a full disk, for root as well
        ASSERT_TRUE (fullDisk.isActive());
        ok = controller->savePatch();
    }

    EXPECT_FALSE (ok);
    EXPECT_EQ (file.loadFileAsString(), saved);
    EXPECT_TRUE (controller->getLogFile().loadFileAsString().contains ("Cannot save patch \"Keep\""));
}

TEST_F (PatchTest, CreateRenameAndDeleteNeverOverwrite)
{
    ASSERT_TRUE (controller->createPatchFile ("One", false));
    // Copying the current patch or starting empty makes no difference here: an existing name is
    // refused either way.
    EXPECT_FALSE (controller->createPatchFile ("One", true));
    ASSERT_TRUE (controller->createPatchFile ("Two", true));
    EXPECT_FALSE (controller->renamePatch ("One", "Two"));
    EXPECT_FALSE (controller->renamePatch ("Missing", "Three"));
    // Both names are refused as a new name, even though no file "Default" exists at this point.
    for (auto* builtIn : {"Default", "Test Piano"})
        EXPECT_FALSE (controller->renamePatch ("One", builtIn)) << builtIn;
    EXPECT_FALSE (patches().getChildFile ("Default.opatch").exists());
    EXPECT_TRUE (controller->renamePatch ("One", "Three"));
    EXPECT_TRUE (patches().getChildFile ("Three.opatch").existsAsFile());

    // Deleting the current patch loads the user's "Default"; without one (or deleting it) the built-in one.
    writePatch ("Default", "<patch><velocity-tone value=\"0.25\"/></patch>");
    ASSERT_TRUE (controller->loadPatch ("Three"));
    // The tone of 0.25 stored in the user's "Default" differs from the 0.75 of the built-in patch,
    // so the value below shows which of the two was loaded.
    EXPECT_TRUE (controller->deletePatch ("Three"));
    // The file is already gone, so a second delete fails, and it must leave the patch that took
    // its place loaded.
    EXPECT_FALSE (controller->deletePatch ("Three"));
    EXPECT_EQ (controller->getCurrentPatchName(), "Default");
    EXPECT_FLOAT_EQ (controller->getVelocityTone(), 0.25f);

    EXPECT_TRUE (controller->deletePatch ("Default"));
    EXPECT_EQ (controller->getCurrentPatchName(), "Test Piano");
    EXPECT_EQ (slotName (INSTRUMENT), "mda Piano");

    ASSERT_TRUE (controller->loadPatch ("Two"));
    EXPECT_TRUE (controller->deletePatch ("Two"));
    EXPECT_EQ (controller->getCurrentPatchName(), "Test Piano");
}
} // namespace

namespace
{
TEST_F (PatchTest, NamesThatLookAlikeAreOnePatch)
{
    // The same visible word in two encodings: one code point for the accented letter, and a plain
    // "e" followed by a combining accent.
    const auto composed = juce::String::fromUTF8 ("caf\xc3\xa9");
    const auto decomposed = juce::String::fromUTF8 ("cafe\xcc\x81");
    ASSERT_TRUE (controller->createPatchFile (decomposed, false));
    // The file is named in the composed form, and either spelling finds it.
    EXPECT_TRUE (patches().getChildFile (composed + ".opatch").existsAsFile());
    EXPECT_FALSE (controller->createPatchFile (composed, false));
    EXPECT_TRUE (controller->getLogFile().loadFileAsString().contains ("Cannot create patch \"" + composed +
                                                                       "\": a patch of that name exists already"));
    EXPECT_EQ (controller->getPatchFile (decomposed), controller->getPatchFile (composed));
    ASSERT_TRUE (controller->loadPatch (decomposed));

    writePatch ("other");
    // The clash is found through the normalised name; compared byte by byte, the decomposed
    // spelling would look free.
    EXPECT_FALSE (controller->renamePatch ("other", decomposed));
    // "other" is still there under its old name, so the refused rename moved nothing.
    EXPECT_EQ (controller->getPatchNames(), juce::StringArray (composed, "other", "Test Piano"));

    // Files copied in under both spellings: the composed one is the patch, the other is told and left.
    writePatch (decomposed, "<patch><velocity-tone value=\"0.5\"/></patch>");
    EXPECT_EQ (controller->getPatchNames(), juce::StringArray (composed, "other", "Test Piano"));
    const auto log = controller->getLogFile().loadFileAsString();
    EXPECT_TRUE (log.contains ("The patch file " + patches().getChildFile (decomposed + ".opatch").getFullPathName() +
                               " is not listed: its name looks the same as \"" + composed + "\""))
        << log;
    ASSERT_TRUE (controller->loadPatch (decomposed));
    EXPECT_NE (controller->getVelocityTone(), 0.5f) << "the composed file loads";
}

TEST_F (PatchTest, InvisibleAndDirectionCharactersAreRefusedInNames)
{
    // Split literals are needed where a hex digit follows an escape: a hex escape takes in all the
    // hex digits after it, so \xae followed directly by "f" would be read as one longer number.
    // The names hold a right-to-left override, a zero-width space, a byte order mark, a control
    // character and a direction isolate.
    for (const auto* bytes : {"evil\xe2\x80\xae"
                              "fdp.",
                              "a\xe2\x80\x8b"
                              "b",
                              "\xef\xbb\xbfname", "x\xc2\x85",
                              "i\xe2\x81\xa6"
                              "d"})
    {
        const auto name = juce::String::fromUTF8 (bytes);
        EXPECT_FALSE (controller->createPatchFile (name, false)) << bytes;
        EXPECT_EQ (controller->getPatchFile (name), juce::File()) << bytes;
        // Gives the rename a good source, so it can only fail because of the new name.
        writePatch ("fine");
        EXPECT_FALSE (controller->renamePatch ("fine", name)) << bytes;

        // A file copied in under such a name is not listed, and the log names it.
        writePatch (name);
        EXPECT_FALSE (controller->getPatchNames().contains (name)) << bytes;
        EXPECT_TRUE (controller->getLogFile().loadFileAsString().contains (
            "The patch file " + patches().getChildFile (name + ".opatch").getFullPathName() +
            " is not listed: the name holds an invisible or direction character"))
            << bytes;
    }
    // Joiners shape emoji sequences and scripts: a family emoji is a name.
    const auto family = juce::String::fromUTF8 ("\xf0\x9f\x91\xa8\xe2\x80\x8d\xf0\x9f\x91\xa9");
    EXPECT_TRUE (controller->createPatchFile (family, false));
    EXPECT_TRUE (controller->getPatchNames().contains (family));
}

TEST_F (PatchTest, AFileUnderTheBuiltInNameIsNeverListedLoadedOrWrittenOver)
{
    // 0.125 is different from the built-in 0.75, so loading this file by mistake would show in the
    // tone.
    writePatch ("Test Piano", "<patch><velocity-tone value=\"0.125\"/></patch>");
    const auto file = patches().getChildFile ("Test Piano.opatch");
    const auto before = file.loadFileAsString();

    // One entry and not two: the file neither appears next to the built-in patch nor replaces it.
    EXPECT_EQ (controller->getPatchNames(), juce::StringArray ({"Test Piano"}));
    EXPECT_TRUE (controller->getLogFile().loadFileAsString().contains (
        "The patch file " + file.getFullPathName() + " is not listed: the name is that of the built-in patch"));

    ASSERT_TRUE (controller->loadPatch ("Test Piano"));
    EXPECT_FLOAT_EQ (controller->getVelocityTone(), 0.75f) << "the built-in patch";
    EXPECT_FALSE (controller->savePatch());
    EXPECT_TRUE (controller->getLogFile().loadFileAsString().contains (
        "Cannot save patch \"Test Piano\": the name is that of the built-in patch"));
    EXPECT_FALSE (controller->createPatchFile ("Test Piano", true));
    EXPECT_FALSE (controller->deletePatch ("Test Piano"));
    // After the refused save, create and delete, the file has to hold the same text as before.
    EXPECT_EQ (file.loadFileAsString(), before);
}

TEST_F (PatchTest, InAReadOnlyFolderCreateRenameAndDeleteSayWhyTheyFail)
{
    writePatch ("Mine", "<patch><velocity-tone value=\"0.25\"/></patch>");
    // Deleting the current patch would switch to this one. With it in place, a delete that went
    // ahead wrongly would show in the current name below.
    writePatch ("Default");
    ASSERT_TRUE (controller->loadPatch ("Mine"));

    // Made read-only after the two files are written and "Mine" is loaded, since the setup itself
    // needs to write there.
    korvane::test::ScopedReadOnlyFolder readOnly (patches());
    // Without the restriction really in force, the three refusals would say nothing; permission
    // bits do not stop root, for example.
    ASSERT_TRUE (readOnly.holds());
    EXPECT_FALSE (controller->createPatchFile ("New", true));
    EXPECT_FALSE (controller->renamePatch ("Mine", "Moved"));
    EXPECT_FALSE (controller->deletePatch ("Mine"));

    const auto log = controller->getLogFile().loadFileAsString();
    const juce::String why = ": the Patches folder cannot be written (Permission denied)";
    // Each line names the action and the patch, and ends with the same reason, which carries the
    // system's own error text.
    for (const auto& line : {"Cannot create patch \"New\"" + why, "Cannot rename patch \"Mine\" to \"Moved\"" + why,
                             "Cannot delete patch \"Mine\"" + why})
        EXPECT_TRUE (log.contains (line)) << line << "\n" << log;

    // The patch that could not be deleted stays loaded, and every file stays.
    EXPECT_EQ (controller->getCurrentPatchName(), "Mine");
    EXPECT_FLOAT_EQ (controller->getVelocityTone(), 0.25f);
    EXPECT_TRUE (patches().getChildFile ("Mine.opatch").existsAsFile());
    EXPECT_FALSE (patches().getChildFile ("New.opatch").exists());
    EXPECT_FALSE (patches().getChildFile ("Moved.opatch").exists());
}
} // namespace
