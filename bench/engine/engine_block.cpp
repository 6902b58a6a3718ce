// The engine's per-block path and the frame-to-MIDI step that runs once per analysed frame.
#include "engine/core/CadenzorEngine.h"
#include "engine/midi/FrameToMidi.h"

#include "bench/engine/EngineBenchSupport.h"

#include <memory>

namespace
{
using korvane::bench::PassThroughActor;

// Everything before the loop is untimed setup; the loop then pushes the same input and MIDI
// buffers through the engine once per iteration.
void engineBlock (benchmark::State& state)
{
    const int blockSize = (int) state.range (0);
    CadenzorEngine engine (juce::File::getSpecialLocation (juce::File::tempDirectory), false,
                           [] (CadenzorEngine&) { return CadenzorActor::Ptr (new PassThroughActor()); });
    // Must get the same block size as the buffers below, both taken from the benchmark's argument.
    engine.prepare (48000, blockSize);
    juce::AudioSampleBuffer in (1, blockSize), out (2, blockSize);
    // A silent buffer is only a flag to JUCE, so the input carries a signal.
    juce::FloatVectorOperations::fill (in.getWritePointer (0), 0.1f, blockSize);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 90), 0);

    for (auto _ : state)
    {
        out.clear();
        benchmark::DoNotOptimize (engine.processAudioDevice (in, out, midi, nullptr));
    }
    // Counts samples rather than blocks, so the rates at 64, 256 and 1024 compare directly: 1000
    // iterations at 256 make 256,000 items.
    state.SetItemsProcessed (state.iterations() * blockSize);
}
BENCHMARK (engineBlock)->Arg (64)->Arg (256)->Arg (1024);

void frameToMidiSixNotes (benchmark::State& state)
{
    auto frame = std::make_unique<AnalysisFrame>();
    // Gives pitches 40, 45 up to 65 and loudness 60 to 110, with frames alternating between 1 and
    // 4.
    for (int i = 0; i < 6; ++i)
    {
        FrameNote note;
        note.pitch = 40 + 5 * i;
        note.frames = i % 2 == 0 ? 1 : 4;
        note.pushLoudness (60.0f + 10.0f * (float) i);
        note.brightness = 0.1f * (float) i;
        frame->notes.notes.push_back (note);
    }
    const TuningRecord tuning;
    juce::MidiBuffer out;
    // Reserved ahead so that events fitting in 1024 bytes cause no allocation in the timed loop.
    out.ensureSize (1024);

    for (auto _ : state)
    {
        // Without this, events would pile up from one iteration to the next; clearing keeps the
        // reserved storage.
        out.clear();
        frameToMidi (*frame, out, tuning, 0.7f, 0.6f, -1, 1);
        benchmark::DoNotOptimize (out.data.getRawDataPointer());
    }
}
BENCHMARK (frameToMidiSixNotes);
} // namespace

int main (int argc, char** argv)
{
    return korvane::bench::runBenchmarksWithJuce (argc, argv);
}
