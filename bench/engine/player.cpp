// The cost of one 256-sample block of the whole player: recognition of a sounding chord, notes to MIDI,
// one MIDI Machine (a script that doubles every note an octave up), the "mda JX10" instrument, the
// Direct effect feeding a built-in cabinet, and the built-in room reverb over the sum, at 44.1 and 96 kHz. The
// "budget_share" counter is the time taken per block over the block's duration (5.8 ms at 44.1 kHz, 2.7 ms at 96
// kHz): 0.1 means 10 % of the real-time budget.

#include "support/TestSignals.h"

#include "bench/engine/EngineBenchSupport.h"

#include <chrono>
#include <vector>

namespace
{
constexpr int blockSize = 256;

void playerBlock (benchmark::State& state)
{
    const int sampleRate = (int) state.range (0);
    const auto enginePointer =
        korvane::bench::makeFullPlayerEngine (state, "korvane-bench-player", sampleRate, blockSize);
    if (enginePointer == nullptr)
        return;
    auto& engine = *enginePointer;

    // Four seconds of a plucked chord, played in a loop: notes keep starting, sounding and ending.
    korvane::bench::LoopedInput input (korvane::test::TestSignals::chord ({40, 47, 52, 56}, sampleRate, sampleRate * 4),
                                       blockSize);
    for (int i = 0; i < 100; ++i)
        input.playBlock (engine);

    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
    {
        input.playBlock (engine);
        // The message thread's work: frames to observers, released objects.
        if (input.getBlocksPlayed() % 6 == 0)
            engine.update();
        benchmark::DoNotOptimize (input.getOutput().getReadPointer (0));
        benchmark::ClobberMemory();
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;

    korvane::bench::reportBudgetShare (state, elapsed.count(), (double) state.iterations() * blockSize / sampleRate);
}
} // namespace

BENCHMARK (playerBlock)->ArgName ("rate")->Arg (44100)->Arg (96000)->Unit (benchmark::kMicrosecond);

int main (int argc, char** argv)
{
    return korvane::bench::runBenchmarksWithJuce (argc, argv);
}
