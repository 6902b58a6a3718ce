// The cost of one 256-sample block at 44.1 kHz carrying many MIDI controllers, as another program writing
// to the MIDI input can send them, through the whole player (the MIDI Machine doubling notes, the "mda JX10"
// instrument, effect, cabinet and reverb). The block's cost must grow linearly with its events; the
// "budget_share" counter is the time per block over its 5.8 ms; "events_out" and "dropped" (per block, and
// counted wherever the chain drops MIDI for want of room) must add up to the events in.

#include "engine/queues/MidiBlock.h"

#include "bench/engine/EngineBenchSupport.h"

#include <chrono>

namespace
{
constexpr int blockSize = 256;
constexpr int sampleRate = 44100;

void playerBlockOfControllers (benchmark::State& state)
{
    const auto engine = korvane::bench::makeFullPlayerEngine (state, "korvane-bench-midi-block", sampleRate, blockSize);
    if (engine == nullptr)
        return;

    juce::MidiBuffer controllers, deviceMidi, midiOut;
    for (auto* buffer : {&controllers, &deviceMidi, &midiOut})
        MidiBlock::prepare (*buffer);
    for (int i = 0; i < (int) state.range (0); ++i)
        MidiBlock::append (controllers, juce::MidiMessage::controllerEvent (1 + i % 16, i % 60, i % 128),
                           i * blockSize / (int) state.range (0));
    juce::AudioSampleBuffer in (1, blockSize), out (2, blockSize);
    in.clear();

    const auto playBlock = [&]
    {
        MidiBlock::copy (controllers, deviceMidi);
        midiOut.clear();
        out.clear();
        engine->processAudioDevice (in, out, deviceMidi, &midiOut);
    };
    for (int i = 0; i < 20; ++i)
        playBlock();

    const auto droppedBefore = MidiBlock::getNumDropped();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
    {
        playBlock();
        benchmark::DoNotOptimize (midiOut.data.begin());
        benchmark::ClobberMemory();
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;

    korvane::bench::reportBudgetShare (state, elapsed.count(), (double) state.iterations() * blockSize / sampleRate);
    state.counters["events_out"] = (double) midiOut.getNumEvents();
    state.counters["dropped"] = (double) (MidiBlock::getNumDropped() - droppedBefore) / (double) state.iterations();
}
} // namespace

BENCHMARK (playerBlockOfControllers)
    ->ArgName ("events")
    ->Arg (1000)
    ->Arg (2000)
    ->Arg (4000)
    ->Arg (29000)
    ->Unit (benchmark::kMicrosecond);

int main (int argc, char** argv)
{
    return korvane::bench::runBenchmarksWithJuce (argc, argv);
}
