// The cost of zero-latency convolution of a stereo signal with a 2-second and a 5-second stereo impulse at
// 44.1 kHz: the program's Convolver pair beside JUCE's two-stage convolution (as shipped and on JUCE's FFTW
// engine, heads of 2048 and 8192) and zita-convolver, at blocks of 32 to 1024. Before it is timed, every
// contender's output is checked against the direct convolution of a train of clicks, and its latency
// measured: one that gives wrong output is not timed, and a late one is named so in its row (it is no
// zero-latency anchor there). Each contender is charged the calling thread's CPU during its calls plus all
// the CPU of the threads it started, read once they have gone idle after its round, so work it leaves to
// its threads is neither lost nor charged to the contender that runs next. The program holds itself and so
// every contender's threads to two CPUs, as an outside harness run under taskset with two cores does: left
// free, a library's worker threads wake on whichever core is idle, away from their data, and pay for it.
// As a cross-check each contender is then also run alone, back to back, on the process's CPU clock, the way
// a harness of its own would time it. The rows are
// "convolution <anchor> <impulse> <block> ours/<anchor> <median ratio> (<quartiles>) alone <ratio>", then the
// anchor's latency when it has one and the share of the two CPUs other programs took meanwhile (a row
// taken beside other work varies more between runs).

#include "engine/plugins/effects/convolution/Convolver.h"

#include "bench/support/Interleave.h"
#include "bench/support/JuceConvolutionAnchor.h"
#include "support/TestSignals.h"

#include <benchmark/benchmark.h>

#if KORVANE_HAVE_ZITA_CONVOLVER
#    include <zita-convolver.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{

using korvane::bench::Interleaved;
using korvane::bench::JuceConvolutionAnchor;
using korvane::test::TestSignals;

constexpr double sampleRate = 44100.0;
constexpr int impulseSeconds[] = {2, 5};
constexpr int blockSizes[] = {32, 64, 128, 256, 512, 1024};
constexpr int tailBlockSize = 8192; // what the convolver effect asks for
constexpr int inputLength = 1 << 16;
// A round covers several long blocks of every contender, so bursts and hand-offs are all counted.
constexpr int samplesPerRound = 1 << 15;
constexpr int rounds = 15;
// The run alone: as many blocks as four rounds, after the race has warmed every contender up.
constexpr int samplesAlone = 4 * samplesPerRound;
// The CPUs the program holds itself to, whose use by other programs each row reports.
std::vector<int> ownCpus;
// The check runs past two long blocks and past where a contender's later partitions first fall due.
constexpr int checkLength = 1 << 17;
constexpr int clickSpacing = 1499;
constexpr double checkTolerance = 1e-4; // of the output's peak; single precision stays far below it

/** The shared data of one impulse length: a decaying noise impulse per channel and a long noise input per
    channel. */
struct StereoData
{
    explicit StereoData (int seconds)
        : impulse (2, seconds * (int) sampleRate)
        , input (2, inputLength)
    {
        const int length = impulse.getNumSamples();

        for (int c = 0; c < 2; ++c)
        {
            auto ir = TestSignals::noise (sampleRate, length, 0.5f, (unsigned) c + 1);

            for (int i = 0; i < length; ++i)
                impulse.setSample (c, i, ir[(size_t) i] * std::exp (-6.0f * (float) i / (float) length));

            auto in = TestSignals::noise (sampleRate, inputLength, 0.5f, (unsigned) c + 3);
            input.copyFrom (c, 0, in.data(), inputLength);
        }
    }

    juce::AudioBuffer<float> impulse;
    juce::AudioBuffer<float> input;
};

const StereoData& data (int seconds)
{
    static std::map<int, std::unique_ptr<StereoData>> made;
    auto& d = made[seconds];

    if (d == nullptr)
        d = std::make_unique<StereoData> (seconds);

    return *d;
}

/** A stereo convolver under test: process convolves one block of each channel with that channel's impulse. */
struct Contender
{
    virtual ~Contender() = default;
    virtual void process (const float* const* input, float* const* output, int blockSize) = 0;
};

/** The program's convolver, one per channel, as the convolver effect builds them. */
struct OursContender : Contender
{
    OursContender (const StereoData& d, int blockSize)
    {
        for (int c = 0; c < 2; ++c)
            convolvers[c].init ((size_t) blockSize, tailBlockSize, d.impulse.getReadPointer (c),
                                (size_t) d.impulse.getNumSamples(), 2 * (size_t) c);
    }

    void process (const float* const* input, float* const* output, int blockSize) override
    {
        for (int c = 0; c < 2; ++c)
            convolvers[c].process (input[c], output[c], (size_t) blockSize);
    }

    Convolver convolvers[2];
};

/** JUCE's convolution: the block is copied in and convolved in place. */
struct JuceContender : Contender
{
    JuceContender (std::unique_ptr<JuceConvolutionAnchor> anchorToUse, int blockSize)
        : block (2, blockSize)
        , anchor (std::move (anchorToUse))
    {
    }

    void process (const float* const* input, float* const* output, int blockSize) override
    {
        for (int c = 0; c < 2; ++c)
            block.copyFrom (c, 0, input[c], blockSize);

        anchor->process (block);

        for (int c = 0; c < 2; ++c)
            std::copy_n (block.getReadPointer (c), blockSize, output[c]);
    }

    juce::AudioBuffer<float> block;
    std::unique_ptr<JuceConvolutionAnchor> anchor;
};

#if KORVANE_HAVE_ZITA_CONVOLVER
/** zita-convolver with the partition sizes its documentation recommends: the smallest partition equal
    to the period (and never below its minimum of 64), the largest at its maximum of 8192. Its later
    partitions run on threads of its own; process waits for them when they are due (sync), so none of
    their work is skipped when the benchmark runs faster than real time. */
struct ZitaContender : Contender
{
    ZitaContender (const StereoData& d, int blockSize)
    {
        const int length = d.impulse.getNumSamples();
        const auto minPart = (unsigned) std::max<int> (blockSize, Convproc::MINPART);
        isReady =
            convproc.configure (2, 2, (unsigned) length, (unsigned) blockSize, minPart, Convproc::MAXPART, 0.0f) == 0;

        for (int c = 0; c < 2 && isReady; ++c)
            isReady = convproc.impdata_create ((unsigned) c, (unsigned) c, 1,
                                               const_cast<float*> (d.impulse.getReadPointer (c)), 0, length) == 0;

        isReady = isReady && convproc.start_process (0, 0) == 0; // SCHED_OTHER, as our threads run here
    }

    ~ZitaContender() override
    {
        convproc.stop_process();

        for (int tries = 0; ! convproc.check_stop() && tries < 2000; ++tries)
            juce::Thread::sleep (1);

        convproc.cleanup();
    }

    void process (const float* const* input, float* const* output, int blockSize) override
    {
        for (int c = 0; c < 2; ++c)
            std::copy_n (input[c], blockSize, convproc.inpdata ((unsigned) c));

        convproc.process (true);

        for (int c = 0; c < 2; ++c)
            std::copy_n (convproc.outdata ((unsigned) c), blockSize, output[c]);
    }

    Convproc convproc;
    bool isReady = false;
};
#endif

/** What the check found: the latency in samples, and the largest error relative to the output's peak. */
struct CheckResult
{
    int latency = -1; // -1: no output at all
    double error = 1.0;
    int errorAt = 0;

    bool passed() const noexcept { return latency >= 0 && error < checkTolerance; }
};

/** Feeds a train of clicks of varied heights through the contender and compares its output with the direct
    convolution (the sum of the impulse, shifted and scaled per click), allowing for a latency found from
    where the output starts. Done before the contender is timed, on the same object. */
CheckResult check (Contender& contender, const StereoData& d, int blockSize)
{
    const int length = d.impulse.getNumSamples();
    juce::AudioBuffer<float> in (2, checkLength), out (2, checkLength), expected (2, checkLength);
    in.clear();
    expected.clear();

    for (int t = 0, k = 0; t < checkLength; t += clickSpacing, ++k)
    {
        for (int c = 0; c < 2; ++c)
        {
            const float height =
                (k % 2 == 0 ? 1.0f : -0.6f) * (c == 0 ? 1.0f : 0.8f) * (1.0f - 0.01f * (float) (k % 7));
            in.setSample (c, t, height);
            expected.addFrom (c, t, d.impulse, c, 0, std::min (length, checkLength - t), height);
        }
    }

    for (int start = 0; start + blockSize <= checkLength; start += blockSize)
    {
        const float* input[] = {in.getReadPointer (0, start), in.getReadPointer (1, start)};
        float* output[] = {out.getWritePointer (0, start), out.getWritePointer (1, start)};
        contender.process (input, output, blockSize);
    }

    const int checked = checkLength - checkLength % blockSize;
    const float peak = expected.getMagnitude (0, checked);
    const float threshold = 1e-3f * peak;
    auto firstAbove = [&] (const juce::AudioBuffer<float>& b)
    {
        for (int i = 0; i < checked; ++i)
            if (std::abs (b.getSample (0, i)) > threshold)
                return i;
        return -1;
    };

    CheckResult result;
    const int outputStart = firstAbove (out), expectedStart = firstAbove (expected);

    if (outputStart < 0 || expectedStart < 0 || outputStart < expectedStart)
        return result;

    result.latency = outputStart - expectedStart;
    result.error = 0.0;

    for (int c = 0; c < 2; ++c)
    {
        for (int i = 0; i + result.latency < checked; ++i)
        {
            const double e = std::abs (out.getSample (c, i + result.latency) - expected.getSample (c, i)) / peak;

            if (e > result.error)
            {
                result.error = e;
                result.errorAt = i;
            }
        }
    }

    return result;
}

/** Steps a contender through the shared noise input one block at a time, wrapping at its end: one call
    of work for the race. */
struct TimedRun
{
    TimedRun (Contender& contenderToUse, const StereoData& d, int blockSizeToUse)
        : contender (contenderToUse)
        , input (d.input)
        , blockSize (blockSizeToUse)
        , output (2, blockSizeToUse)
    {
    }

    void processBlock()
    {
        const float* in[] = {input.getReadPointer (0, position), input.getReadPointer (1, position)};
        float* out[] = {output.getWritePointer (0), output.getWritePointer (1)};
        contender.process (in, out, blockSize);
        benchmark::DoNotOptimize (output.getReadPointer (0));
        position += blockSize;

        if (position + blockSize > inputLength)
            position = 0;
    }

    Contender& contender;
    const juce::AudioBuffer<float>& input;
    int blockSize;
    juce::AudioBuffer<float> output;
    int position = 0;
};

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

/** One contender of a comparison: the convolver, the threads it started, what its check found. */
struct Entry
{
    std::string name;
    std::unique_ptr<Contender> contender;
    std::vector<pid_t> threads;
    CheckResult checked;
    double aloneSeconds = 0.0; // per block, timed alone after the race
};

void compare (int seconds, int blockSize, bool withJuceFftw)
{
    const auto& d = data (seconds);
    const std::string words = std::to_string (seconds) + "s " + std::to_string (blockSize);
    std::vector<Entry> entries;

    // make returns the contender, or null with a reason why it was left out.
    auto addEntry = [&] (const std::string& name, auto make)
    {
        std::unique_ptr<Contender> contender;
        std::string whyNot;
        auto threads = korvane::bench::threadsStartedBy ([&] { contender = make (whyNot); });

        if (contender == nullptr)
        {
            std::printf ("%s at %s: %s: left out\n", name.c_str(), words.c_str(), whyNot.c_str());
            return;
        }

        entries.push_back ({name, std::move (contender), std::move (threads), {}});
    };

    addEntry ("ours", [&] (std::string&) { return std::make_unique<OursContender> (d, blockSize); });

    for (int head : {2048, 8192})
    {
        auto addJuce = [&] (const std::string& name, auto makeConvolution)
        {
            addEntry (name,
                      [&] (std::string& whyNot) -> std::unique_ptr<Contender>
                      {
                          auto anchor = makeConvolution (d.impulse, sampleRate, blockSize, head);

                          if (anchor == nullptr)
                          {
                              whyNot = "did not take the impulse over";
                              return nullptr;
                          }

                          return std::make_unique<JuceContender> (std::move (anchor), blockSize);
                      });
        };

        if (withJuceFftw)
            addJuce ("juce-fftw-" + std::to_string (head), korvane::bench::juceFftw::makeConvolution);

        addJuce ("juce-" + std::to_string (head), korvane::bench::juceShipped::makeConvolution);
    }

#if KORVANE_HAVE_ZITA_CONVOLVER
    addEntry ("zita",
              [&] (std::string& whyNot) -> std::unique_ptr<Contender>
              {
                  auto zita = std::make_unique<ZitaContender> (d, blockSize);

                  if (! zita->isReady)
                  {
                      whyNot = "could not be set up";
                      return nullptr;
                  }

                  return zita;
              });
#endif

    Interleaved race (Interleaved::Clock::ownThreads);
    std::vector<TimedRun> runs;
    std::vector<Entry*> timed; // the entry of each run
    runs.reserve (entries.size());

    for (auto& entry : entries)
    {
        entry.checked = check (*entry.contender, d, blockSize);
        std::printf ("%s at %s: latency %d, error %.2g of the peak, its own threads: %d%s\n", entry.name.c_str(),
                     words.c_str(), entry.checked.latency, entry.checked.error, (int) entry.threads.size(),
                     entry.checked.passed() ? "" : ": WRONG OUTPUT");

        if (! entry.checked.passed())
        {
            if (entry.name == "ours")
                throw std::runtime_error ("the program's convolver gave wrong output at " + words);
            continue;
        }

        auto& run = runs.emplace_back (*entry.contender, d, blockSize);
        timed.push_back (&entry);
        std::function<void()> work = [&run] { run.processBlock(); };
        race.add (entry.name, std::move (work), entry.threads);
    }

    // What other programs take of our CPUs during the race and the runs alone, so that a row taken on a
    // busy machine says so.
    const double busyBefore = korvane::bench::busySecondsOf (ownCpus);
    const double ownBefore = korvane::bench::processCpuSeconds();
    const double wallBefore = korvane::bench::wallSeconds();

    race.run (rounds, samplesPerRound / blockSize);

    // The cross-check: each contender alone, its blocks back to back, all the process's CPU counted
    // (the tail its threads finish after the last block included).
    for (size_t i = 0; i < runs.size(); ++i)
    {
        auto& run = runs[i];
        const auto& threads = timed[i]->threads;
        const int blocks = samplesAlone / blockSize;
        korvane::bench::waitUntilIdle (threads);
        const double start = korvane::bench::processCpuSeconds();
        for (int b = 0; b < blocks; ++b)
            run.processBlock();
        korvane::bench::waitUntilIdle (threads);
        timed[i]->aloneSeconds = (korvane::bench::processCpuSeconds() - start) / blocks;
    }

    const double others =
        korvane::bench::busySecondsOf (ownCpus) - busyBefore - (korvane::bench::processCpuSeconds() - ownBefore);
    const double elapsed = korvane::bench::wallSeconds() - wallBefore;
    const double othersShare = ownCpus.empty() ? 0.0 : std::max (0.0, others) / (elapsed * (double) ownCpus.size());
    char othersNote[64];
    std::snprintf (othersNote, sizeof (othersNote), " others took %.0f%% of its CPUs", othersShare * 100.0);

    for (auto& entry : entries)
    {
        if (entry.checked.passed())
            std::printf ("%s at %s: %.2f us of CPU per stereo block in the race, %.2f us alone\n", entry.name.c_str(),
                         words.c_str(), race.medianSeconds (entry.name) * 1e6, entry.aloneSeconds * 1e6);

        if (entry.name == "ours")
            continue;

        const std::string row = "convolution " + entry.name + " " + words;

        if (! entry.checked.passed())
        {
            std::printf ("%s wrong output (error %.2g of the peak at sample %d, latency %d): not timed\n", row.c_str(),
                         entry.checked.error, entry.checked.errorAt, entry.checked.latency);
            continue;
        }

        const auto latency = entry.checked.latency;
        char aloneRatio[32];
        std::snprintf (aloneRatio, sizeof (aloneRatio), "alone %.3f",
                       entries.front().aloneSeconds / entry.aloneSeconds);
        korvane::bench::printRatioRow (
            row, "ours", entry.name, race.compare ("ours", entry.name),
            aloneRatio + (latency > 0 ? " latency " + std::to_string (latency) + ": not zero-latency" : std::string()) +
                othersNote);
    }
}

/** The absolute figure beside the ratios: one stereo block of the program's convolver, 2-second impulse,
    charged with the CPU of every thread, as the ratios are: the CPU column is the whole process's, and
    "cpu_us_per_block" is the calling thread's CPU during the loop plus all that of the convolvers' own
    threads, read once they have gone idle after it, so the tail still being computed when the loop ends
    is counted too. */
void BM_Convolver (benchmark::State& state)
{
    using korvane::bench::threadCpuSeconds;
    const auto& d = data (2);
    const int blockSize = (int) state.range (0);
    std::unique_ptr<OursContender> ours;
    const auto threads =
        korvane::bench::threadsStartedBy ([&] { ours = std::make_unique<OursContender> (d, blockSize); });
    TimedRun run (*ours, d, blockSize);

    korvane::bench::waitUntilIdle (threads);
    const double started = threadCpuSeconds() + threadCpuSeconds (threads);

    for (auto _ : state)
        run.processBlock();

    const double calling = threadCpuSeconds();
    korvane::bench::waitUntilIdle (threads);
    const double seconds = calling + threadCpuSeconds (threads) - started;
    state.counters["cpu_us_per_block"] = seconds / (double) state.iterations() * 1e6;
    state.counters["own_threads"] = (double) threads.size();
    state.SetItemsProcessed (state.iterations() * blockSize);
}

BENCHMARK (BM_Convolver)
    ->RangeMultiplier (2)
    ->Range (32, 1024)
    ->Unit (benchmark::kMicrosecond)
    ->MinTime (0.2)
    ->MeasureProcessCPUTime();

} // namespace

int main (int argc, char** argv)
{
    // Before any contender starts a thread, so that all of them inherit it.
    ownCpus = korvane::bench::keepToTwoCpus();
    std::string names;
    for (int cpu : ownCpus)
        names += (names.empty() ? "" : ",") + std::to_string (cpu);
    std::printf ("bench_convolution: on CPUs %s, with every thread it starts\n",
                 names.empty() ? "(unknown: not held to two)" : names.c_str());
    benchmark::Initialize (&argc, argv);

    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    const bool withJuceFftw = juceFftwBuildUsesFftw();

    try
    {
        for (int seconds : impulseSeconds)
            for (int blockSize : blockSizes)
                compare (seconds, blockSize, withJuceFftw);
    }
    catch (const std::exception& e)
    {
        std::fprintf (stderr, "bench_convolution: %s\n", e.what());
        return 1;
    }

    return 0;
}
