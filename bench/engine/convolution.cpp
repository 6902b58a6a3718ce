// The cost of zero-latency convolution of a stereo signal with a 2-second stereo impulse at 44.1 kHz:
// the program's Convolver pair beside JUCE's two-stage convolution (as shipped and on JUCE's FFTW
// engine, heads of 2048 and 8192) and zita-convolver, at blocks of 64, 256 and 1024. Every contender
// is timed in CPU of the whole process, so work moved to background threads counts; the rows are
// "convolution <anchor> <block> ours/<anchor> <median ratio> (<quartiles>)".

#include "engine/plugins/effects/convolution/Convolver.h"

#include "bench/support/Interleave.h"
#include "bench/support/JuceConvolutionAnchor.h"
#include "support/TestSignals.h"

#include <benchmark/benchmark.h>

#if KORVANE_HAVE_ZITA_CONVOLVER
#    include <zita-convolver.h>
#endif

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace
{

using korvane::bench::Interleaved;
using korvane::bench::JuceConvolutionAnchor;
using korvane::test::TestSignals;

constexpr double sampleRate = 44100.0;
constexpr int impulseLength = 2 * 44100;
constexpr int tailBlockSize = 8192; // what the convolver effect asks for
constexpr int inputLength = 1 << 16;
// A round covers several long blocks of every contender, so bursts and hand-offs are all counted.
constexpr int samplesPerRound = 1 << 15;
constexpr int rounds = 15;

/** The shared data: a decaying noise impulse per channel and a long noise input per channel. */
struct StereoData
{
    StereoData()
        : impulse (2, impulseLength)
        , input (2, inputLength)
    {
        for (int c = 0; c < 2; ++c)
        {
            auto ir = TestSignals::noise (sampleRate, impulseLength, 0.5f, (unsigned) c + 1);

            for (int i = 0; i < impulseLength; ++i)
                impulse.setSample (c, i, ir[(size_t) i] * std::exp (-6.0f * (float) i / (float) impulseLength));

            auto in = TestSignals::noise (sampleRate, inputLength, 0.5f, (unsigned) c + 3);
            input.copyFrom (c, 0, in.data(), inputLength);
        }
    }

    juce::AudioBuffer<float> impulse;
    juce::AudioBuffer<float> input;
};

const StereoData& data()
{
    static const StereoData d;
    return d;
}

/** Steps through the shared input one block at a time, wrapping at its end. */
struct InputCursor
{
    explicit InputCursor (int blockSizeToUse)
        : blockSize (blockSizeToUse)
    {
    }

    const float* next (int channel) const { return data().input.getReadPointer (channel, position); }

    void advance()
    {
        position += blockSize;

        if (position + blockSize > inputLength)
            position = 0;
    }

    int blockSize;
    int position = 0;
};

/** The program's convolver, one per channel, as the convolver effect builds them. */
struct OursContender
{
    explicit OursContender (int blockSizeToUse)
        : cursor (blockSizeToUse)
        , output (2, blockSizeToUse)
    {
        for (int c = 0; c < 2; ++c)
            convolvers[c].init ((size_t) blockSizeToUse, tailBlockSize, data().impulse.getReadPointer (c),
                                impulseLength);
    }

    void processBlock()
    {
        for (int c = 0; c < 2; ++c)
            convolvers[c].process (cursor.next (c), output.getWritePointer (c), (size_t) cursor.blockSize);

        benchmark::DoNotOptimize (output.getReadPointer (0));
        cursor.advance();
    }

    InputCursor cursor;
    Convolver convolvers[2];
    juce::AudioBuffer<float> output;
};

/** JUCE's convolution: the block is copied in and convolved in place. */
struct JuceContender
{
    JuceContender (std::unique_ptr<JuceConvolutionAnchor> anchorToUse, int blockSizeToUse)
        : cursor (blockSizeToUse)
        , block (2, blockSizeToUse)
        , anchor (std::move (anchorToUse))
    {
    }

    void processBlock()
    {
        for (int c = 0; c < 2; ++c)
            block.copyFrom (c, 0, cursor.next (c), cursor.blockSize);

        anchor->process (block);
        benchmark::DoNotOptimize (block.getReadPointer (0));
        cursor.advance();
    }

    InputCursor cursor;
    juce::AudioBuffer<float> block;
    std::unique_ptr<JuceConvolutionAnchor> anchor;
};

#if KORVANE_HAVE_ZITA_CONVOLVER
/** zita-convolver with the partition sizes its documentation recommends: the smallest partition equal
    to the period (and never below its minimum of 64), the largest at its maximum of 8192. Its later
    partitions run on threads of its own; process waits for them when they are due (sync), so none of
    their work is skipped when the benchmark runs faster than real time. */
struct ZitaContender
{
    explicit ZitaContender (int blockSizeToUse)
        : cursor (blockSizeToUse)
        , output (2, blockSizeToUse)
    {
        const auto minPart = (unsigned) std::max<int> (blockSizeToUse, Convproc::MINPART);
        isReady =
            convproc.configure (2, 2, impulseLength, (unsigned) blockSizeToUse, minPart, Convproc::MAXPART, 0.0f) == 0;

        for (int c = 0; c < 2 && isReady; ++c)
            isReady =
                convproc.impdata_create ((unsigned) c, (unsigned) c, 1,
                                         const_cast<float*> (data().impulse.getReadPointer (c)), 0, impulseLength) == 0;

        isReady = isReady && convproc.start_process (0, 0) == 0; // SCHED_OTHER, as our threads run here
    }

    ~ZitaContender()
    {
        convproc.stop_process();

        for (int tries = 0; ! convproc.check_stop() && tries < 2000; ++tries)
            juce::Thread::sleep (1);

        convproc.cleanup();
    }

    void processBlock()
    {
        for (int c = 0; c < 2; ++c)
            std::copy_n (cursor.next (c), cursor.blockSize, convproc.inpdata ((unsigned) c));

        convproc.process (true);

        for (int c = 0; c < 2; ++c)
            output.copyFrom (c, 0, convproc.outdata ((unsigned) c), cursor.blockSize);

        benchmark::DoNotOptimize (output.getReadPointer (0));
        cursor.advance();
    }

    InputCursor cursor;
    Convproc convproc;
    juce::AudioBuffer<float> output;
    bool isReady = false;
};
#endif

/** True when JUCE's FFTW build really runs on FFTW: it transforms clearly faster than the shipped
    build's fallback FFT (which is what JUCE falls back to when libfftw3f.so cannot be loaded). */
bool juceFftwBuildUsesFftw()
{
    constexpr int order = 12;
    const double shipped = korvane::bench::juceShipped::secondsPerRealFft (order);
    const double fftw = korvane::bench::juceFftw::secondsPerRealFft (order);
    const bool faster = fftw > 0.0 && shipped / fftw > 1.5;
    std::printf ("JUCE FFT engines, real forward 4096: shipped %.2f us, FFTW build %.2f us (%s)\n", shipped * 1e6,
                 fftw * 1e6, faster ? "FFTW in use" : "FFTW NOT in use: the juce-fftw rows are left out");
    return faster;
}

void compareAtBlockSize (int blockSize, bool withJuceFftw)
{
    Interleaved race (Interleaved::Clock::processCpu);
    std::vector<std::string> anchors;

    OursContender ours (blockSize);
    race.add ("ours", [&] { ours.processBlock(); });

    std::vector<std::unique_ptr<JuceContender>> juce;

    auto addJuce = [&] (const std::string& name, std::unique_ptr<JuceConvolutionAnchor> anchor)
    {
        if (anchor == nullptr)
        {
            std::printf ("%s did not take the impulse over: left out\n", name.c_str());
            return;
        }

        auto& contender = *juce.emplace_back (std::make_unique<JuceContender> (std::move (anchor), blockSize));
        race.add (name, [&contender] { contender.processBlock(); });
        anchors.push_back (name);
    };

    for (int head : {2048, 8192})
    {
        const auto& ir = data().impulse;

        if (withJuceFftw)
            addJuce ("juce-fftw-" + std::to_string (head),
                     korvane::bench::juceFftw::makeConvolution (ir, sampleRate, blockSize, head));

        addJuce ("juce-" + std::to_string (head),
                 korvane::bench::juceShipped::makeConvolution (ir, sampleRate, blockSize, head));
    }

#if KORVANE_HAVE_ZITA_CONVOLVER
    ZitaContender zita (blockSize);

    if (zita.isReady)
    {
        race.add ("zita", [&] { zita.processBlock(); });
        anchors.push_back ("zita");
    }
    else
    {
        std::printf ("zita-convolver could not be set up at block %d: left out\n", blockSize);
    }
#endif

    race.run (rounds, samplesPerRound / blockSize);

    for (auto& anchor : anchors)
        korvane::bench::printRatioRow ("convolution " + anchor + " " + std::to_string (blockSize), "ours", anchor,
                                       race.compare ("ours", anchor));

    std::printf ("ours at block %d: %.2f us of CPU per stereo block\n", blockSize, race.medianSeconds ("ours") * 1e6);
}

/** The absolute figure beside the ratios: one stereo block of the program's convolver. */
void BM_Convolver (benchmark::State& state)
{
    OursContender ours ((int) state.range (0));

    for (auto _ : state)
        ours.processBlock();

    state.SetItemsProcessed (state.iterations() * state.range (0));
}

BENCHMARK (BM_Convolver)->Arg (64)->Arg (256)->Arg (1024)->Unit (benchmark::kMicrosecond)->MinTime (0.2);

} // namespace

int main (int argc, char** argv)
{
    benchmark::Initialize (&argc, argv);

    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    const bool withJuceFftw = juceFftwBuildUsesFftw();

    for (int blockSize : {64, 256, 1024})
        compareAtBlockSize (blockSize, withJuceFftw);

    return 0;
}
