// The cost of convolving one 256-sample stereo block with a 2-second stereo impulse at 44.1 kHz:
// the program's two-stage convolver beside JUCE's zero-latency convolution on the same impulse and
// block, with the ratio ours / JUCE's printed at the end of the run.

#include "engine/plugins/effects/convolution/Convolver.h"

#include "support/TestSignals.h"

#include <benchmark/benchmark.h>
#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <thread>
#include <utility>

namespace
{

constexpr double sampleRate = 44100.0;
constexpr int blockSize = 256;
constexpr int impulseLength = 2 * 44100;
constexpr int tailBlockSize = 8192;

using korvane::test::TestSignals;

std::vector<float> impulseChannel (unsigned seed)
{
    auto v = TestSignals::noise (sampleRate, impulseLength, 0.5f, seed);

    for (int i = 0; i < impulseLength; ++i)
        v[(size_t) i] *= std::exp (-6.0f * (float) i / (float) impulseLength);

    return v;
}

const std::vector<float>& impulse (int channel)
{
    static const std::vector<float> channels[2] = {impulseChannel (1), impulseChannel (2)};
    return channels[channel];
}

const std::vector<float>& input (int channel)
{
    static const std::vector<float> channels[2] = {TestSignals::noise (sampleRate, blockSize, 0.5f, 3),
                                                   TestSignals::noise (sampleRate, blockSize, 0.5f, 4)};
    return channels[channel];
}

/** Both channels through one convolver each, one block per iteration. */
template <typename ConvolverType>
void convolveStereoBlocks (benchmark::State& state)
{
    ConvolverType convolvers[2];
    std::vector<float> output[2] = {std::vector<float> (blockSize), std::vector<float> (blockSize)};

    for (int c = 0; c < 2; ++c)
        convolvers[c].init (blockSize, tailBlockSize, impulse (c).data(), impulse (c).size());

    for (auto _ : state)
    {
        for (int c = 0; c < 2; ++c)
            convolvers[c].process (input (c).data(), output[c].data(), blockSize);

        benchmark::DoNotOptimize (output[0].data());
        benchmark::DoNotOptimize (output[1].data());
    }

    state.SetItemsProcessed (state.iterations() * blockSize);
}

/** The convolver effect's stage: the long-block tail on each convolver's background thread, so the
    figure is what the audio thread pays. */
void BM_Convolver (benchmark::State& state)
{
    convolveStereoBlocks<Convolver> (state);
}

/** Every stage on the calling thread: the whole work of the two-stage convolution. */
void BM_TwoStageAllOnOneThread (benchmark::State& state)
{
    convolveStereoBlocks<Convolve::TwoStageFFTConvolver> (state);
}

void BM_JuceConvolutionZeroLatency (benchmark::State& state)
{
    juce::dsp::Convolution convolution; // zero latency
    convolution.prepare ({sampleRate, (juce::uint32) blockSize, 2});

    juce::AudioBuffer<float> ir (2, impulseLength);

    for (int c = 0; c < 2; ++c)
        ir.copyFrom (c, 0, impulse (c).data(), impulseLength);

    convolution.loadImpulseResponse (std::move (ir), sampleRate, juce::dsp::Convolution::Stereo::yes,
                                     juce::dsp::Convolution::Trim::no, juce::dsp::Convolution::Normalise::no);

    juce::AudioBuffer<float> block (2, blockSize);

    // The impulse is installed by a background thread and taken over by a later process call.
    for (int tries = 0; convolution.getCurrentIRSize() != impulseLength && tries < 10000; ++tries)
    {
        block.clear();
        juce::dsp::AudioBlock<float> audio (block);
        convolution.process (juce::dsp::ProcessContextReplacing<float> (audio));
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }

    if (convolution.getCurrentIRSize() != impulseLength)
    {
        state.SkipWithError ("JUCE's convolution did not take the impulse over");
        return;
    }

    for (auto _ : state)
    {
        // Fresh input each time, as the block is convolved in place (the copy is tiny beside the work).
        for (int c = 0; c < 2; ++c)
            block.copyFrom (c, 0, input (c).data(), blockSize);

        juce::dsp::AudioBlock<float> audio (block);
        convolution.process (juce::dsp::ProcessContextReplacing<float> (audio));
        benchmark::DoNotOptimize (block.getReadPointer (0));
    }

    state.SetItemsProcessed (state.iterations() * blockSize);
}

BENCHMARK (BM_Convolver)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_TwoStageAllOnOneThread)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_JuceConvolutionZeroLatency)->Unit (benchmark::kMicrosecond);

/** The console report, plus the ratios of our figures to JUCE's once every run is in. */
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns (const std::vector<Run>& runs) override
    {
        for (auto& run : runs)
            if (run.run_type == Run::RT_Iteration && ! run.error_occurred)
                times[run.benchmark_name()] = {run.GetAdjustedRealTime(), run.GetAdjustedCPUTime()};

        ConsoleReporter::ReportRuns (runs);
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        const auto juce = times.find ("BM_JuceConvolutionZeroLatency");

        if (juce == times.end() || juce->second.first <= 0.0 || juce->second.second <= 0.0)
            return;

        // Real time is what the audio thread waits; CPU time leaves out the tail's background thread.
        for (const char* ours : {"BM_Convolver", "BM_TwoStageAllOnOneThread"})
            if (auto it = times.find (ours); it != times.end())
                std::printf ("ratio %s / BM_JuceConvolutionZeroLatency: real time %.3f, cpu time %.3f\n", ours,
                             it->second.first / juce->second.first, it->second.second / juce->second.second);
    }

private:
    std::map<std::string, std::pair<double, double>> times; // real, cpu
};

} // namespace

int main (int argc, char** argv)
{
    benchmark::Initialize (&argc, argv);

    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);
    benchmark::Shutdown();
    return 0;
}
