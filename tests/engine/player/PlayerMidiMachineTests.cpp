#include "support/AllocationCounter.h"
#include "support/MeasuredTimes.h"
#include "support/engine/PlayerFixture.h"

#include "engine/plugins/scripting/LuaMidiProcessor.h"

#include <gtest/gtest.h>

namespace
{
using korvane::test::makeDescription;
using korvane::test::PlayerTest;

class PlayerMidiMachineTest : public PlayerTest
{
protected:
    juce::File writeScript (const juce::String& name, const juce::String& text)
    {
        auto file = engine->getSubFolder ("MidiMachine").getChildFile (name);
        EXPECT_TRUE (file.replaceWithText (text));
        return file;
    }

    juce::String loadMachine (PluginSlot slot, const juce::File& script)
    {
        return loadPluginIntoSlot (player->getPluginManager (slot), *engine,
                                   makeDescription ("MidiMachine", script.getFullPathName()), {}, 0);
    }
};

TEST_F (PlayerMidiMachineTest, ScriptsInTheMachineSlotsTransformThePlayersMidiInSeries)
{
    prepare();
    const auto up = writeScript ("Octave Up.lua", "function OnNote (c, p, v) Note (c, p + 12, v) end\n");
    const auto fifth = writeScript ("Fifth.lua", "function OnNote (c, p, v) Note (c, p + 7, v) end\n");
    ASSERT_EQ (loadMachine (MIDI_MACHINE_1, up), juce::String());
    ASSERT_EQ (loadMachine (MIDI_MACHINE_3, fifth), juce::String());

    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 48, (juce::uint8) 100), 0);
    std::vector<int> notes;
    for (int k = 0; k < 4 && notes.empty(); ++k)
    {
        runBlock (nullptr, blockSize, k == 0 ? midi : juce::MidiBuffer());
        notes = noteOnsOf (midiOut);
    }
    EXPECT_EQ (notes, (std::vector<int>{48 + 12 + 7}));
}

/** The pitch-wheel values in a buffer, in order. */
std::vector<int> wheelValuesOf (const juce::MidiBuffer& midi)
{
    std::vector<int> values;
    for (const auto event : midi)
        if (event.numBytes == 3 && (event.data[0] & 0xf0) == 0xe0)
            values.push_back (event.data[1] | (event.data[2] << 7));
    return values;
}

TEST_F (PlayerMidiMachineTest, OnlyBendsThatAScriptMadeLeaveThePlayer)
{
    prepare();
    // Each chain gets the input's wheel at 12000; what reaches the output is listed for each.
    struct Case
    {
        const char* what;
        std::vector<const char*> scripts; // one per machine slot, in slot order; null leaves a slot empty
        std::vector<int> heard;
    };
    const char* plain = "function OnNote (c, p, v) Note (c, p, v) end\n";
    const char* answers = "function OnBend (c, s) Bend (c, -s) end\n";
    const char* swallows = "function OnBend (c, s) end\n";
    const int answered = Processor2::pitchWheelValueForSemitones (-((12000 / 16384.0 * 2.0 - 1.0) * 12.0));
    const Case cases[] = {
        {"a machine without OnBend passes the wheel to the default handler", {plain}, {}},
        {"two machines without OnBend", {plain, nullptr, plain}, {}},
        {"a script that answers with its own bend is heard", {answers}, {answered}},
        {"the input's wheel reaches a later machine's OnBend", {plain, answers}, {answered}},
        {"a script's bend passes a later machine without OnBend", {answers, nullptr, plain}, {answered}},
        {"a script that swallows the wheel", {swallows}, {}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        for (int k = 0; k < 3; ++k)
        {
            auto& slot = player->getMidiMachineManager (k);
            const auto* text = k < (int) c.scripts.size() ? c.scripts[(size_t) k] : nullptr;
            if (text == nullptr)
                clearPluginSlot (slot);
            else
                ASSERT_EQ (loadMachine ((PluginSlot) (MIDI_MACHINE_1 + k),
                                        writeScript ("Machine" + juce::String (k) + ".lua", text)),
                           juce::String());
        }
        runBlock (nullptr, blockSize); // lets the machines that left their slots ring out

        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::pitchWheel (1, 12000), 0);
        runBlock (nullptr, blockSize, midi);
        EXPECT_EQ (wheelValuesOf (midiOut), c.heard);
        for (const auto event : midiOut)
            EXPECT_EQ (event.samplePosition, 0) << "the mark never leaves the player";
    }
}

/** Keeps the engine's messages, each with its level, while it lives. */
struct EngineMessages : CadenzorEngineObserver
{
    explicit EngineMessages (CadenzorEngine& engine)
        : CadenzorEngineObserver (&engine)
    {
    }
    void engineMessage (int level, const juce::String& text) override
    {
        lines.add (text);
        levels.push_back (level);
    }
    void clear()
    {
        lines.clear();
        levels.clear();
    }
    /** The level and text of each message whose text starts with prefix, in order. */
    std::vector<std::pair<int, juce::String>> startingWith (const juce::String& prefix) const
    {
        std::vector<std::pair<int, juce::String>> found;
        for (int i = 0; i < lines.size(); ++i)
            if (lines[i].startsWith (prefix))
                found.emplace_back (levels[(size_t) i], lines[i]);
        return found;
    }
    juce::StringArray lines;
    std::vector<int> levels; ///< of each line
};

TEST_F (PlayerMidiMachineTest, EveryControllerOfACrowdedBlockLeavesOrIsCountedAndLogged)
{
    // A long block: doubling 29,000 controllers takes most of a 256-sample block's share of time for the
    // scripts, so on a busy machine the machine would be stopped part way and the rest pass once.
    constexpr int crowdedBlock = 4096;
    prepare (rate, crowdedBlock);
    MidiBlock::prepare (midiOut);
    EngineMessages messages (*engine);
    const juce::String blockFull =
        "MIDI messages were dropped: a block holds at most " + juce::String (MidiBlock::maxEvents) + " short messages";
    struct Case
    {
        const char* what;
        int events;
        const char* script;
        int copies; // what the machine makes of each controller
        bool dropping;
    };
    const Case cases[] = {
        {"a block below the limit passes whole", 29000, "function OnNote (c, p, v) Note (c, p, v) end\n", 1, false},
        {"the input beyond what a block holds", 30000, "function OnNote (c, p, v) Note (c, p, v) end\n", 1, true},
        {"a machine that doubles every controller", 29000,
         "function OnControl (c, n, v) Control (c, n, v) "
         "Control (c, n, v) end\n",
         2, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Even the long block's share is too short for the doubling at the sanitizer trees' speed.
        if (c.copies > 1 && ! korvane::test::timesAreMeasured)
            continue;
        ASSERT_EQ (loadMachine (MIDI_MACHINE_1, writeScript ("Crowd.lua", c.script)), juce::String());
        runBlock (nullptr, crowdedBlock);
        engine->update();
        messages.clear();

        // Written as a device may hand them over, more than a block of the program's own holds.
        juce::MidiBuffer midi;
        for (int i = 0; i < c.events; ++i)
        {
            const auto controller = juce::MidiMessage::controllerEvent (1 + i % 16, i % 60, i % 128);
            juce::uint8 header[MidiBlock::headerBytes];
            juce::writeUnaligned<juce::int32> (header, i * crowdedBlock / c.events);
            juce::writeUnaligned<juce::uint16> (header + 4, (juce::uint16) controller.getRawDataSize());
            midi.data.addArray (static_cast<const juce::uint8*> (header), MidiBlock::headerBytes);
            midi.data.addArray (controller.getRawData(), controller.getRawDataSize());
        }
        ASSERT_EQ (midi.getNumEvents(), c.events);
        const auto droppedBefore = MidiBlock::getNumDropped();
        runBlock (nullptr, crowdedBlock, midi);
        const auto dropped = MidiBlock::getNumDropped() - droppedBefore;

        int controllers = 0;
        for (const auto event : midiOut)
            controllers += event.numBytes == 3 && (event.data[0] & 0xf0) == 0xb0 ? 1 : 0;
        EXPECT_EQ ((juce::uint64) controllers + dropped, (juce::uint64) (c.events * c.copies));
        EXPECT_EQ (dropped > 0, c.dropping);

        engine->update();
        const auto told = messages.lines.joinIntoString ("\n");
        EXPECT_EQ (told.contains (juce::String ((juce::int64) dropped) + " " + blockFull), c.dropping) << told;
    }
}

TEST_F (PlayerMidiMachineTest, ABrokenScriptIsReportedAndLeavesTheSlotEmpty)
{
    prepare();
    const auto broken = writeScript ("Broken.lua", "function OnNote (c, p, v\n");
    const auto error = loadMachine (MIDI_MACHINE_2, broken);
    EXPECT_TRUE (error.isNotEmpty());
    EXPECT_FALSE (player->getMidiMachineManager (1).hasProcessor());

    // With the slot empty, MIDI passes as it came.
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 50, (juce::uint8) 100), 0);
    runBlock (nullptr, blockSize, midi);
    EXPECT_EQ (noteOnsOf (midiOut), (std::vector<int>{50}));
}

TEST_F (PlayerMidiMachineTest, AWholeBlockWithAMachineUsingEveryCallbackAllocatesOnlyLuasOwn)
{
    // Lua allocates through malloc: where the counter sees only operator new (under the sanitizers),
    // a zero would prove nothing.
    if (! korvane::test::allocationCounterSeesMalloc())
        GTEST_SKIP() << "the allocation counter cannot see malloc in this build";

    prepare();
    player->setPolyphony (6);
    player->setRecognitionMode (CadenzorPlayer::recognitionOn);
    load (INSTRUMENT, "Built-in", "mda JX10");
    load (CABINET, "Built-in", "1_842");
    load (REVERB, "Built-in", "100_128390575181");
    // Every callback the audio thread delivers, each sending MIDI, with OnFrame reading every note.
    ASSERT_EQ (
        loadMachine (MIDI_MACHINE_1,
                     writeScript ("Everything.lua", "function OnStart (info) info.description = 'every callback' end\n"
                                                    "function OnNote (c, p, v) Note (c, p, v) end\n"
                                                    "function OnBend (c, s) Bend (c, s) end\n"
                                                    "function OnControl (c, n, v) Control (c, n, v) end\n"
                                                    "function OnFrame (notes)\n"
                                                    "  for i, n in ipairs (notes) do\n"
                                                    "    Control (n.channel, 1, n.frames % 128)\n"
                                                    "    Bend (n.channel, n.bend + n.loudness * 0 + n.brightness * 0)\n"
                                                    "  end\n"
                                                    "end\n"
                                                    "function OnFileLoaded (name, lines) end\n"
                                                    "function OnGenerateSound (time) end\n"
                                                    "function OnEnd () end\n")),
        juce::String());

    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 90), 0);
    midi.addEvent (juce::MidiMessage::pitchWheel (1, 9000), 10);
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 7, 100), 20);
    midi.addEvent (juce::MidiMessage::noteOff (1, 60), 100);
    juce::MidiBuffer held;
    held.addEvent (juce::MidiMessage::noteOn (1, 64, (juce::uint8) 80), 0);
    held.addEvent (juce::MidiMessage::pitchWheel (1, 8000), 10);
    for (int k = 0; k < 20; ++k)
        runBlock (nullptr, blockSize, k % 2 == 0 ? midi : held);

    // What is allocated at all is the machine's script's own: OnFrame's notes table, new every frame, in
    // the script's memory.
    auto* machine = dynamic_cast<LuaMidiProcessor*> (player->getMidiMachineManager (0).getProcessor().get());
    ASSERT_NE (machine, nullptr);
    for (const auto* blockMidi : {&midi, &held})
    {
        const auto luaBefore = machine->getScript().getLuaAllocationCount();
        const auto allocations = allocationsOverBlocks (nullptr, 30, *blockMidi);
        const auto luaAllocations = machine->getScript().getLuaAllocationCount() - luaBefore;
        EXPECT_EQ (allocations, luaAllocations) << (blockMidi == &held ? "with a note sounding through OnFrame" : "");
        EXPECT_LE (luaAllocations, 2u * 30u);
    }
    EXPECT_FALSE (midiOut.isEmpty()) << "the notes came through the machine";
    EXPECT_EQ (player->getMidiMachineManager (0).getProcessor()->getDescription(), "every callback");
}

TEST_F (PlayerMidiMachineTest, ThousandsOfControllersInOneBlockPassInOrderAndAllocateNothing)
{
    // Another program writing to the MIDI input can send this; JUCE's addEvent made it cost n^2.
    if (! korvane::test::allocationCounterSeesMalloc())
        GTEST_SKIP() << "the allocation counter cannot see malloc in this build";

    prepare();
    load (INSTRUMENT, "Built-in", "mda JX10");
    load (CABINET, "Built-in", "1_842");
    load (REVERB, "Built-in", "100_128390575181");
    ASSERT_EQ (
        loadMachine (MIDI_MACHINE_1, writeScript ("Pass.lua", "function OnControl (c, n, v) Control (c, n, v) end")),
        juce::String());
    juce::MidiBuffer midi;
    for (int i = 0; i < 4000; ++i)
        MidiBlock::append (midi, juce::MidiMessage::controllerEvent (1 + i % 16, i % 60, i % 128), 0);
    for (int k = 0; k < 3; ++k)
        runBlock (nullptr, blockSize, midi);

    EXPECT_EQ (allocationsOverBlocks (nullptr, 3, midi), 0u);
    std::vector<std::vector<juce::uint8>> sent, received;
    for (const auto* buffer : {&midi, &midiOut})
        for (const auto event : *buffer)
            (buffer == &midi ? sent : received).emplace_back (event.data, event.data + event.numBytes);
    EXPECT_EQ (received, sent);
}

TEST_F (PlayerMidiMachineTest, ABlockAScriptMadeLateIsToldByTheUpdate)
{
    // A 16-sample block at 48 kHz lasts a third of a millisecond. Joining an 8 MB string to another takes
    // longer, and the clock is looked at only when the join asks for its result's memory, before it copies.
    prepare (48000, 16);
    const auto script = writeScript ("Late.lua", "big = string.rep ('x', 8 * 1024 * 1024)\n"
                                                 "function OnNote () local s = big .. 'y' end\n");
    ASSERT_EQ (loadMachine (MIDI_MACHINE_1, script), juce::String());

    EngineMessages messages (*engine);
    const auto late = [&messages] { return messages.startingWith ("MIDI Machine scripts"); };

    // Without a note the script does not run: however long the block took, no script made it late.
    runBlock (nullptr, 16);
    engine->update();
    EXPECT_TRUE (late().empty());

    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    runBlock (nullptr, 16, midi);
    EXPECT_TRUE (late().empty()); // nothing is told from the audio thread
    engine->update();

    const auto told = late();
    ASSERT_EQ (told.size(), 1u);
    EXPECT_EQ (told[0].first, EngineMessage::warning);
    EXPECT_TRUE (told[0].second.startsWith ("MIDI Machine scripts made 1 audio block late: the latest took "))
        << told[0].second;
    EXPECT_TRUE (told[0].second.contains (" ms of its 0.33 ms, ")) << told[0].second;
    EXPECT_TRUE (told[0].second.endsWith (" ms of it in scripts")) << told[0].second;

    // Told once: a later update with no new late block says nothing.
    engine->update();
    EXPECT_EQ (late().size(), 1u);
}

} // namespace
