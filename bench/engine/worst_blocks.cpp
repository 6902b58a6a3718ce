// The worst blocks, not the mean: a sound card drops the one block in a thousand that runs over its budget,
// and a mean over cases run one after another hides it. Each block's time is taken as a share of its budget
// (block / sample rate), and a run prints the mean, the 99th and 99.9th percentiles, the worst block and the
// count of blocks over budget in two rows: on the calling thread's CPU clock ("cpu"), the judge, since a
// block over budget there is the thread's own work, and on the wall clock ("wall"), which adds whatever
// took the core away (another process, the host of a virtual machine: that shows on the wall clock only).
//
// The full chain (recognition of up to six notes, one MIDI Machine, "mda JX10", the Direct effect into a
// built-in cabinet, the room reverb) at 44.1 kHz in blocks of 64 and 256, fed a strummed chord progression,
// back to back and paced at real time (each block starts at its deadline, so caches cool and the core may
// slow down between blocks, as under a sound card). Then one recognition hop of each recogniser at 44.1 and
// 96 kHz, back to back. The message thread's work (engine.update) runs between blocks, outside the timing.
// Each kind of chain run is repeated, the kinds taking turns (--runs=N, 5), and the chain's output is checked
// for sound. Beside the chain, in the same turns, a fixed arithmetic loop runs on the first block of every
// hop, paced, over 16 KB and over 768 KB, sized so that on the thread's CPU clock it is as long as the hop
// block of the paced 64-sample chain (the first such run sizes it, each turn's rescales it for the next):
// what its tail adds to work that never changes is the machine's (the core's pace, caches another process
// emptied), and its wall row adds the core being taken away. Rows: "chain <block> <paced|unpaced> run <i> <cpu|wall>
// mean <x> p99 <x> p99.9 <x> max <x> over <n>" and "anchor 64 paced <16k|768k> run <i> <cpu|wall> ...", then "... all
// <runs>
// ..." over the blocks of every run of a kind, and "hop <poly|mono> <rate> <cpu|wall> ..." likewise; after
// each anchor run, "anchor 64 paced <16k|768k> run <i> hop block <x> chain hop block <x>" sets its hop
// block's mean beside the chain's on the CPU clock.
// --blocks=N sets the blocks of each chain and anchor run (10000; the paced run at 64 samples then takes
// 14.5 s, at 256 samples 58 s) and of each hop run (half as many).
//
// --parts prints, in place of all that, where a 64-sample block's time goes: the chain's parts run one by
// one on the loaded processors, each timed on the thread's CPU clock, back to back (warm) and paced (cold),
// the two taking turns over the runs. Rows: "parts 64 <paced|unpaced> <run i|all n> <part> mean <x> hop <x>
// other <x> p99.9 <x> max <x>" for recognition, machine, cabinet, synth, reverb and their sum ("whole"),
// hop and other being the means over the blocks that did and did not carry a recognition hop.

#include "engine/midi/FrameToMidi.h"
#include "recognition/recognisers/GuitarMonoRecognitionProcessor.h"
#include "recognition/recognisers/GuitarRecognitionProcessor7.h"
#include "recognition/spectrum/SpectrumSizes.h"
#include "support/TemporaryFolder.h"
#include "support/TestSignals.h"

#include "bench/engine/EngineBenchSupport.h"
#include "bench/recognition/RecogniserBench.h"
#include "bench/support/BudgetShare.h"
#include "bench/support/ThreadCpu.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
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

/** The engine of a benchmark run, prepared for the block size, with the full chain loaded into its first
    player. */
struct LoadedChain
{
    explicit LoadedChain (int blockSize)
    {
        engine.prepare (chainRate, blockSize);
        if (const auto error = korvane::bench::loadFullPlayerChain (engine, player()); error.isNotEmpty())
            throw std::runtime_error ("the chain did not load: " + error.toStdString());
    }

    CadenzorPlayer& player() const { return *engine.getPlayer (0); }

    korvane::test::TemporaryFolder folder{"korvane-bench-worst-blocks"};
    CadenzorEngine engine{folder.getFile(), false};
};

/** Runs blocks of work as a chain run does: warm-up blocks first (runBlock), then `blocks` timed ones
    (timeBlock), back to back or each at its deadline, with the message thread's work between them when
    there is an engine. */
template <typename RunBlock, typename TimeBlock>
void runBlocks (CadenzorEngine* engine, int blockSize, bool paced, int blocks, RunBlock&& runBlock,
                TimeBlock&& timeBlock)
{
    const auto update = [engine] (int i)
    {
        if (engine != nullptr && i % 6 == 5)
            engine->update();
    };

    // The first blocks load what the chain touches for the first time; a user's run is long past them.
    for (int i = 0; i < warmUpBlocks; ++i)
    {
        runBlock();
        update (i);
    }

    const auto period =
        std::chrono::duration_cast<Clock::duration> (std::chrono::duration<double> (blockSize / (double) chainRate));
    auto deadline = Clock::now();
    for (int i = 0; i < blocks; ++i)
    {
        timeBlock();
        update (i);
        if (paced)
        {
            // A late block leaves no wait: the next one starts at once, as a device catching up would.
            deadline += period;
            std::this_thread::sleep_until (deadline);
        }
    }
}

/** Watches a run's output blocks and throws when the chain gave silence or a sample that is not finite:
    a chain that fails to play is no figure. */
class OutputCheck
{
public:
    void add (const juce::AudioSampleBuffer& out) noexcept
    {
        for (int c = 0; c < out.getNumChannels(); ++c)
        {
            const auto range = juce::FloatVectorOperations::findMinAndMax (out.getReadPointer (c), out.getNumSamples());
            finite = finite && std::isfinite (range.getStart()) && std::isfinite (range.getEnd());
            peak = std::max ({peak, std::abs (range.getStart()), std::abs (range.getEnd())});
        }
    }

    void check (const std::string& words) const
    {
        if (! finite || peak <= 0.0f)
            throw std::runtime_error (words + ": the chain gave " +
                                      (finite ? "silence" : "samples that are not finite"));
    }

private:
    float peak = 0.0f;
    bool finite = true;
};

/** Runs the full chain for `blocks` blocks of blockSize, back to back or each at its deadline, prints its
    row and returns its block times. */
BlockTimes runChain (int blockSize, bool paced, int blocks, const std::string& words)
{
    LoadedChain chain (blockSize);
    korvane::bench::LoopedInput input (progression (chainRate), blockSize);
    auto runBlock = [&] { input.playBlock (chain.engine); };

    const double budget = blockSize / (double) chainRate;
    BlockTimes times ((size_t) blocks);
    OutputCheck output;
    runBlocks (&chain.engine, blockSize, paced, blocks, runBlock,
               [&]
               {
                   times.time (budget, runBlock);
                   output.add (input.getOutput());
               });
    output.check (words);
    times.printRows (words);
    return times;
}

/** The anchors' block size, and how many of its blocks a recognition hop spans at the chain's rate. */
constexpr int anchorBlockSize = 64;

int blocksPerHop()
{
    return SpectrumSizes::forSampleRate (chainRate, 6)->hopSize / anchorBlockSize;
}

/** The mean share of the hop blocks of a chain run at the anchors' block size: the hop comes every
    blocksPerHop blocks, so it is the greatest of the means taken over the blocks at each place in the hop. */
double hopBlockShare (const korvane::bench::BudgetShares& blocks)
{
    const auto places = (size_t) blocksPerHop();
    std::vector<double> sums (places, 0.0);
    std::vector<int> counts (places, 0);
    const auto& shares = blocks.values();
    for (size_t i = 0; i < shares.size(); ++i)
    {
        sums[i % places] += shares[i];
        ++counts[i % places];
    }
    double most = 0.0;
    for (size_t p = 0; p < places; ++p)
        if (counts[p] > 0)
            most = std::max (most, sums[p] / counts[p]);
    return most;
}

/** What the machine alone adds to a block: a fixed arithmetic loop as long as the chain's paced hop block,
    run on the first block of every hop and paced as the chain is. Its work never changes, so what its tail
    shows above its mean on the thread's CPU clock (a clock that slowed while the core idled, caches another
    process emptied) belongs to the machine; its wall row adds the time the core was taken away. Over 16 KB
    it shows the core alone; over 768 KB, about what a hop reads, the core and its caches. */
class MachineAnchor
{
public:
    /** Sizes the loop over `bytes` of memory to take `seconds` of the thread's CPU back to back; fitAnchor
        then makes it as long as that when paced. */
    MachineAnchor (double seconds, size_t bytes)
        : data (bytes / sizeof (float), 1.0f)
    {
        for (int i = 0; i < 20; ++i)
            pass (data.size());
        std::vector<double> times;
        for (int i = 0; i < 51; ++i)
        {
            const double start = korvane::bench::threadCpuSeconds();
            pass (data.size());
            times.push_back (korvane::bench::threadCpuSeconds() - start);
        }
        const double perValue = korvane::bench::quantile (times, 0.5) / (double) data.size();
        values = std::max ((size_t) 1, (size_t) std::llround (seconds / std::max (perValue, 1.0e-12)));
    }

    /** Scales the loop's work by factor. */
    void scale (double factor) noexcept
    {
        values = std::max ((size_t) 1, (size_t) std::llround ((double) values * factor));
    }

    void run() noexcept
    {
        size_t left = values;
        for (; left >= data.size(); left -= data.size())
            pass (data.size());
        pass (left);
    }

private:
    void pass (size_t count) noexcept
    {
        // Four chains of dependent adds: the same instructions and memory every time, and quick enough
        // that a hop's length reads all of the 768 KB.
        float sums[4] = {};
        for (size_t i = 0; i + 4 <= count; i += 4)
            for (size_t j = 0; j < 4; ++j)
            {
                data[i + j] = data[i + j] * 0.999f + 0.001f;
                sums[j] += data[i + j];
            }
        sink = (sums[0] + sums[1]) + (sums[2] + sums[3]);
    }

    std::vector<float> data;
    size_t values = 1;
    volatile float sink = 0.0f;
};

/** Runs the anchor on the first block of each hop of `blocks` blocks, each at its deadline; returns their times. */
BlockTimes timeAnchor (MachineAnchor& anchor, int blocks)
{
    const double budget = anchorBlockSize / (double) chainRate;
    const int hopBlocks = blocksPerHop();
    int block = 0;
    auto runBlock = [&]
    {
        if (block++ % hopBlocks == 0)
            anchor.run();
    };
    BlockTimes times ((size_t) blocks);
    runBlocks (nullptr, anchorBlockSize, true, blocks, runBlock, [&] { times.time (budget, runBlock); });
    return times;
}

/** Scales the anchor until, paced, its hop block's mean on the thread's CPU clock is within 3 % of
    chainHopShare: a loop sized back to back runs longer paced, as the chain does, by how much the core
    slows between blocks. */
void fitAnchor (MachineAnchor& anchor, double chainHopShare)
{
    for (int step = 0; step < 6; ++step)
    {
        const double share = hopBlockShare (timeAnchor (anchor, 100 * blocksPerHop()).cpu);
        if (share <= 0.0 || std::abs (share / chainHopShare - 1.0) < 0.03)
            return;
        anchor.scale (chainHopShare / share);
    }
}

/** Runs the anchor as timeAnchor does and prints its rows, with its hop block beside the chain's; then
    scales it by how far the two differed, for the next turn. */
BlockTimes runAnchor (MachineAnchor& anchor, int blocks, const std::string& words, double chainHopShare)
{
    auto times = timeAnchor (anchor, blocks);
    times.printRows (words);
    const double share = hopBlockShare (times.cpu);
    std::printf ("%s hop block %.3f chain hop block %.3f\n", words.c_str(), share, chainHopShare);
    if (share > 0.0)
        anchor.scale (chainHopShare / share);
    return times;
}

//==============================================================================
/** The chain's parts, in the order a player runs them. */
enum Part
{
    recognitionPart, // the recogniser, and its frame turned into MIDI
    machinePart,     // the MIDI Machine
    cabinetPart,     // the Direct effect into the cabinet's convolvers
    synthPart,       // "mda JX10"
    reverbPart,      // the room's convolvers and the wet mix
    numParts
};

constexpr std::array<const char*, numParts> partNames = {"recognition", "machine", "cabinet", "synth", "reverb"};

/** Each part's CPU time in every block of a parts run, as shares of the block's budget, and which blocks
    carried a recognition hop (the heavy ones). */
struct PartTimes
{
    std::array<korvane::bench::BudgetShares, numParts + 1> shares; // the parts, then their sum ("whole")
    std::vector<bool> hop;

    /** Adds one block: each part's CPU seconds, of a budget of audioSeconds, and whether it carried a hop. */
    void add (const std::array<double, numParts>& seconds, double audioSeconds, bool carriedHop)
    {
        double whole = 0.0;
        for (size_t p = 0; p < numParts; ++p)
        {
            shares[p].add (seconds[p], audioSeconds);
            whole += seconds[p];
        }
        shares[numParts].add (whole, audioSeconds);
        hop.push_back (carriedHop);
    }

    /** One row for each part and one for their sum: "<words> <part> mean <x> hop <x> other <x> p99.9 <x>
        max <x>", hop and other being the means over the blocks with and without a hop. */
    void printRows (const std::string& words) const
    {
        for (size_t p = 0; p <= numParts; ++p)
            printRow (words + " " + (p < numParts ? partNames[p] : "whole"), shares[p]);
    }

    static PartTimes together (const std::vector<PartTimes>& runs)
    {
        PartTimes all;
        for (const auto& run : runs)
        {
            for (size_t p = 0; p <= numParts; ++p)
                all.shares[p].append (run.shares[p]);
            all.hop.insert (all.hop.end(), run.hop.begin(), run.hop.end());
        }
        return all;
    }

private:
    void printRow (const std::string& words, const korvane::bench::BudgetShares& part) const
    {
        const auto& values = part.values();
        double hopSum = 0.0, otherSum = 0.0;
        size_t hops = 0;
        for (size_t i = 0; i < values.size(); ++i)
        {
            (hop[i] ? hopSum : otherSum) += values[i];
            hops += hop[i] ? 1 : 0;
        }
        const auto others = values.size() - hops;
        std::printf ("%s mean %.3f hop %.3f other %.3f p99.9 %.3f max %.3f\n", words.c_str(), part.mean(),
                     hops > 0 ? hopSum / (double) hops : 0.0, others > 0 ? otherSum / (double) others : 0.0,
                     part.quantile (0.999), part.max());
        std::fflush (stdout);
    }
};

/** Runs the chain's parts one by one, as the player runs them for a block (recognition, MIDI Machine,
    effect and cabinet, instrument, reverb), on the processors the chain loaded, and times each on the
    thread's CPU clock: where a block's time goes, cold (paced) or warm (back to back). The player's own
    glue (gain ramps, MIDI filters, the frame queue) is left out, so the parts' sum is a little below the
    chain's. */
PartTimes runParts (int blockSize, bool paced, int blocks, const std::string& words)
{
    LoadedChain chain (blockSize);
    auto& player = chain.player();
    RecognitionProcessor* recogniser = player.getRecogniser();
    const auto machine = player.getPluginManager (MIDI_MACHINE_1).getProcessor();
    const auto cabinet = player.getPluginManager (CABINET).getProcessor();
    const auto reverb = player.getPluginManager (REVERB).getProcessor();
    if (recogniser == nullptr || machine == nullptr || cabinet == nullptr || reverb == nullptr)
        throw std::runtime_error (words + ": a part of the chain is missing");
    auto& effectSlot = player.getPluginManager (EFFECT);
    auto& instrumentSlot = player.getPluginManager (INSTRUMENT);

    korvane::bench::LoopedInput input (progression (chainRate), blockSize);
    auto tuning = player.getTuning();
    tuning.offset = 0; // as the player turns its frames into MIDI
    const auto velocity = player.getVelocitySettings();
    const float blockMs = (float) blockSize / (float) chainRate * 1000.0f;
    auto frame = std::make_unique<AnalysisFrame>();
    juce::AudioSampleBuffer effected (2, blockSize), out (2, blockSize), silence (1, blockSize), wet (2, blockSize);
    juce::MidiBuffer frameMidi, machineMidi, noMidi;
    frameMidi.ensureSize (4096);
    machineMidi.ensureSize (4096);

    std::array<double, numParts> seconds{};
    bool hop = false;
    auto runBlock = [&]
    {
        const auto& in = input.nextInput();
        double mark = korvane::bench::threadCpuSeconds();
        const auto lap = [&mark, &seconds] (Part part)
        {
            const double now = korvane::bench::threadCpuSeconds();
            seconds[(size_t) part] = now - mark;
            mark = now;
        };

        frameMidi.clear();
        hop = recogniser->process (in.getReadPointer (0), blockSize, 0, 0, *frame);
        if (hop)
            frameToMidi (*frame, frameMidi, tuning, velocity, 1);
        lap (recognitionPart);

        machineMidi.clear();
        machine->processMidi (frameMidi, machineMidi, blockMs);
        lap (machinePart);

        if (effectSlot.process (in, effected, 0, chainRate, noMidi, nullptr, frame.get()))
            cabinet->processBlock (effected, out, 0, chainRate, noMidi, nullptr, frame.get());
        lap (cabinetPart);

        silence.clear();
        instrumentSlot.processAndAdd (silence, out, 0, chainRate, machineMidi, nullptr, frame.get(), 1.0f);
        lap (synthPart);

        const float wetShare = player.getMasterWet();
        for (int c = 0; c < 2; ++c)
            wet.copyFrom (c, 0, out, c, 0, blockSize);
        reverb->processBlock (wet, out, 0, chainRate, noMidi, nullptr, frame.get());
        out.applyGain (wetShare);
        for (int c = 0; c < 2; ++c)
            out.addFrom (c, 0, wet, c, 0, blockSize, 1.0f - wetShare);
        lap (reverbPart);
    };

    const double budget = blockSize / (double) chainRate;
    PartTimes times;
    for (auto& part : times.shares)
        part.reserve ((size_t) blocks);
    times.hop.reserve ((size_t) blocks);
    OutputCheck output;
    runBlocks (&chain.engine, blockSize, paced, blocks, runBlock,
               [&]
               {
                   runBlock();
                   times.add (seconds, budget, hop);
                   output.add (out);
               });
    output.check (words);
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
    bool parts = false;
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

/** --blocks=N (10000), --runs=N (5) and --parts. Google Benchmark's flags, which scripts/bench passes to
    every program, are ignored. */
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
        else if (argument == "--parts")
            options.parts = true;
        else if (argument.rfind ("--benchmark_", 0) != 0)
            throw std::invalid_argument ("unknown argument \"" + argument +
                                         "\" (the options are --blocks=N, --runs=N and --parts)");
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

        if (options.parts)
        {
            // Where the time of a 64-sample block goes, warm and cold, the two kinds taking turns.
            std::array<std::vector<PartTimes>, 2> runs;
            const auto name = [] (bool paced) { return std::string ("parts 64 ") + (paced ? "paced" : "unpaced"); };
            for (int run = 1; run <= options.runs; ++run)
                for (bool paced : {false, true})
                    runs[(size_t) paced].push_back (
                        runParts (64, paced, blocks, name (paced) + " run " + std::to_string (run)));
            for (bool paced : {false, true})
                PartTimes::together (runs[(size_t) paced])
                    .printRows (name (paced) + " all " + std::to_string (options.runs));
            return 0;
        }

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
        for (int blockSize : {anchorBlockSize, 256})
            for (bool paced : {false, true})
                kinds.push_back ({blockSize, paced, {}});

        const auto name = [] (const Kind& kind)
        { return "chain " + std::to_string (kind.blockSize) + (kind.paced ? " paced" : " unpaced"); };
        struct Anchor
        {
            size_t bytes;
            std::unique_ptr<MachineAnchor> loop;
            std::vector<BlockTimes> runs;

            std::string name() const
            {
                return "anchor " + std::to_string (anchorBlockSize) + " paced " + std::to_string (bytes / 1024) + "k";
            }
        };
        std::array<Anchor, 2> anchors{{{16 * 1024, nullptr, {}}, {768 * 1024, nullptr, {}}}};
        double chainHopShare = 0.0; // of this turn's paced chain at the anchors' block size
        for (int run = 1; run <= options.runs; ++run)
        {
            for (auto& kind : kinds)
            {
                kind.runs.push_back (
                    runChain (kind.blockSize, kind.paced, blocks, name (kind) + " run " + std::to_string (run)));
                if (kind.blockSize != anchorBlockSize || ! kind.paced)
                    continue;
                chainHopShare = hopBlockShare (kind.runs.back().cpu);
                if (anchors[0].loop == nullptr)
                {
                    // The first paced run at the anchors' block size sizes them.
                    for (auto& anchor : anchors)
                    {
                        anchor.loop = std::make_unique<MachineAnchor> (
                            chainHopShare * anchorBlockSize / (double) chainRate, anchor.bytes);
                        fitAnchor (*anchor.loop, chainHopShare);
                    }
                    std::printf ("anchors sized to the paced chain's hop block: %.3f of the budget on the thread's "
                                 "CPU clock\n",
                                 chainHopShare);
                }
            }
            for (auto& anchor : anchors)
                anchor.runs.push_back (
                    runAnchor (*anchor.loop, blocks, anchor.name() + " run " + std::to_string (run), chainHopShare));
        }
        for (const auto& kind : kinds)
            BlockTimes::together (kind.runs).printRows (name (kind) + " all " + std::to_string (options.runs));
        for (const auto& anchor : anchors)
            BlockTimes::together (anchor.runs).printRows (anchor.name() + " all " + std::to_string (options.runs));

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
