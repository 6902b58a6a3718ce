// The cost of one hop of recognition front-end work: pushing a hop of samples into the main and wide
// spectrum processors, analysing both spectra, and scoring the candidates of the main one.
#include "recognition/recognisers/CandidateScoring.h"
#include "recognition/spectrum/GuitarSpectrumProcessor.h"
#include "recognition/spectrum/SpectrumSizes.h"
#include "support/TestSignals.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

namespace
{

void frontEndHop (benchmark::State& state)
{
    const double rate = (double) state.range (0);
    const auto sizes = *SpectrumSizes::forSampleRate (rate, 6);
    GuitarSpectrumProcessor::Ptr main = new GuitarSpectrumProcessor (sizes.mainWindowLength, sizes.mainFftSize,
                                                                     sizes.hopSize, SpectrumSizes::mainWindowKind);
    GuitarSpectrumProcessor::Ptr wide = new GuitarSpectrumProcessor (sizes.wideWindowLength, sizes.wideFftSize,
                                                                     sizes.hopSize, SpectrumSizes::wideWindowKind);
    auto analysis = std::make_unique<FrameAnalysis>();
    std::vector<float> mainFrame (1024), wideFrame (1024);

    const int hop = sizes.hopSize;
    const int numHops = 64;
    const auto signal = korvane::test::TestSignals::chord ({40, 47, 52, 56, 59, 64}, rate, hop * numHops);
    int position = 0;

    const auto started = std::chrono::steady_clock::now();
    for (auto _ : state)
    {
        const float* block = signal.data() + position;
        position = (position + hop) % (hop * numHops);
        wide->addSamples (block, hop, 0.66f);
        main->addSamples (block, hop, 0.66f);
        main->getFrame (mainFrame.data(), 1024);
        wide->getFrame (wideFrame.data(), 1024);
        mainFrame[0] = 0.0f;
        scoreCandidates (*analysis, TuningRecord(), mainFrame.data(), sizes.baseRate, true, false, 8, 1.5f);
        benchmark::DoNotOptimize (analysis->candidates.size());
    }

    const double seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();
    const double secondsPerHop = seconds / (double) state.iterations();
    const double budgetSeconds = hop / rate; // 5.8 ms at 44.1 kHz
    state.counters["us_per_hop"] = secondsPerHop * 1.0e6;
    state.counters["budget_ms"] = budgetSeconds * 1000.0;
    state.counters["budget_fraction"] = secondsPerHop / budgetSeconds;
}

} // namespace

BENCHMARK (frontEndHop)->Arg (44100)->Arg (96000)->Unit (benchmark::kMicrosecond)->UseRealTime();
BENCHMARK_MAIN();
