// Our raw ordered real transform beside FFTW's r2c/c2r plans (measured and patient) and KISS FFT, forward
// and inverse, raced round by round on the same data, at every size the program transforms at (the
// convolver's 32 to 16384 and the analysis's 8192 to 65536). Before a size is timed every contender's output is
// checked against ours, so a row compares equal work. Each inverse call first restores its input from a
// kept spectrum (FFTW's c2r destroys its input), ours included, so all pay the same copy.
// Rows: "fft ordered <forward|inverse> <n> ours/<anchor> <median> (<quartiles>) path <sse2|avx2>", the path
// being the one our transform takes at that size on this processor.

#include "recognition/fft/AlignedFloatArray.h"
#include "recognition/fft/Pffft.h"
#include "support/TestSignals.h"

#include "bench/recognition/FftAnchors.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <vector>

namespace
{
using namespace korvane::bench;

void raceOrdered (int n)
{
    const auto signal = korvane::test::TestSignals::noise (44100.0, n, 0.5f, 42);
    auto anchors = makeAnchors (n);

    const std::unique_ptr<PffftSetup, void (*) (PffftSetup*)> owner (pffftNewSetup (n, PFFFT_REAL), pffftDestroySetup);
    auto* setup = owner.get();
    if (setup == nullptr)
        throw std::runtime_error ("our transform cannot do " + std::to_string (n));
    AlignedFloatArray time ((size_t) n), spectrum ((size_t) n), spectrumIn ((size_t) n), out ((size_t) n);
    std::copy (signal.begin(), signal.end(), time.getData());
    pffftTransformOrdered (setup, time.getData(), spectrum.getData(), nullptr, PFFFT_FORWARD);
    pffftTransformOrdered (setup, spectrum.getData(), out.getData(), nullptr, PFFFT_BACKWARD);

    const auto ourBins = binsOf (SpectrumLayout::ordered, spectrum.getData(), n);
    const std::vector<float> ourOut (out.getData(), out.getData() + n);
    std::vector<std::vector<float>> kept;
    for (auto& anchor : anchors)
    {
        kept.push_back (prepareAnchor (*anchor, signal));
        requireSame ("ordered forward " + anchor->forwardName, ourBins, binsOf (anchor->layout, anchor->spectrum, n));
        anchor->inverse();
        requireSame ("ordered inverse " + anchor->inverseName, ourOut,
                     std::vector<float> (anchor->out, anchor->out + n));
    }

    const std::string size = std::to_string (n);
    // Which of our code paths the processor and the size chose: the rows are that path's.
    static const char* const pathNames[] = {"portable", "sse2", "avx2"};
    const std::string path = std::string ("path ") + pathNames[pffftChosenPath (setup)];
    std::vector<std::pair<std::string, std::function<void()>>> forwards, inverses;
    for (size_t i = 0; i < anchors.size(); ++i)
    {
        auto* anchor = anchors[i].get();
        const auto* source = kept[i].data();
        const auto floats = kept[i].size();
        forwards.emplace_back (anchor->forwardName, [anchor] { anchor->forward(); });
        inverses.emplace_back (anchor->inverseName,
                               [anchor, source, floats]
                               {
                                   std::memcpy (anchor->spectrum, source, sizeof (float) * floats);
                                   anchor->inverse();
                               });
    }

    raceAgainstAnchors (
        "fft ordered forward " + size,
        [&] { pffftTransformOrdered (setup, time.getData(), spectrum.getData(), nullptr, PFFFT_FORWARD); }, forwards,
        path);
    raceAgainstAnchors (
        "fft ordered inverse " + size,
        [&]
        {
            std::memcpy (spectrumIn.getData(), spectrum.getData(), sizeof (float) * (size_t) n);
            pffftTransformOrdered (setup, spectrumIn.getData(), out.getData(), nullptr, PFFFT_BACKWARD);
        },
        inverses, path);
}
} // namespace

int main (int argc, char** argv)
{
    // Takes Google Benchmark's flags, as scripts/bench passes them to every program.
    benchmark::Initialize (&argc, argv);
    return raceEverySize ("bench_fft", programFftSizes(), raceOrdered);
}
