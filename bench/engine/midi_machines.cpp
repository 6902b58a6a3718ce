// The cost of a player's three MIDI Machine slots on the audio thread: blocks of 256 samples at
// 44.1 kHz in which a six-note chord starts, sounds and ends, through a machine without callbacks,
// an auto-vibrato machine that bends every sounding note in OnFrame, and a channel-select machine
// that handles every note, bend and controller in the script.
#include "engine/plugins/scripting/LuaMidiProcessor.h"

#include <benchmark/benchmark.h>

#include <array>

namespace
{
const char* const vibrato =
    "cents = 20 freq = 4\n"
    "function OnFrame (notes)\n"
    "  for i, note in ipairs (notes) do\n"
    "    Bend (note.channel, math.sin (note.duration / 1000 * freq * 2 * math.pi) * cents / 100)\n"
    "  end\n"
    "end";

const char* const channelSelect = "new_channel = 2\n"
                                  "function OnNote (c, p, v) Note (new_channel, p, v) end\n"
                                  "function OnBend (c, s) Bend (new_channel, s) end\n"
                                  "function OnControl (c, n, v) Control (new_channel, n, v) end";

/** Machines loaded from script texts written into a temporary MIDI Machine folder, run in series. */
struct MachinesUnderTest
{
    explicit MachinesUnderTest (std::initializer_list<const char*> texts)
    {
        folder.createDirectory();
        int n = 0;
        for (const auto* text : texts)
        {
            const auto file = folder.getChildFile ("Bench" + juce::String (n++) + ".lua");
            file.replaceWithText (text, false, false, "\n");
            juce::String error;
            machines.push_back (LuaMidiProcessor::create (file, folder, error));
        }
        for (auto& buffer : buffers)
            buffer.ensureSize (LuaMidiProcessor::outputBufferBytes);
    }

    ~MachinesUnderTest()
    {
        machines.clear();
        folder.deleteRecursively();
    }

    void run (const juce::MidiBuffer& in, float blockMs)
    {
        const juce::MidiBuffer* source = &in;
        for (std::size_t i = 0; i < machines.size(); ++i)
        {
            auto& out = buffers[i % buffers.size()];
            out.clear();
            machines[i]->processMidi (*source, out, blockMs);
            source = &out;
        }
    }

    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile ("korvane-bench-" + juce::Uuid().toString());
    std::vector<LuaMidiProcessor::Ptr> machines;
    std::array<juce::MidiBuffer, 2> buffers;
};

void chordThroughThreeMachines (benchmark::State& state)
{
    MachinesUnderTest machines ({"", vibrato, channelSelect});
    const std::array<int, 6> chord{40, 47, 52, 56, 59, 64};
    juce::MidiBuffer start, end, none;
    for (const int pitch : chord)
    {
        start.addEvent (juce::MidiMessage::noteOn (1, pitch, (juce::uint8) 100), 0);
        end.addEvent (juce::MidiMessage::noteOff (1, pitch), 0);
    }

    const float blockMs = 256.0f * 1000.0f / 44100.0f;
    int blockIndex = 0;
    for (auto _ : state)
    {
        // Each chord sounds for 100 blocks, about 0.6 s.
        const int phase = blockIndex++ % 100;
        machines.run (phase == 0 ? start : (phase == 99 ? end : none), blockMs);
    }
}
BENCHMARK (chordThroughThreeMachines);
} // namespace

BENCHMARK_MAIN();
