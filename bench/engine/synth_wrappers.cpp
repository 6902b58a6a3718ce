// The cost of one 256-sample stereo block at 44.1 kHz of each built-in instrument, rendered through
// its wrapper (renderBlock, as the hosted-processor wrapper calls it), with 1 and 8 voices sounding.
// The "budget_share" counter is the time taken per block over the block's duration (5.8 ms):
// 0.01 (shown as 10m) means the instrument takes 1 % of the real-time budget.

#include "engine/plugins/instruments/DX10Synth.h"
#include "engine/plugins/instruments/EPianoSynth.h"
#include "engine/plugins/instruments/JX10Synth.h"
#include "engine/plugins/instruments/PianoSynth.h"

#include "bench/support/BudgetShare.h"

#include <benchmark/benchmark.h>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace
{
constexpr int blockSize = 256;
constexpr double sampleRate = 44100.0;

/** How to make an instrument sound steadily: a program and parameter settings that hold notes. */
struct Instrument
{
    const char* name;
    std::function<std::unique_ptr<Synth>()> create;
    std::function<int (Synth&)> activeVoices;
    int program;
    std::vector<std::pair<int, float>> settings;
};

template <typename Type>
Instrument makeInstrument (const char* name, int program, std::vector<std::pair<int, float>> settings = {})
{
    return {name, [] { return std::make_unique<Type>(); },
            [] (Synth& s) { return static_cast<Type&> (s).getActiveVoiceCount(); }, program, std::move (settings)};
}

void renderBlocks (benchmark::State& state, const Instrument& instrument)
{
    const int numVoices = (int) state.range (0);
    auto synth = instrument.create();
    synth->prepareToPlay (sampleRate, blockSize);
    synth->setCurrentProgram (instrument.program);
    for (const auto& [index, value] : instrument.settings)
        synth->setParameter (index, value);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer allNotesOff, notes;
    allNotesOff.addEvent (juce::MidiMessage::controllerEvent (1, 123, 0), 0);
    for (int i = 0; i < numVoices; ++i)
        notes.addEvent (juce::MidiMessage::noteOn (1, 48 + 5 * i, (juce::uint8) 100), 0);
    juce::MidiBuffer none;

    // Silences what sounds and starts the notes afresh, past their attacks.
    auto restartNotes = [&]
    {
        synth->renderBlock (buffer, allNotesOff);
        for (int i = 0; i < 40; ++i)
            synth->renderBlock (buffer, none);
        synth->renderBlock (buffer, notes);
        for (int i = 0; i < 32; ++i)
            synth->renderBlock (buffer, none);
    };

    restartNotes();
    if (instrument.activeVoices (*synth) != numVoices)
    {
        state.SkipWithError ("the voices stopped sounding");
        return;
    }

    // Decaying instruments would lose their voices over a long run: restart the notes every
    // 3 seconds of audio, outside the timing.
    int blocksSinceRestart = 0;
    korvane::bench::Stopwatch rendering;
    rendering.start();
    for (auto _ : state)
    {
        if (++blocksSinceRestart == 512)
        {
            rendering.stop();
            state.PauseTiming();
            restartNotes();
            blocksSinceRestart = 0;
            state.ResumeTiming();
            rendering.start();
        }
        synth->renderBlock (buffer, none);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        benchmark::ClobberMemory();
    }
    rendering.stop();

    korvane::bench::reportBudgetShare (state, rendering.seconds(),
                                       (double) state.iterations() * blockSize / sampleRate);
    state.counters["voices_at_end"] = instrument.activeVoices (*synth);
}

const bool registered = []
{
    const Instrument instruments[] = {
        // Program 4 "Chiff Organ" has no carrier decay: held notes sound for ever.
        makeInstrument<DX10Synth> ("mda DX10", 4),
        // Program 0 "Solid Backing" sustains at full level.
        makeInstrument<JX10Synth> ("mda JX10", 0),
        // The pianos decay: "Envelope Decay" at its longest keeps every note well above the voice
        // threshold between two restarts.
        makeInstrument<PianoSynth> ("mda Piano", 0, {{0, 1.0f}}),
        makeInstrument<EPianoSynth> ("mda ePiano", 0, {{0, 1.0f}}),
    };

    for (const auto& instrument : instruments)
        benchmark::RegisterBenchmark (instrument.name, renderBlocks, instrument)->ArgName ("voices")->Arg (1)->Arg (8);
    return true;
}();
} // namespace

BENCHMARK_MAIN();
