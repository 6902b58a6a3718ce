#include "engine/plugins/effects/ConvolverEffect.h"
#include "engine/plugins/effects/DirectEffect.h"
#include "engine/plugins/instruments/Synth.h"
#include "support/HostileFiles.h"
#include "support/engine/ImpulseFileWriting.h"
#include "support/engine/PlayerFixture.h"
#include "support/engine/RealPlugins.h"

#include <gtest/gtest.h>

namespace
{
using korvane::test::makeDescription;
using korvane::test::PlayerTest;

class ProcessorFactoryTest : public PlayerTest
{
protected:
    VSTHostProcessor::Ptr create (const juce::PluginDescription& description, juce::String& error)
    {
        return createProcessor (*engine, description, error);
    }

    /** A short stereo impulse file in one of the engine's folders (or elsewhere). */
    juce::File writeImpulse (const juce::File& folder, const juce::String& name)
    {
        folder.createDirectory();
        std::vector<float> impulse (64, 0.0f);
        impulse[0] = 1.0f;
        return korvane::test::writeImpulseWav (folder.getChildFile (name), 44100.0, {impulse, impulse});
    }
};

TEST_F (ProcessorFactoryTest, BuiltInIdentifiersMakeTheirInstrumentsEffectsAndImpulses)
{
    prepare();
    struct Case
    {
        const char* identifier;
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

    struct ImpulseCase
    {
        const char* identifier;
        int kind;
        juce::int64 seed;
        const char* folder;
    };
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
        EXPECT_EQ (effect->getImpulseFile(), base.getChildFile (c.folder).getChildFile (
                                                 juce::String (c.kind) + "_" + juce::String (c.seed) + ".wav"));
        EXPECT_TRUE (effect->getImpulseFile().existsAsFile());
    }
}

TEST_F (ProcessorFactoryTest, OtherBuiltInIdentifiersReachThePluginFormatsAndFailThere)
{
    for (const char* identifier : {"2_42", "0_42", "1_0", "1", "mda Organ"})
    {
        juce::String error;
        EXPECT_EQ (create (makeDescription ("Built-in", identifier), error), nullptr) << identifier;
        EXPECT_TRUE (error.isNotEmpty()) << identifier;
    }

    juce::String error = "kept";
    EXPECT_NE (create (makeDescription ("Built-in", "Direct"), error), nullptr);
    EXPECT_EQ (error, "kept") << "success leaves the text alone";

    const auto script = engine->getSubFolder ("MidiMachine").getChildFile ("Pass.lua");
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
    const auto outside = writeImpulse (base.getSiblingFile (base.getFileName() + "-outside"), "cab.wav");
    auto& slot = player->getPluginManager (CABINET);

    struct Case
    {
        juce::PluginDescription description;
        const char* errorStart;
    };
    const auto machineFolder = engine->getSubFolder ("MidiMachine");
    const auto link = machineFolder.getChildFile ("Linked.lua");
    ASSERT_TRUE (outside.getSiblingFile ("evil.lua").create().wasOk());
    ASSERT_TRUE (outside.getSiblingFile ("evil.lua").createSymbolicLink (link, true));

    // Links that lead out only past their first step: through a linked folder, or a link to a link.
    using korvane::test::makeLink;
    ASSERT_TRUE (makeLink (outside.getParentDirectory(), machineFolder.getChildFile ("Out")));
    ASSERT_TRUE (makeLink (outside.getParentDirectory(), engine->getSubFolder ("Cabinets").getChildFile ("Out")));
    ASSERT_TRUE (makeLink (outside.getSiblingFile ("evil.lua"), machineFolder.getChildFile ("Hop.lua")));
    ASSERT_TRUE (makeLink (machineFolder.getChildFile ("Hop.lua"), machineFolder.getChildFile ("Chain.lua")));
    ASSERT_TRUE (makeLink (juce::File ("/dev/zero"), machineFolder.getChildFile ("Zero.lua")));
    const auto inMachineFolder = [&] (const char* path)
    { return makeDescription ("MidiMachine", machineFolder.getChildFile (path).getFullPathName()); };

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

        load (CABINET, "Built-in", "1_842");
        runBlock (nullptr, blockSize); // the previous cabinet rings out
        EXPECT_TRUE (loadPluginIntoSlot (slot, *engine, c.description, {}, 0).startsWith (c.errorStart));
        EXPECT_FALSE (slot.hasProcessor()) << "a refused description clears the slot first";
        EXPECT_TRUE (slot.isRingOutPending());
    }
    outside.getParentDirectory().deleteRecursively();
}

TEST_F (ProcessorFactoryTest, AMidiMachineScriptThatIsAFifoIsRefusedWithoutWaiting)
{
    const auto pipe = engine->getSubFolder ("MidiMachine").getChildFile ("Pipe.lua");
    ASSERT_TRUE (korvane::test::makeFifo (pipe));
    juce::String error;
    VSTHostProcessor::Ptr processor;
    EXPECT_TRUE (korvane::test::finishesWithoutBlocking (
        pipe, [&] { processor = create (makeDescription ("MidiMachine", pipe.getFullPathName()), error); }));
    EXPECT_EQ (processor, nullptr);
    EXPECT_EQ (error, pipe.getFullPathName() + " is not a regular file");
}

TEST_F (ProcessorFactoryTest, ImpulseFilesArePreparedWhenTheDeviceStarts)
{
    const auto file = writeImpulse (engine->getSubFolder ("Cabinets"), "My Cab.wav");
    const auto userFolder = writeImpulse (base.getSiblingFile (base.getFileName() + "-reverbs"), "Hall.wav");
    engine->getKnownPluginLocations().setImpulseFolders ("Reverb", {userFolder.getParentDirectory()});

    // Loaded before any device runs: not prepared, and so silent, until the device starts.
    load (CABINET, "Cabinet", file.getFullPathName());
    load (REVERB, "Reverb", userFolder.getFullPathName());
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
    source->setCurrentProgram (3);
    const auto state = source->getStateText();
    ASSERT_TRUE (state.isNotEmpty());

    EXPECT_TRUE (loadPluginIntoSlot (slot, *engine, makeDescription ("Built-in", "mda Piano"), state, 5).isEmpty());
    auto loaded = slot.getProcessor();
    EXPECT_EQ (loaded->getCurrentProgram(), 3);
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
    const auto wrongLength =
        juce::String (declared.getLargeIntValue() + 3) + state.fromFirstOccurrenceOf (".", true, false);
    for (const auto& broken : {juce::String ("not base 64!"), wrongLength})
    {
        SCOPED_TRACE (broken);
        const auto problem = loadPluginIntoSlot (slot, *engine, makeDescription ("Built-in", "mda Piano"), broken, 0);
        EXPECT_TRUE (problem.startsWith ("The saved state of mda Piano ")) << problem;
        ASSERT_TRUE (slot.hasProcessor());
        EXPECT_EQ (slot.getProcessor()->getName(), "mda Piano");
        EXPECT_EQ (slot.getProcessor()->getCurrentProgram(), 0);
    }

    const auto machine = engine->getSubFolder ("MidiMachine").getChildFile ("Echo.lua");
    EXPECT_TRUE (loadPluginIntoSlot (player->getMidiMachineManager (0), *engine,
                                     makeDescription ("MidiMachine", machine.getFullPathName()), {}, 0)
                     .isNotEmpty());

    clearPluginSlot (slot);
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

    EXPECT_EQ (create (*description, error), nullptr) << "not yet in the known list";
    engine->getKnownPluginLocations().addKnownPlugin (*description);
    prepare();
    error = {};
    auto processor = create (*description, error);
    ASSERT_NE (processor, nullptr) << error;
    EXPECT_EQ (processor->getInstanceKind(), VSTHostProcessor::hostedPluginKind);
    EXPECT_TRUE (processor->isPrepared());
}
} // namespace
