// The recognition front end. First the cost of one hop of its work: pushing a hop of samples into the main
// and wide spectrum processors, analysing both spectra, and scoring the candidates of the main one, with
// "budget_share" the hop's cost over its duration. Then its transform as the analysis calls it, at every
// size the analysis uses (8192 to 65536), raced round by round on the same data against FFTW (r2c/c2r
// measured and patient) and KISS FFT: forward is the transform plus the magnitudes of the
// bins the analysis reads, each anchor scaled as ours (8192 / n) and checked against ours before timing;
// inverse is the half-complex inverse scaled by 1 / n, each call first restoring its input from a kept
// spectrum (FFTW's c2r destroys it), ours included, so all pay the same copy.
// Rows: "fft frontend <forward|inverse> <n> ours/<anchor> <median> (<quartiles>)".
#include "recognition/fft/FFT.h"
#include "recognition/recognisers/CandidateScoring.h"
#include "recognition/spectrum/GuitarSpectrumProcessor.h"
#include "recognition/spectrum/SpectrumBuffer.h"
#include "recognition/spectrum/SpectrumSizes.h"
#include "support/TestSignals.h"

#include "bench/recognition/FftAnchors.h"
#include "bench/support/BudgetShare.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <vector>

namespace
{
using namespace korvane::bench;

/** The bins of a frame the analysis asks its spectrum processors for. */
constexpr int analysedBins = 1024;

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
    const double hopSeconds = hop / rate; // 5.8 ms at 44.1 kHz
    state.counters["us_per_hop"] = seconds / (double) state.iterations() * 1.0e6;
    state.counters["hop_ms"] = hopSeconds * 1000.0;
    reportBudgetShare (state, seconds, (double) state.iterations() * hopSeconds);
}

BENCHMARK (frontEndHop)->Arg (44100)->Arg (96000)->Unit (benchmark::kMicrosecond)->UseRealTime();

/** The magnitudes computeMagnitudes gives, from an anchor's (re, im) pairs and scaled as ours: bin 0, bins
    1 .. bins - 1 and the Nyquist bin. */
void anchorMagnitudes (const RealFftAnchor& anchor, float* m, int bins, float scale) noexcept
{
    const int n = anchor.n, size = n / 2 + 1;
    const int last = bins > 0 && bins < size - 1 ? bins : size - 1;
    const float* s = anchor.spectrum; // (re, im) pairs
    m[0] = std::fabs (s[0]) * scale;
    for (int k = 1; k < last; ++k)
        m[k] = std::sqrt (s[2 * k] * s[2 * k] + s[2 * k + 1] * s[2 * k + 1]) * scale;
    m[size - 1] = std::fabs (s[n]) * scale;
}

/** The magnitudes the analysis reads: bins 0 .. analysedBins - 1 and the Nyquist bin. */
std::vector<float> analysedMagnitudes (const float* m, int n)
{
    std::vector<float> kept (m, m + std::min (analysedBins, n / 2));
    kept.push_back (m[n / 2]);
    return kept;
}

void raceFrontEnd (int n)
{
    const auto signal = korvane::test::TestSignals::noise (44100.0, n, 0.5f, 42);
    const float forwardScale = (float) (8192.0 / n), inverseScale = 1.0f / (float) n;
    auto anchors = makeAnchors (n);

    auto fft = makePFFFT ((std::uint32_t) n);
    AlignedFloatArray input ((size_t) n), halfComplex ((size_t) n), halfComplexIn ((size_t) n), out ((size_t) n);
    SpectrumBuffer spectrum;
    spectrum.allocate ((std::uint32_t) n);
    std::copy (signal.begin(), signal.end(), input.getData());
    computeSpectrum (*fft, input, spectrum, analysedBins);
    const auto ourMagnitudes = analysedMagnitudes (spectrum.magnitude.getData(), n);

    // The inverse takes an unscaled half-complex spectrum, so that it gives back the signal itself.
    fft->forward (input, halfComplex);
    for (int i = 0; i < n; ++i)
        halfComplex[(size_t) i] /= forwardScale;
    fft->inverse (halfComplex, out);
    const std::vector<float> ourOut (out.getData(), out.getData() + n);

    std::vector<std::vector<float>> kept;
    std::vector<std::vector<float>> magnitudes (anchors.size(), std::vector<float> ((size_t) n / 2 + 1));
    for (size_t i = 0; i < anchors.size(); ++i)
    {
        auto& anchor = *anchors[i];
        kept.push_back (prepareAnchor (anchor, signal));
        anchorMagnitudes (anchor, magnitudes[i].data(), analysedBins, forwardScale);
        requireSame ("front-end forward " + anchor.forwardName, ourMagnitudes,
                     analysedMagnitudes (magnitudes[i].data(), n));
        anchor.inverse();
        for (int j = 0; j < n; ++j)
            anchor.out[j] *= inverseScale;
        requireSame ("front-end inverse " + anchor.inverseName, ourOut,
                     std::vector<float> (anchor.out, anchor.out + n));
    }

    const std::string size = std::to_string (n);
    std::vector<std::pair<std::string, std::function<void()>>> forwards, inverses;
    for (size_t i = 0; i < anchors.size(); ++i)
    {
        auto* anchor = anchors[i].get();
        auto* m = magnitudes[i].data();
        const auto* source = kept[i].data();
        const auto floats = kept[i].size();
        forwards.emplace_back (anchor->forwardName,
                               [anchor, m, forwardScale]
                               {
                                   anchor->forward();
                                   anchorMagnitudes (*anchor, m, analysedBins, forwardScale);
                               });
        inverses.emplace_back (anchor->inverseName,
                               [anchor, source, floats, inverseScale]
                               {
                                   std::memcpy (anchor->spectrum, source, sizeof (float) * floats);
                                   anchor->inverse();
                                   for (int j = 0; j < anchor->n; ++j)
                                       anchor->out[j] *= inverseScale;
                               });
    }

    raceAgainstAnchors (
        "fft frontend forward " + size, [&] { computeSpectrum (*fft, input, spectrum, analysedBins); }, forwards);
    raceAgainstAnchors (
        "fft frontend inverse " + size,
        [&]
        {
            std::memcpy (halfComplexIn.getData(), halfComplex.getData(), sizeof (float) * (size_t) n);
            fft->inverse (halfComplexIn, out);
        },
        inverses);
}

} // namespace

int main (int argc, char** argv)
{
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    const int status = raceEverySize ("bench_frontend", analysisFftSizes(), raceFrontEnd);
    benchmark::Shutdown();
    return status;
}
