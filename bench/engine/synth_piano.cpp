// Render cost of the two sample engines per 256-sample block at 44.1 kHz, with 1 and 8 voices sounding.
// The counter "budget_share" is the measured time per block as a fraction of the block's real-time duration
// (5.8 ms): 0.0017 is 0.17 % of the budget. The one-time
// generation of each sample table is measured too.

#include "engine/plugins/instruments/sample/EPianoSampleTable.h"
#include "engine/plugins/instruments/sample/PianoSampleTable.h"
#include "engine/plugins/instruments/sample/mdaEPiano.h"
#include "engine/plugins/instruments/sample/mdaPiano.h"

#include "bench/support/BudgetShare.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
constexpr int blockSize = 256;
constexpr double sampleRate = 44100.0;

// Re-striking every 512 blocks (about 3 s) keeps the voices sounding with the longest decay.
constexpr int blocksPerStrike = 512;

template <typename Engine>
void renderBlocks (benchmark::State& state)
{
    const int voices = (int) state.range (0);
    Engine engine;
    engine.setSampleRate ((float) sampleRate);
    engine.setParameter (0, 1.0f); // longest decay
    engine.setParameter (8, 1.0f); // 32 voices

    std::vector<float> left (blockSize), right (blockSize);
    float* channels[] = {left.data(), right.data()};
    juce::MidiBuffer strike, silence, none;
    for (int v = 0; v < voices; ++v)
        strike.addEvent (juce::MidiMessage::noteOn (1, 48 + 5 * v, (juce::uint8) 100), 0);
    silence.addEvent (juce::MidiMessage::controllerEvent (1, 123, 0), 0);

    int blocks = blocksPerStrike;
    korvane::bench::Stopwatch rendering;
    for (auto _ : state)
    {
        if (blocks++ == blocksPerStrike)
        {
            rendering.stop();
            state.PauseTiming();
            engine.process (0, channels, blockSize, silence);
            while (engine.getNumActiveVoices() > 0)
                engine.process (0, channels, blockSize, none);
            engine.process (0, channels, 0, strike);
            blocks = 1;
            state.ResumeTiming();
            rendering.start();
        }
        engine.process (0, channels, blockSize, none);
        benchmark::DoNotOptimize (left.data());
        benchmark::DoNotOptimize (right.data());
    }

    rendering.stop();
    korvane::bench::reportBudgetShare (state, rendering.seconds(),
                                       (double) state.iterations() * blockSize / sampleRate);
    state.counters["voices"] = engine.getNumActiveVoices();
}

void BM_PianoBlock (benchmark::State& state)
{
    renderBlocks<mdaPiano> (state);
}

void BM_EPianoBlock (benchmark::State& state)
{
    renderBlocks<mdaEPiano> (state);
}

void BM_GeneratePianoTable (benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize (PianoSampleTable::generate().data());
}

void BM_GenerateEPianoTable (benchmark::State& state)
{
    for (auto _ : state)
    {
        auto table = EPianoSampleTable::generate();
        EPianoSampleTable::blendLoopEnds (table.data());
        benchmark::DoNotOptimize (table.data());
    }
}
} // namespace

BENCHMARK (BM_PianoBlock)->Arg (1)->Arg (8);
BENCHMARK (BM_EPianoBlock)->Arg (1)->Arg (8);
BENCHMARK (BM_GeneratePianoTable)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_GenerateEPianoTable)->Unit (benchmark::kMillisecond);

BENCHMARK_MAIN();
