// The cost of a player's three MIDI Machine slots on the audio thread: blocks of 256 samples at
// 44.1 kHz in which a six-note chord starts, sounds and ends, through a machine without callbacks,
// an auto-vibrato machine that bends every sounding note in OnFrame, and a channel-select machine
// that handles every note, bend and controller in the script. And every machine the program ships, at
// 64 samples with a busy player's MIDI: the part of its share of a block each block took on the thread.
#include "bench/support/ThreadCpu.h"
#include "engine/plugins/scripting/LuaMidiProcessor.h"
#include "support/engine/BusyMidiStream.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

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

/** One shipped machine at 64 samples (1.45 ms, a share of 0.483 ms) with a six-note chord every 50 ms, a
    bend on every string and the mod wheel in every block, sustain with each chord. Each iteration is a
    block; the counters are parts of the share: what the block's script calls ran on the thread, which is
    what draws on the share ("script..."), and the thread's running time of the whole block of the machine
    (the script calls with the rest of processMidi, "block..."), each as the median, the worst in a
    thousand and the worst of all. Only a script figure below 1 leaves the machine a margin; "stopped"
    says whether it was stopped all the same. Paced, a block starts every 1.45 ms and the
    thread sleeps in between, as an audio thread does, so every block finds the caches as cold as a
    desktop leaves them; unpaced, blocks follow one another at once. */
void shippedMachineAt64Samples (benchmark::State& state, juce::File script, bool paced)
{
    juce::String error;
    auto machine = LuaMidiProcessor::create (script, script.getParentDirectory(), error);
    if (machine == nullptr || error.isNotEmpty())
    {
        state.SkipWithError (("the machine did not load: " + error).toRawUTF8());
        return;
    }

    korvane::test::BusyMidiStream stream (64);
    const double shareSeconds = LuaAPI::shareOfBlock (stream.getBlockMs()) * 1.0e-3;
    juce::MidiBuffer out;
    out.ensureSize (LuaMidiProcessor::outputBufferBytes);
    std::vector<double> parts, scriptParts;
    parts.reserve ((std::size_t) state.max_iterations);
    scriptParts.reserve ((std::size_t) state.max_iterations);
    const auto period = std::chrono::microseconds ((int) std::lround (stream.getBlockMs() * 1000.0f));
    auto nextBlock = std::chrono::steady_clock::now();
    for (auto _ : state)
    {
        if (paced)
        {
            nextBlock += period;
            std::this_thread::sleep_until (nextBlock);
        }
        const auto& in = stream.next();
        out.clear();
        const auto before = korvane::bench::threadCpuSeconds();
        machine->processMidi (in, out, stream.getBlockMs());
        parts.push_back ((korvane::bench::threadCpuSeconds() - before) / shareSeconds);
        scriptParts.push_back (machine->getScript().getBlockShareUsed());
    }

    for (auto* figures : {&parts, &scriptParts})
    {
        std::sort (figures->begin(), figures->end());
        const auto at = [figures] (double quantile) {
            return (*figures)[std::min (figures->size() - 1,
                                        (std::size_t) std::floor (quantile * (double) figures->size()))];
        };
        const std::string prefix = figures == &parts ? "block" : "script";
        state.counters[prefix + "MedianOfShare"] = at (0.5);
        state.counters[prefix + "P999OfShare"] = at (0.999);
        state.counters[prefix + "MaxOfShare"] = figures->back();
    }
    state.counters["stopped"] = machine->getScript().isStopped() ? 1.0 : 0.0;
    for (juce::String line; machine->popPrintLine (line);)
        if (line.startsWith ("Script stopped"))
            state.SetLabel (line.toStdString());
}

/** A benchmark for each machine in the program's MIDI Machine folder (the Helpers are included files). */
const bool shippedMachinesRegistered = []
{
    for (const bool paced : {false, true})
        for (const auto& script :
             juce::File (KORVANE_MIDI_MACHINE_DIR)
                 .findChildFiles (juce::File::findFiles, false, "*.lua", juce::File::FollowSymlinks::no))
            benchmark::RegisterBenchmark (
                (juce::String (paced ? "pacedShippedMachineAt64Samples/" : "shippedMachineAt64Samples/") +
                 script.getFileNameWithoutExtension().replace (" ", "_"))
                    .toRawUTF8(),
                shippedMachineAt64Samples, script, paced)
                // Paced, 3,000 blocks take 4.4 s.
                ->Iterations (paced ? 3000 : 20000)
                ->Unit (benchmark::kMicrosecond);
    return true;
}();
} // namespace

BENCHMARK_MAIN();
