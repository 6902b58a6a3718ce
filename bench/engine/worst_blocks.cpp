// The worst blocks, not the mean: a sound card drops the one block in a thousand that runs over its budget,
// and a mean over cases run one after another hides it. Each block's time is taken as a share of its budget
// (block / sample rate), and a run prints the mean, the 99th and 99.9th percentiles, the worst block and the
// count of blocks over budget, on the wall clock (what the deadline is about); an indented line beside each
// row gives the same on the calling thread's CPU clock, so a block that only waited for the core shows.
//
// The full chain (recognition of up to six notes, one MIDI Machine, "mda JX10", the Direct effect into a
// built-in cabinet, the room reverb) at 44.1 kHz in blocks of 64 and 256, fed a strummed chord progression,
// back to back and paced at real time (each block starts at its deadline, so caches cool and the core may
// slow down between blocks, as under a sound card). Then one recognition hop of each recogniser at 44.1 and
// 96 kHz, back to back. The message thread's work (engine.update) runs between blocks, outside the timing.
// Each kind of chain run is repeated, the kinds taking turns (--runs=N, 5), and the chain's output is checked
// for sound. Rows: "chain <block> <paced|unpaced> run <i> mean <x> p99 <x> p99.9 <x> max <x> over <n>", then
// "chain <block> <paced|unpaced> all <runs> ..." over the blocks of every run, and "hop <poly|mono> <rate> ..."
// likewise. --blocks=N sets the blocks of each chain run (10000; the paced run at 64 samples then takes
// 14.5 s, at 256 samples 58 s) and of each hop run (half as many).

#include "recognition/recognisers/GuitarMonoRecognitionProcessor.h"
#include "recognition/recognisers/GuitarRecognitionProcessor7.h"
#include "recognition/spectrum/SpectrumSizes.h"
#include "support/TemporaryFolder.h"
#include "support/TestSignals.h"

#include "bench/engine/EngineBenchSupport.h"
#include "bench/recognition/RecogniserBench.h"
#include "bench/support/BudgetShare.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace
{
using korvane::bench::BlockTimes;
using korvane::test::TestSignals;
using Clock = std::chrono::steady_clock;

constexpr int chainRate = 44100;
constexpr int warmUpBlocks = 100;

/** A strummed progression of open chords, a second each, looped: notes keep starting, sounding and ending. */
std::vector<float> progression (int rate)
{
    const std::vector<std::vector<int>> chords = {
        {40, 47, 52, 56, 59, 64}, {45, 52, 57, 61, 64}, {50, 57, 62, 66}, {43, 47, 50, 55, 59, 67}};
    std::vector<float> signal;
    for (const auto& chord : chords)
        TestSignals::append (signal, TestSignals::chord (chord, rate, rate));
    return signal;
}

/** Runs the full chain for `blocks` blocks of blockSize, back to back or each at its deadline, prints its
    row and returns its block times. Throws when the chain gave silence or a sample that is not finite: a
    chain that fails to play is no figure. */
BlockTimes runChain (int blockSize, bool paced, int blocks, const std::string& words)
{
    korvane::test::TemporaryFolder folder ("korvane-bench-worst-blocks");
    CadenzorEngine engine (folder.getFile(), false);
    engine.prepare (chainRate, blockSize);
    if (const auto error = korvane::bench::loadFullPlayerChain (engine, *engine.getPlayer (0)); error.isNotEmpty())
        throw std::runtime_error ("the chain did not load: " + error.toStdString());

    korvane::bench::LoopedInput input (progression (chainRate), blockSize);
    auto runBlock = [&] { input.playBlock (engine); };

    // The first blocks load what the chain touches for the first time; a user's run is long past them.
    for (int i = 0; i < warmUpBlocks; ++i)
    {
        runBlock();
        if (i % 6 == 5)
            engine.update();
    }

    const double budget = blockSize / (double) chainRate;
    const auto period = std::chrono::duration_cast<Clock::duration> (std::chrono::duration<double> (budget));
    BlockTimes times ((size_t) blocks);
    float peak = 0.0f;
    bool finite = true;
    auto deadline = Clock::now();
    for (int i = 0; i < blocks; ++i)
    {
        times.time (budget, runBlock);

        const auto& out = input.getOutput();
        for (int c = 0; c < out.getNumChannels(); ++c)
        {
            const auto range = juce::FloatVectorOperations::findMinAndMax (out.getReadPointer (c), blockSize);
            finite = finite && std::isfinite (range.getStart()) && std::isfinite (range.getEnd());
            peak = std::max ({peak, std::abs (range.getStart()), std::abs (range.getEnd())});
        }

        if (i % 6 == 5)
            engine.update();
        if (paced)
        {
            // A late block leaves no wait: the next one starts at once, as a device catching up would.
            deadline += period;
            std::this_thread::sleep_until (deadline);
        }
    }
    if (! finite || peak <= 0.0f)
        throw std::runtime_error (words + ": the chain gave " + (finite ? "silence" : "samples that are not finite"));
    times.printRows (words);
    return times;
}

/** Feeds `hops` hops of the signal (cycling through it) to a recogniser, one hop per call, and prints its row. */
void runHops (const std::string& kind, RecognitionProcessor& recogniser, const std::vector<float>& signal, int hop,
              int rate, int hops)
{
    AnalysisFrame frame;
    size_t position = 0;
    auto runHop = [&]
    {
        if (position + (size_t) hop > signal.size())
            position = 0;
        const bool gaveFrame = recogniser.process (signal.data() + position, hop, 0, 0, frame);
        position += (size_t) hop;
        return gaveFrame;
    };

    for (int i = 0; i < warmUpBlocks; ++i)
        runHop();

    const double budget = hop / (double) rate;
    BlockTimes times ((size_t) hops);
    for (int i = 0; i < hops; ++i)
    {
        if (! times.time (budget, runHop))
            throw std::runtime_error ("a hop-sized block gave the " + kind + " recogniser no frame");
    }
    times.printRows ("hop " + kind + " " + std::to_string (rate));
}

struct Options
{
    int blocks = 10000;
    int runs = 5;
};

/** The whole number after a "--name=" argument, from 1 to most. */
int wholeNumberOption (const std::string& argument, size_t nameLength, long most)
{
    char* end = nullptr;
    const char* digits = argument.c_str() + nameLength;
    const long value = std::strtol (digits, &end, 10);
    if (end == digits || *end != '\0' || value < 1 || value > most)
        throw std::invalid_argument (argument.substr (0, nameLength - 1) + " wants a whole number from 1 to " +
                                     std::to_string (most) + ", not \"" + argument.substr (nameLength) + "\"");
    return (int) value;
}

/** --blocks=N (10000) and --runs=N (5). Google Benchmark's flags, which scripts/bench passes to every
    program, are ignored. */
Options optionsFromArguments (int argc, char** argv)
{
    Options options;
    for (int i = 1; i < argc; ++i)
    {
        const std::string argument = argv[i];
        if (argument.rfind ("--blocks=", 0) == 0)
            options.blocks = wholeNumberOption (argument, 9, 10000000);
        else if (argument.rfind ("--runs=", 0) == 0)
            options.runs = wholeNumberOption (argument, 7, 1000);
        else if (argument.rfind ("--benchmark_", 0) != 0)
            throw std::invalid_argument ("unknown argument \"" + argument +
                                         "\" (the options are --blocks=N and --runs=N)");
    }
    return options;
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    try
    {
        const auto options = optionsFromArguments (argc, argv);
        const int blocks = options.blocks;

        // One run of each kind in turn, run after run, so a machine that changes pace weighs on every kind
        // alike; a single run's tail varies too much to judge, so every run prints its row, and all runs
        // of a kind together print one more.
        struct Kind
        {
            int blockSize;
            bool paced;
            std::vector<BlockTimes> runs;
        };
        std::vector<Kind> kinds;
        for (int blockSize : {64, 256})
            for (bool paced : {false, true})
                kinds.push_back ({blockSize, paced, {}});

        const auto name = [] (const Kind& kind)
        { return "chain " + std::to_string (kind.blockSize) + (kind.paced ? " paced" : " unpaced"); };
        for (int run = 1; run <= options.runs; ++run)
            for (auto& kind : kinds)
                kind.runs.push_back (
                    runChain (kind.blockSize, kind.paced, blocks, name (kind) + " run " + std::to_string (run)));
        for (const auto& kind : kinds)
            BlockTimes::together (kind.runs).printRows (name (kind) + " all " + std::to_string (options.runs));

        const int hops = std::max (1, blocks / 2);
        for (int rate : {44100, 96000})
        {
            GuitarRecognitionProcessor7::Ptr poly = new GuitarRecognitionProcessor7 (Tuning(), rate);
            runHops ("poly", *poly, progression (rate), SpectrumSizes::forSampleRate (rate, 6)->hopSize, rate, hops);

            RecognitionProcessor::Ptr mono = new GuitarMonoRecognitionProcessor (10, rate);
            runHops ("mono", *mono, recogniser_bench::melody (rate), SpectrumSizes::forMonophonicRate (rate)->hopSize,
                     rate, hops);
        }
    }
    catch (const std::exception& e)
    {
        std::fprintf (stderr, "bench_worst_blocks: %s\n", e.what());
        return 1;
    }
    return 0;
}
