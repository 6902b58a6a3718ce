// The cost of one 256-sample stereo block of the JX10 engine at 44.1 kHz with 1, 6 and 8 voices
// sounding. The "budget_share" counter is the time taken per block over the block's duration
// (5.8 ms): 0.01 (shown as 10m) means the engine takes 1 % of the real-time budget.

#include "engine/plugins/instruments/mdaJX10.h"

#include "bench/support/BudgetShare.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

namespace
{
constexpr int blockSize = 256;
constexpr double sampleRate = 44100.0;

void renderBlock (benchmark::State& state)
{
    const int numVoices = (int) state.range (0);

    // Program 0 "Solid Backing" sustains at full level, so every voice keeps sounding.
    mdaJX10 synth;
    synth.setSampleRate ((float) sampleRate);
    std::vector<float> left (blockSize), right (blockSize);
    float* channels[] = {left.data(), right.data()};

    juce::MidiBuffer notes;
    for (int i = 0; i < numVoices; ++i)
        notes.addEvent (juce::MidiMessage::noteOn (1, 48 + 5 * i, (juce::uint8) 100), 0);
    synth.process (0, channels, blockSize, notes);

    const juce::MidiBuffer none;
    for (int i = 0; i < 32; ++i) // past the attacks
        synth.process (0, channels, blockSize, none);

    if (synth.getActiveVoiceCount() != numVoices)
    {
        state.SkipWithError ("the voices stopped sounding");
        return;
    }

    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
    {
        synth.process (0, channels, blockSize, none);
        benchmark::DoNotOptimize (left.data());
        benchmark::ClobberMemory();
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;

    korvane::bench::reportBudgetShare (state, elapsed.count(), (double) state.iterations() * blockSize / sampleRate);
}
} // namespace

BENCHMARK (renderBlock)->ArgName ("voices")->Arg (1)->Arg (6)->Arg (8);

BENCHMARK_MAIN();
