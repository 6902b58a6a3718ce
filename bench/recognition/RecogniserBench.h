#pragma once

// What the recogniser benchmarks share: the cost of one analysed frame per iteration, and the audio time from
// a pluck's onset to the note-on it gives.

#include "recognition/recognisers/RecognitionProcessor.h"
#include "recognition/records/AnalysisFrame.h"
#include "support/TestSignals.h"

#include "bench/support/BudgetShare.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <utility>
#include <vector>

namespace recogniser_bench
{

/** Feeds one hop of the signal per iteration (cycling through it) and reports microseconds per hop and the
    "budget_share" (a hop's cost over its audio time; below 1 keeps up). */
inline void measureHops (benchmark::State& state, RecognitionProcessor& recogniser, const std::vector<float>& signal,
                         int hopSize, int rate)
{
    AnalysisFrame frame;
    size_t position = 0;
    int frames = 0;
    const auto began = std::chrono::steady_clock::now();
    for (auto _ : state)
    {
        if (position + (size_t) hopSize > signal.size())
            position = 0;
        frames += recogniser.process (signal.data() + position, hopSize, 0, 0, frame) ? 1 : 0;
        position += (size_t) hopSize;
    }

    const double seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - began).count();
    const double secondsPerHop = seconds / (double) state.iterations();
    state.counters["us_per_hop"] = secondsPerHop * 1e6;
    korvane::bench::reportBudgetShare (state, seconds, (double) state.iterations() * hopSize / rate);
    if (frames != (int) state.iterations())
        state.SkipWithError ("a hop-sized block did not give a frame");
}

/** A melody of single plucks across the neck, a quarter of a second each: what the monophonic recogniser
    is for. */
inline std::vector<float> melody (int rate)
{
    using korvane::test::TestSignals;
    std::vector<float> signal;
    for (int note : {40, 47, 52, 57, 64, 69, 76, 59})
        TestSignals::append (signal, TestSignals::pluck (TestSignals::midiToHz (note), rate, rate / 4));
    return signal;
}

/** Milliseconds from the onset to the end of the block whose frame gave the first note-on, with that note's
    pitch; {-1, -1} when no note started. */
inline std::pair<double, int> firstNoteOn (RecognitionProcessor& recogniser, const std::vector<float>& signal,
                                           int onsetSample, int rate, int block)
{
    AnalysisFrame frame;
    for (size_t start = 0; start + (size_t) block <= signal.size(); start += (size_t) block)
    {
        if (! recogniser.process (signal.data() + start, block, 0, 0, frame))
            continue;
        for (const auto& n : frame.notes.notes)
            if (n.frames == 1)
                return {(double) ((int) start + block - onsetSample) * 1000.0 / rate, n.pitch};
    }
    return {-1.0, -1};
}

/** The notes of the latency tables, across the neck. */
inline const std::vector<int> latencyNotes = {40, 45, 50, 55, 59, 64, 69, 76, 81, 88};

/** onsetSample samples of silence, then half a second of a pluck of the MIDI note. */
inline std::vector<float> pluckAfterSilence (int note, int rate, int onsetSample)
{
    using korvane::test::TestSignals;
    auto signal = TestSignals::silence (onsetSample);
    TestSignals::append (signal, TestSignals::pluck (TestSignals::midiToHz (note), rate, rate / 2));
    return signal;
}

/** The benchmark programs' main: runs the benchmarks, then prints the latency table. */
inline int runBenchmarksThenLatencies (int argc, char** argv, void (*printLatencies)())
{
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    printLatencies();
    benchmark::Shutdown();
    return 0;
}

} // namespace recogniser_bench
