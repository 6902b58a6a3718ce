// The polyphonic recogniser's cost and latency. Cost: one analysed frame per iteration (a block of one hop
// of a six-note chord, cycling through two seconds of it) at 44.1, 48 and 96 kHz, reported as microseconds
// per hop and as a "budget_share" (a hop's cost over its audio time; below 1 keeps up). Latency: after
// the run, for single plucks across the neck at 44.1 kHz in 256-sample blocks, the audio time from the
// pluck's onset to the end of the block whose frame gave its note-on.

#include "RecogniserBench.h"
#include "recognition/recognisers/GuitarRecognitionProcessor7.h"
#include "recognition/spectrum/SpectrumSizes.h"
#include "support/TestSignals.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

namespace
{
using korvane::test::TestSignals;

void recogniserHop (benchmark::State& state)
{
    const int rate = (int) state.range (0);
    const int hop = SpectrumSizes::forSampleRate (rate, 6)->hopSize;
    const auto chord = TestSignals::chord ({40, 47, 52, 56, 59, 64}, rate, 2 * rate);
    GuitarRecognitionProcessor7::Ptr recogniser = new GuitarRecognitionProcessor7 (Tuning(), rate);
    recogniser_bench::measureHops (state, *recogniser, chord, hop, rate);
}
BENCHMARK (recogniserHop)->Arg (44100)->Arg (48000)->Arg (96000)->Unit (benchmark::kMicrosecond);

void printLatencies()
{
    constexpr int rate = 44100;
    constexpr int block = 256;
    constexpr int onsetSample = rate / 10;
    std::printf ("\nLatency from pluck onset to note-on (44.1 kHz, %d-sample blocks):\n", block);
    std::printf ("%6s %10s %12s  %s\n", "note", "Hz", "latency ms", "first note-on");
    for (int note : recogniser_bench::latencyNotes)
    {
        const auto signal = recogniser_bench::pluckAfterSilence (note, rate, onsetSample);
        GuitarRecognitionProcessor7::Ptr recogniser = new GuitarRecognitionProcessor7 (Tuning(), rate);
        const auto [latencyMs, firstPitch] =
            recogniser_bench::firstNoteOn (*recogniser, signal, onsetSample, rate, block);
        if (latencyMs < 0.0)
            std::printf ("%6d %10.1f %12s  none\n", note, TestSignals::midiToHz (note), "-");
        else
            std::printf ("%6d %10.1f %12.1f  %d%s\n", note, TestSignals::midiToHz (note), latencyMs, firstPitch,
                         firstPitch == note ? "" : " (wrong note)");
    }
}
} // namespace

int main (int argc, char** argv)
{
    return recogniser_bench::runBenchmarksThenLatencies (argc, argv, printLatencies);
}
