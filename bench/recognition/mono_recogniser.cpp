// The monophonic recogniser's cost and latency, beside the polyphonic recogniser's on the same input.
// Cost: one analysed frame per iteration (a block of one hop of a melody of single plucks, cycling through
// it) at 44.1 and 96 kHz, reported as microseconds per hop and as a "budget_share" (a hop's cost over its
// audio time; below 1 keeps up). Latency: after the run, for single plucks across the neck at 44.1 kHz in
// 256-sample blocks, the audio time from the pluck's onset to the end of the block whose frame gave its
// note-on, for both recognisers.

#include "RecogniserBench.h"
#include "recognition/recognisers/GuitarMonoRecognitionProcessor.h"
#include "recognition/recognisers/GuitarRecognitionProcessor7.h"
#include "recognition/spectrum/SpectrumSizes.h"
#include "support/TestSignals.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

namespace
{
using korvane::test::TestSignals;

RecognitionProcessor::Ptr makeMono (int rate)
{
    return new GuitarMonoRecognitionProcessor (10, rate);
}

RecognitionProcessor::Ptr makePoly (int rate)
{
    return new GuitarRecognitionProcessor7 (Tuning(), rate);
}

template <RecognitionProcessor::Ptr (*make) (int)>
void hop (benchmark::State& state)
{
    const int rate = (int) state.range (0);
    recogniser_bench::measureHops (state, *make (rate), recogniser_bench::melody (rate),
                                   SpectrumSizes::forMonophonicRate (rate)->hopSize, rate);
}
BENCHMARK_TEMPLATE (hop, makeMono)
    ->Name ("monoRecogniserHop")
    ->Arg (44100)
    ->Arg (96000)
    ->Unit (benchmark::kMicrosecond);
BENCHMARK_TEMPLATE (hop, makePoly)
    ->Name ("polyRecogniserHop")
    ->Arg (44100)
    ->Arg (96000)
    ->Unit (benchmark::kMicrosecond);

void printLatencies()
{
    constexpr int rate = 44100;
    constexpr int block = 256;
    constexpr int onsetSample = rate / 10;
    std::printf ("\nLatency from pluck onset to note-on (44.1 kHz, %d-sample blocks), ms:\n", block);
    std::printf ("%6s %10s %12s %12s\n", "note", "Hz", "mono", "poly");
    for (int note : recogniser_bench::latencyNotes)
    {
        const auto signal = recogniser_bench::pluckAfterSilence (note, rate, onsetSample);
        std::printf ("%6d %10.1f", note, TestSignals::midiToHz (note));
        for (auto make : {makeMono, makePoly})
        {
            const auto [ms, pitch] = recogniser_bench::firstNoteOn (*make (rate), signal, onsetSample, rate, block);
            if (ms < 0.0)
                std::printf (" %12s", "none");
            else if (pitch != note)
                std::printf (" %7.1f (%d)", ms, pitch);
            else
                std::printf (" %12.1f", ms);
        }
        std::printf ("\n");
    }
}
} // namespace

int main (int argc, char** argv)
{
    return recogniser_bench::runBenchmarksThenLatencies (argc, argv, printLatencies);
}
