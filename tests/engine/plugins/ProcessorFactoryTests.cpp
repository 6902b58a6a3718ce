/*
 * Checks how a plug-in description becomes a processor, or a refusal with an error text, for
 * built-in, impulse, script and hosted plug-ins. Most tests call createProcessor through the
 * fixture's create; others go through loadPluginIntoSlot, which also clears the slot, applies a
 * saved state and lets the old processor ring out. Whether prepare() has run matters throughout,
 * because it decides if and for what rate and block a new processor is prepared. Files are written
 * under the fixture's base folder, or beside it where a test needs a place outside.
 */
#include "engine/plugins/effects/ConvolverEffect.h"
#include "engine/plugins/effects/DirectEffect.h"
#include "engine/plugins/instruments/Synth.h"
#include "support/HostileFiles.h"
#include "support/engine/ImpulseFileWriting.h"
#include "support/engine/PlayerFixture.h"
#include "support/engine/RealPlugins.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
using korvane::test::makeDescription;
using korvane::test::PlayerTest;

// Adds the two steps these tests share to the player fixture: making a processor from a
// description, and writing an impulse file to point one at.
class ProcessorFactoryTest : public PlayerTest
{
protected:
    // Looks up the engine at each call, so a test that replaces it midway gets processors from the
    // new one.
    VSTHostProcessor::Ptr create (const juce::PluginDescription& description, juce::String& error)
    {
        return createProcessor (*engine, description, error);
    }

    /** A short stereo impulse file in one of the engine's folders (or elsewhere). */
    juce::File writeImpulse (const juce::File& folder, const juce::String& name)
    {
        folder.createDirectory();
        // A single 1 followed by 63 zeros is a unit impulse: convolving with it leaves the sound
        // as it was. The same samples serve for both channels.
        std::vector<float> impulse (64, 0.0f);
        impulse[0] = 1.0f;
        return korvane::test::writeImpulseWav (folder.getChildFile (name), 44100.0, {impulse, impulse});
    }
};

TEST_F (ProcessorFactoryTest, BuiltInIdentifiersMakeTheirInstrumentsEffectsAndImpulses)
{
    // The device has to run before anything is made here, or the effects would not come out
    // prepared as checked below.
    prepare();
    struct Case
    {
        const char* identifier;
        // 1 for an instrument and 0 for an effect; the loop checks that exactly the processors of
        // kind 1 hold a Synth.
        int instanceKind;
        const char* name;
    };
    for (const auto& c :
         {Case{"mda Piano", 1, "mda Piano"}, Case{"mda ePiano", 1, "mda ePiano"}, Case{"mda JX10", 1, "mda JX10"},
          Case{"mda DX10", 1, "mda DX10"}, Case{"Direct", 0, "Direct"}})
    {
        juce::String error;
        auto processor = create (makeDescription ("Built-in", c.identifier), error);
        ASSERT_NE (processor, nullptr) << c.identifier << ": " << error;
        EXPECT_TRUE (error.isEmpty());
        EXPECT_EQ (processor->getInstanceKind(), c.instanceKind) << c.identifier;
        EXPECT_EQ (processor->getName(), c.name);
        EXPECT_EQ (dynamic_cast<Synth*> (&processor->getInstance()) != nullptr, c.instanceKind == 1);
        // Instruments wait for their slot to prepare them; effects are ready for the running device.
        EXPECT_EQ (processor->isPrepared(), c.instanceKind == 0) << c.identifier;
    }

    // Identifiers of the form kind_seed. Kind 1 belongs to Cabinets and kind 100 to Reverbs.
    struct ImpulseCase
    {
        const char* identifier;
        int kind;
        juce::int64 seed;
        const char* folder;
    };
    // The numbers are read by value: "0100_007" gives kind 100 and seed 7, and "1_2_3" gives kind
    // 1 and seed 2, with the rest ignored.
    for (const auto& c : {ImpulseCase{"1_123456789", 1, 123456789, "Cabinets"},
                          ImpulseCase{"100_42", 100, 42, "Reverbs"}, ImpulseCase{"1_0842", 1, 842, "Cabinets"},
                          ImpulseCase{"0100_007", 100, 7, "Reverbs"}, ImpulseCase{"1_2_3", 1, 2, "Cabinets"}})
    {
        juce::String error;
        auto processor = create (makeDescription ("Built-in", c.identifier, "Mine"), error);
        ASSERT_NE (processor, nullptr) << c.identifier << ": " << error;
        auto* effect = dynamic_cast<ConvolverEffect*> (&processor->getInstance());
        ASSERT_NE (effect, nullptr);
        EXPECT_EQ (processor->getInstanceKind(), 0);
        EXPECT_EQ (effect->getKind(), c.kind);
        EXPECT_EQ (effect->getSeed(), c.seed);
        // The file name is built from the parsed numbers and not from the identifier's text, so
        // "1_0842" leads to Cabinets/1_842.wav. Two spellings of the same pair therefore share one
        // file.
        EXPECT_EQ (effect->getImpulseFile(), base.getChildFile (c.folder).getChildFile (
                                                 juce::String (c.kind) + "_" + juce::String (c.seed) + ".wav"));
        // Nothing in this test writes the impulse, yet it must be on disk once the effect has been
        // made.
        EXPECT_TRUE (effect->getImpulseFile().existsAsFile());
    }
}

TEST_F (ProcessorFactoryTest, OtherBuiltInIdentifiersReachThePluginFormatsAndFailThere)
{
    // Near misses of the accepted forms: kinds other than 1 and 100, a seed of 0, a kind without a
    // seed, and an instrument name that is not built in. Each must end in an error text and not in
    // a processor.
    for (const char* identifier : {"2_42", "0_42", "1_0", "1", "mda Organ"})
    {
        juce::String error;
        EXPECT_EQ (create (makeDescription ("Built-in", identifier), error), nullptr) << identifier;
        EXPECT_TRUE (error.isNotEmpty()) << identifier;
    }

    // Filled beforehand to show that callers must judge success by the returned pointer: a text
    // that is not empty may come from an earlier call.
    juce::String error = "kept";
    EXPECT_NE (create (makeDescription ("Built-in", "Direct"), error), nullptr);
    EXPECT_EQ (error, "kept") << "success leaves the text alone";

    const auto script = engine->getSubFolder ("MidiMachine").getChildFile ("Pass.lua");
    // The smallest useful script, which sends each note on unchanged. It has to be valid, since
    // the point is a load that succeeds while the error text is already filled.
    ASSERT_TRUE (script.replaceWithText ("function OnNote (c, p, v) Note (c, p, v) end\n"));
    EXPECT_NE (create (makeDescription ("MidiMachine", script.getFullPathName()), error), nullptr)
        << "a text left over from before is no failure of this script";
    EXPECT_EQ (error, "kept");

    for (const char* format : {"AudioUnit", "VST"})
    {
        juce::String unavailable;
        EXPECT_EQ (create (makeDescription (format, "/Library/Audio/Plug-Ins/Amp.component", "Amp"), unavailable),
                   nullptr);
        EXPECT_TRUE (unavailable.endsWith ("is not available on this system")) << unavailable;
    }
}

TEST_F (ProcessorFactoryTest, FilesMustLieInTheUserFoldersAndPluginsInTheKnownList)
{
    prepare();
    // Lies beside the base folder, so neither this impulse nor the script created next to it is in
    // a folder the engine accepts.
    const auto outside = writeImpulse (base.getSiblingFile (base.getFileName() + "-outside"), "cab.wav");
    auto& slot = player->getPluginManager (CABINET);

    struct Case
    {
        juce::PluginDescription description;
        // Compared as a beginning only, so a message may go on with details such as the path.
        const char* errorStart;
    };
    const auto machineFolder = engine->getSubFolder ("MidiMachine");
    const auto link = machineFolder.getChildFile ("Linked.lua");
    ASSERT_TRUE (outside.getSiblingFile ("evil.lua").create().wasOk());
    // The link itself sits in the right folder and ends in .lua. Only following it shows that the
    // script lies elsewhere.
    ASSERT_TRUE (outside.getSiblingFile ("evil.lua").createSymbolicLink (link, true));

    // Links that lead out only past their first step: through a linked folder, or a link to a link.
    using korvane::test::makeLink;
    // With this link, MidiMachine/Out/evil.lua reads like a path inside the folder while its
    // second-last part leads out, so checking the last part alone would let it through.
    ASSERT_TRUE (makeLink (outside.getParentDirectory(), machineFolder.getChildFile ("Out")));
    ASSERT_TRUE (makeLink (outside.getParentDirectory(), engine->getSubFolder ("Cabinets").getChildFile ("Out")));
    ASSERT_TRUE (makeLink (outside.getSiblingFile ("evil.lua"), machineFolder.getChildFile ("Hop.lua")));
    // Chain.lua leads to Hop.lua, which is still inside the folder, and only Hop.lua leads out.
    // Following one step would accept it; the links must be followed to their end.
    ASSERT_TRUE (makeLink (machineFolder.getChildFile ("Hop.lua"), machineFolder.getChildFile ("Chain.lua")));
    // A device that yields zeros without end: a script reader that opened it first and checked
    // later would not come to an end of file.
    ASSERT_TRUE (makeLink (juce::File ("/dev/zero"), machineFolder.getChildFile ("Zero.lua")));
    const auto inMachineFolder = [&] (const char* path)
    { return makeDescription ("MidiMachine", machineFolder.getChildFile (path).getFullPathName()); };

    // The two Reverb paths differ in where ".." is resolved: getChildFile works it out beforehand,
    // while the joined string still carries it into the description. The notes.txt case stays in
    // the right folder, so it is the ending that refuses it. The VST3 case fails because nothing
    // has added it to the known list.
    const std::vector<Case> cases = {
        {makeDescription ("Cabinet", outside.getFullPathName()), "Impulse response is not in a cabinet folder"},
        {makeDescription ("Reverb", base.getChildFile ("Reverbs/../../x.wav").getFullPathName()),
         "Impulse response is not in a reverb folder"},
        {makeDescription ("Reverb", base.getChildFile ("Reverbs").getFullPathName() + "/../../x.wav"),
         "Impulse response is not in a reverb folder"},
        {makeDescription ("Cabinet", "relative.wav"), "Impulse response is not in a cabinet folder"},
        {makeDescription ("MidiMachine", outside.getSiblingFile ("evil.lua").getFullPathName()),
         "MIDI Machine script is not in the MidiMachine folder"},
        {makeDescription ("MidiMachine", link.getFullPathName()),
         "MIDI Machine script is not in the MidiMachine folder"},
        {inMachineFolder ("Out/evil.lua"), "MIDI Machine script is not in the MidiMachine folder"},
        {inMachineFolder ("Chain.lua"), "MIDI Machine script is not in the MidiMachine folder"},
        {inMachineFolder ("Zero.lua"), "MIDI Machine script is not in the MidiMachine folder"},
        {makeDescription ("Cabinet", base.getChildFile ("Cabinets/Out/cab.wav").getFullPathName()),
         "Impulse response is not in a cabinet folder"},
        {makeDescription ("MidiMachine", machineFolder.getChildFile ("notes.txt").getFullPathName()),
         "MIDI Machine script is not a .lua file"},
        {makeDescription ("VST3", "/usr/lib/vst3/Unknown.vst3"), "Plugin is not in the list of known plugins"},
    };
    for (const auto& c : cases)
    {
        juce::String error;
        EXPECT_EQ (create (c.description, error), nullptr);
        EXPECT_TRUE (error.startsWith (c.errorStart)) << error;

        // Each round starts with a working cabinet in the slot; otherwise an empty slot after the
        // refusal would prove nothing.
        load (CABINET, "Built-in", "1_842");
        runBlock (nullptr, blockSize); // the previous cabinet rings out
        EXPECT_TRUE (loadPluginIntoSlot (slot, *engine, c.description, {}, 0).startsWith (c.errorStart));
        EXPECT_FALSE (slot.hasProcessor()) << "a refused description clears the slot first";
        // The block run above has dealt with earlier ring-outs, so the one pending here belongs to
        // the cabinet that this refused load has just removed.
        EXPECT_TRUE (slot.isRingOutPending());
    }
    // Lies outside the base folder, so the test removes it itself.
    outside.getParentDirectory().deleteRecursively();
}

TEST_F (ProcessorFactoryTest, AMidiMachineScriptThatIsAFifoIsRefusedWithoutWaiting)
{
    // The name and the folder are both right, so the refusal must come from the type of the file.
    // Opening a FIFO to read normally waits for a writer, and none comes here.
    const auto pipe = engine->getSubFolder ("MidiMachine").getChildFile ("Pipe.lua");
    ASSERT_TRUE (korvane::test::makeFifo (pipe));
    juce::String error;
    VSTHostProcessor::Ptr processor;
    // The result is handed out through the captured variables, because the helper itself reports
    // only whether the call came back without blocking.
    EXPECT_TRUE (korvane::test::finishesWithoutBlocking (
        pipe, [&] { processor = create (makeDescription ("MidiMachine", pipe.getFullPathName()), error); }));
    EXPECT_EQ (processor, nullptr);
    EXPECT_EQ (error, pipe.getFullPathName() + " is not a regular file");
}

TEST_F (ProcessorFactoryTest, ImpulseFilesArePreparedWhenTheDeviceStarts)
{
    const auto file = writeImpulse (engine->getSubFolder ("Cabinets"), "My Cab.wav");
    // Holds the written file in spite of its name; the folder is its parent, which is what gets
    // registered on the next line and deleted at the end.
    const auto userFolder = writeImpulse (base.getSiblingFile (base.getFileName() + "-reverbs"), "Hall.wav");
    // Without this the reverb would be refused, as the file lies outside the engine's own Reverbs
    // folder.
    engine->getKnownPluginLocations().setImpulseFolders ("Reverb", {userFolder.getParentDirectory()});

    // Loaded before any device runs: not prepared, and so silent, until the device starts.
    load (CABINET, "Cabinet", file.getFullPathName());
    load (REVERB, "Reverb", userFolder.getFullPathName());
    // Both processors are held across prepare(), so the checks after it concern the same objects
    // that were loaded unprepared.
    auto cabinet = player->getPluginManager (CABINET).getProcessor();
    auto reverb = player->getPluginManager (REVERB).getProcessor();
    EXPECT_EQ (cabinet->getName(), "My Cab");
    EXPECT_FALSE (cabinet->isPrepared());
    prepare();
    EXPECT_TRUE (cabinet->isPrepared());
    EXPECT_TRUE (reverb->isPrepared());
    EXPECT_EQ (cabinet->getPreparedSampleRate(), rate);

    // With the device running, a new one is prepared when it is made.
    juce::String error;
    auto another = create (korvane::test::makeDescription ("Cabinet", file.getFullPathName()), error);
    ASSERT_NE (another, nullptr) << error;
    EXPECT_TRUE (another->isPrepared());
    userFolder.getParentDirectory().deleteRecursively();
}

TEST_F (ProcessorFactoryTest, LoadingClearsFirstAndAppliesTheStateBeforeTheSlot)
{
    prepare();
    auto& slot = player->getPluginManager (INSTRUMENT);

    juce::String error;
    auto source = create (makeDescription ("Built-in", "mda Piano"), error);
    // Any program but 0 would do: 0 is what a fresh processor has, so finding 3 later shows that
    // the state was applied.
    source->setCurrentProgram (3);
    const auto state = source->getStateText();
    ASSERT_TRUE (state.isNotEmpty());

    EXPECT_TRUE (loadPluginIntoSlot (slot, *engine, makeDescription ("Built-in", "mda Piano"), state, 5).isEmpty());
    auto loaded = slot.getProcessor();
    EXPECT_EQ (loaded->getCurrentProgram(), 3);
    // The 5 given as the last argument of loadPluginIntoSlot arrives as the pitch bend range.
    EXPECT_EQ (loaded->getPitchBendRange(), 5);
    EXPECT_TRUE (loaded->isPrepared()) << "the slot prepares it for the running device";

    EXPECT_TRUE (loadPluginIntoSlot (slot, *engine, makeDescription ("Built-in", "mda ePiano"), {}, 0).isEmpty());
    EXPECT_EQ (slot.getProcessor()->getCurrentProgram(), 0) << "no state text keeps the defaults";

    // A failed load leaves the slot empty, with the old processor ringing out once.
    EXPECT_TRUE (loadPluginIntoSlot (slot, *engine, makeDescription ("Built-in", "2_42"), {}, 0).isNotEmpty());
    EXPECT_FALSE (slot.hasProcessor());
    EXPECT_TRUE (slot.isRingOutPending());

    // A saved state that cannot be read loads the processor with its defaults and says why.
    const auto declared = state.upToFirstOccurrenceOf (".", false, false);
    // The state text starts with a length and a dot. Adding 3 turns a text such as "100.abc" into
    // "103.abc", so the length no longer fits data that is otherwise unchanged.
    const auto wrongLength =
        juce::String (declared.getLargeIntValue() + 3) + state.fromFirstOccurrenceOf (".", true, false);
    for (const auto& broken : {juce::String ("not base 64!"), wrongLength})
    {
        SCOPED_TRACE (broken);
        // A text comes back although the slot is filled, so callers must not take a non-empty
        // result to mean that nothing was loaded; hasProcessor() tells the two apart.
        const auto problem = loadPluginIntoSlot (slot, *engine, makeDescription ("Built-in", "mda Piano"), broken, 0);
        EXPECT_TRUE (problem.startsWith ("The saved state of mda Piano ")) << problem;
        ASSERT_TRUE (slot.hasProcessor());
        EXPECT_EQ (slot.getProcessor()->getName(), "mda Piano");
        EXPECT_EQ (slot.getProcessor()->getCurrentProgram(), 0);
    }

    // This test does not write Echo.lua, so the path passes as a place in the folder but there is
    // no script to load.
    const auto machine = engine->getSubFolder ("MidiMachine").getChildFile ("Echo.lua");
    EXPECT_TRUE (loadPluginIntoSlot (player->getMidiMachineManager (0), *engine,
                                     makeDescription ("MidiMachine", machine.getFullPathName()), {}, 0)
                     .isNotEmpty());

    clearPluginSlot (slot);
    // Asking for an editor on a slot just cleared must do nothing, and leave no window behind.
    showPluginSlotEditor (slot);
    EXPECT_EQ (slot.getEditorWindow(), nullptr);
}

TEST_F (ProcessorFactoryTest, KnownHostedPluginsLoadThroughThePluginFormats)
{
    const auto location = korvane::test::fixtureVst3();
    if (location.isEmpty())
        GTEST_SKIP() << "no fixture plug-in in this build";

    juce::String error;
    auto description = korvane::test::findRealPlugin (engine->getPluginFormatManager(), "VST3", location, {}, error);
    ASSERT_NE (description, nullptr) << error;

    // A description found by scanning is not enough: the factory also wants the plug-in in the
    // known list, so the same description fails here and works below.
    EXPECT_EQ (create (*description, error), nullptr) << "not yet in the known list";
    engine->getKnownPluginLocations().addKnownPlugin (*description);
    prepare();
    // The refusal above left its text here and a success would not remove it, so it is emptied to
    // keep a later failure message truthful.
    error = {};
    auto processor = create (*description, error);
    ASSERT_NE (processor, nullptr) << error;
    EXPECT_EQ (processor->getInstanceKind(), VSTHostProcessor::hostedPluginKind);
    EXPECT_TRUE (processor->isPrepared());
}

TEST_F (ProcessorFactoryTest, HostedPluginsAreMadeForTheRateAndBlockTheyWillRunAt)
{
    struct Fixture
    {
        const char* format;
        // LV2 plug-ins are named by a URI and need a folder to search; for VST3 the location is
        // enough and the search path stays empty.
        juce::String location, searchPath;
    };
    for (const auto& f : {Fixture{"VST3", korvane::test::fixtureVst3(), {}},
                          Fixture{"LV2", korvane::test::fixtureLv2Uri, korvane::test::fixtureLv2Folder()}})
    {
        SCOPED_TRACE (f.format);
        // Skipping leaves the whole test, not just this round of the loop.
        if (f.location.isEmpty() || (f.searchPath.isEmpty() && juce::String (f.format) == "LV2"))
            GTEST_SKIP() << "no fixture plug-in in this build";

        // A fresh engine each time: one that a device has prepared remembers the device.
        engine = std::make_unique<CadenzorEngine> (base, false);
        juce::String error;
        auto description =
            korvane::test::findRealPlugin (engine->getPluginFormatManager(), f.format, f.location, f.searchPath, error);
        ASSERT_NE (description, nullptr) << error;
        engine->getKnownPluginLocations().addKnownPlugin (*description);

        // A change to the engine and the rate and block expected of a plug-in made right after it.
        // The steps share one engine and build on each other, so their order matters.
        struct Step
        {
            const char* what;
            std::function<void()> setUp;
            int rate, block;
        };
        // The third step shows that a 0 stands for the default and does not keep the earlier
        // value: after 48000 and 128, the call with 0 and 64 gives the default rate with a block
        // of 64.
        const Step steps[] = {
            {"before any device, with nothing known", [] {}, CadenzorEngine::defaultSampleRate,
             CadenzorEngine::defaultBlockSize},
            {"before the device, as it is set up to run", [this] { engine->setExpectedPlayConfig (48000, 128); }, 48000,
             128},
            {"an expected set-up without a rate or block keeps the default of that value",
             [this] { engine->setExpectedPlayConfig (0, 64); }, CadenzorEngine::defaultSampleRate, 64},
            {"once the device runs, as it runs, also after a short block",
             [this]
             {
                 // The block of 32 samples is shorter than the 256 prepared for. A plug-in made
                 // afterwards must still be set up for 256, the largest block it may be given.
                 engine->prepare (96000, 256);
                 runBlock (nullptr, 32);
             },
             96000, 256},
            {"after the device stopped, as it last ran", [this] { engine->release(); }, 96000, 256},
        };
        for (const auto& step : steps)
        {
            step.setUp();
            error = {};
            auto processor = create (*description, error);
            ASSERT_NE (processor, nullptr) << step.what << ": " << error;
            EXPECT_TRUE (processor->isPrepared()) << step.what;
            EXPECT_EQ (processor->getPreparedSampleRate(), step.rate) << step.what;
            EXPECT_EQ (processor->getPreparedBlockSize(), step.block) << step.what;
            // Asks the hosted instance as well as its wrapper, since the wrapper could report the
            // right numbers while the plug-in was made with others.
            EXPECT_EQ (processor->getInstance().getSampleRate(), (double) step.rate) << step.what;
            EXPECT_EQ (processor->getInstance().getBlockSize(), step.block) << step.what;
        }
    }
}

// Debian plug-ins that abort (an assertion on a rate of 0) or refuse to be made ("No maximum buffer
// size given") when made for no rate and no block: a patch opens them before its device runs.
TEST_F (ProcessorFactoryTest, DebianPluginsThatNeedARateAndABlockAreMadeBeforeADeviceRuns)
{
    const char* const uris[] = {
        "http://gareus.org/oss/lv2/balance",
        "http://gareus.org/oss/lv2/onsettrigger#bassdrum_mono",
        "http://gareus.org/oss/lv2/onsettrigger#bassdrum_stereo",
        "http://gareus.org/oss/lv2/convoLV2#Mono",
        "http://gareus.org/oss/lv2/convoLV2#Stereo",
        "http://gareus.org/oss/lv2/convoLV2#MonoToStereo",
        "http://gareus.org/oss/lv2/zeroconvolv#Mono",
        "http://gareus.org/oss/lv2/zeroconvolv#Stereo",
        "http://gareus.org/oss/lv2/zeroconvolv#MonoToStereo",
        "http://gareus.org/oss/lv2/zeroconvolv#CfgMono",
        "http://gareus.org/oss/lv2/zeroconvolv#CfgStereo",
        "http://gareus.org/oss/lv2/zeroconvolv#CfgMonoToStereo",
        "http://gareus.org/oss/lv2/testsignal",
    };
    const juce::File lv2Folder ("/usr/lib/lv2");
    // One bundle stands for the whole package: if it is there, a plug-in from the list that cannot
    // be found is a failure and not a reason to skip.
    if (! lv2Folder.getChildFile ("balance.lv2").isDirectory())
        GTEST_SKIP() << "x42-plugins is not installed (scripts/packages.txt lists it)";

    for (const auto* uri : uris)
    {
        juce::String error;
        auto description = korvane::test::findRealPlugin (engine->getPluginFormatManager(), "LV2", uri,
                                                          lv2Folder.getFullPathName(), error);
        ASSERT_NE (description, nullptr) << uri << ": " << error;
        engine->getKnownPluginLocations().addKnownPlugin (*description);

        auto processor = create (*description, error);
        ASSERT_NE (processor, nullptr) << uri << ": " << error;
        // Prepared although prepare() has not been called in this round: hosted plug-ins get a
        // rate and a block when they are made.
        EXPECT_TRUE (processor->isPrepared()) << uri;

        // The device then starts at another rate and block: the plug-in follows and plays.
        prepare (48000, 256);
        // Putting the processor into a slot of a running device must prepare it again for that
        // device's rate, which the next line checks.
        player->getPluginManager (EFFECT).setProcessor (processor, 2);
        EXPECT_EQ (processor->getPreparedSampleRate(), 48000) << uri;
        runBlock (nullptr, 256);
        // The block after clearing gives the removed plug-in a chance to ring out before the
        // device is released. The local pointer keeps the processor alive until the round ends.
        clearPluginSlot (player->getPluginManager (EFFECT));
        runBlock (nullptr, 256);
        engine->release();
    }
}

// A user folder restored into another home: the lists and patches name its scripts and impulses under
// the old home, and the check that they lie in their folders must still guard without refusing them.
TEST_F (ProcessorFactoryTest, ScriptsAndImpulsesOfAMovedUserFolderAreFoundByTheirPlaceInIt)
{
    const auto machines = engine->getSubFolder ("MidiMachine");
    ASSERT_TRUE (machines.getChildFile ("Helpers/Chords.lua").create().wasOk());
    ASSERT_TRUE (machines.getChildFile ("Helpers/Chords.lua").replaceWithText ("-- chords\n"));
    ASSERT_TRUE (machines.getChildFile ("Bass.lua").replaceWithText ("-- bass\n"));
    const auto cabinet = writeImpulse (engine->getSubFolder ("Cabinets"), "My Cab.wav");
    // Has a MidiMachine folder with a real Bass.lua in it, but its own name differs from the user
    // folder's. The script exists and must still be refused.
    const auto outside = base.getSiblingFile (base.getFileName() + "-elsewhere");
    ASSERT_TRUE (outside.getChildFile ("MidiMachine/Bass.lua").create().wasOk());
    // Ends in the same folder name as the current user folder but under another home. Nothing is
    // created there; just the part after that name is of use.
    const juce::String oldHome = "/home/someone-else/.config/" + base.getFileName();

    struct Case
    {
        const char* format;
        juce::String path;
        juce::File loadsFrom; // none: refused with errorStart
        const char* errorStart;
    };
    // "Helpers/../Bass.lua" would resolve to a script that exists in the folder, and is refused
    // all the same. The last case shows that the kind of file counts as well: a place in Cabinets
    // does not serve for a Reverb.
    const Case cases[] = {
        {"MidiMachine", oldHome + "/MidiMachine/Bass.lua", machines.getChildFile ("Bass.lua"), ""},
        {"MidiMachine", oldHome + "/MidiMachine/Helpers/Chords.lua", machines.getChildFile ("Helpers/Chords.lua"), ""},
        {"Cabinet", oldHome + "/Cabinets/My Cab.wav", cabinet, ""},
        {"MidiMachine", machines.getChildFile ("Bass.lua").getFullPathName(), machines.getChildFile ("Bass.lua"), ""},
        // Only a place under a folder of the user folder's name is read as one, and never with ".." in it.
        {"MidiMachine",
         outside.getChildFile ("MidiMachine/Bass.lua").getFullPathName(),
         {},
         "MIDI Machine script is not in the MidiMachine folder"},
        {"MidiMachine",
         oldHome + "/MidiMachine/../../../etc/Bass.lua",
         {},
         "MIDI Machine script is not in the MidiMachine folder"},
        {"MidiMachine",
         oldHome + "/MidiMachine/Helpers/../Bass.lua",
         {},
         "MIDI Machine script is not in the MidiMachine folder"},
        {"Reverb", oldHome + "/Cabinets/My Cab.wav", {}, "Impulse response is not in a reverb folder"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.path);
        const auto description = makeDescription (c.format, c.path);
        juce::String error;
        auto processor = create (description, error);
        // The check and the factory must agree on each path, or a description could pass the one
        // and then fail to load in the other.
        EXPECT_EQ (checkPluginDescription (*engine, description).isEmpty(), c.loadsFrom != juce::File());
        if (c.loadsFrom == juce::File())
        {
            EXPECT_EQ (processor, nullptr);
            EXPECT_TRUE (error.startsWith (c.errorStart)) << error;
            continue;
        }
        ASSERT_NE (processor, nullptr) << error;
        // What the slot saves is the file as it now lies.
        EXPECT_EQ (processor->getPluginDescription().fileOrIdentifier, c.loadsFrom.getFullPathName());
    }
    outside.deleteRecursively();
}
} // namespace
