// Cost of one 256-sample stereo block of the DX10 engine at 44.1 kHz, as a fraction of the time the
// block lasts in real time ("rt_fraction"; 1.0 would use the whole audio callback).

#include "engine/plugins/instruments/DX10.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

namespace
{
constexpr int blockSize = 256;
constexpr double sampleRate = 44100.0;

void renderBlock (benchmark::State& state)
{
    const int voices = (int) state.range (0);

    DX10 engine;
    engine.setSampleRate ((float) sampleRate);
    engine.setProgram (4); // "Chiff Organ": no decay, so the voices keep sounding for the whole run

    std::vector<float> left (blockSize), right (blockSize);
    float* channels[] = {left.data(), right.data()};

    juce::MidiBuffer notes, none;
    for (int v = 0; v < voices; ++v)
        notes.addEvent (juce::MidiMessage::noteOn (1, 48 + 5 * v, (juce::uint8) 100), 0);
    engine.process (0, channels, blockSize, notes);
    for (int i = 0; i < 16; ++i)
        engine.process (0, channels, blockSize, none);

    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
    {
        engine.process (0, channels, blockSize, none);
        benchmark::DoNotOptimize (left.data());
        benchmark::ClobberMemory();
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;

    if (engine.getActiveVoiceCount() != voices)
        state.SkipWithError ("voices stopped sounding during the run");

    // Seconds used per block divided by the seconds the block lasts.
    const double blockSeconds = blockSize / sampleRate;
    state.counters["rt_fraction"] = elapsed.count() / ((double) state.iterations() * blockSeconds);
    state.counters["voices"] = voices;
}
} // namespace

BENCHMARK (renderBlock)->Arg (1)->Arg (6)->Arg (8);

BENCHMARK_MAIN();
