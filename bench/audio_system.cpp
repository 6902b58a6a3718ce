// The audio system on the offline device, unpaced: how many times faster than real time the whole device
// path runs (device thread, device manager, audio system block, engine and a pass-through actor). The
// counter realtime_factor is seconds of audio per second of wall time.
#include "engine/CadenzorEngine.h"
#include "engine/audio/JuceAudioSystem.h"
#include "engine/support/AudioSystemTestSupport.h" // the engine tests' helpers
#include "engine/support/WavFiles.h"
#include "support/TestSignals.h"

#include "bench/EngineBenchSupport.h"

#include <thread>

namespace
{
using korvane::bench::PassThroughActor;

void offlineDeviceRealTimeFactor (benchmark::State& state)
{
    const int blockSize = (int) state.range (0);
    const double sampleRate = 44100.0;
    juce::TemporaryFile input (".wav");
    korvane::test::writeWav (input.getFile(), korvane::test::TestSignals::chord ({40, 45, 50, 55}, sampleRate, 88200),
                             sampleRate);

    JuceAudioSystem::Options options;
    options.offlineDevice.inputFile = input.getFile();
    options.offlineDevice.loopInput = true;
    options.offlineDevice.paced = false;
    options.startMidiFinder = false;
    const auto deviceState = korvane::test::offlineDeviceState (sampleRate, blockSize);
    JuceAudioSystem system ("Korvane", nullptr, deviceState.get(), options);

    CadenzorEngine::Ptr engine (new CadenzorEngine (juce::File::getSpecialLocation (juce::File::tempDirectory), false,
                                                    [] (CadenzorEngine&) { return new PassThroughActor(); }));
    system.hookUpEngine (engine.get());
    if (system.start().isNotEmpty())
    {
        state.SkipWithError ("the offline device did not start");
        return;
    }

    // About one second of audio per iteration.
    const int blocksPerIteration = (int) (sampleRate / blockSize);
    double audioSeconds = 0.0, wallSeconds = 0.0;
    for (auto _ : state)
    {
        const int first = system.getCallbackCount();
        const double t0 = juce::Time::getMillisecondCounterHiRes();
        while (system.getCallbackCount() - first < blocksPerIteration)
            std::this_thread::yield();
        const double elapsed = (juce::Time::getMillisecondCounterHiRes() - t0) / 1000.0;
        state.SetIterationTime (elapsed);
        audioSeconds += blocksPerIteration * blockSize / sampleRate;
        wallSeconds += elapsed;
    }
    system.stop();
    system.hookUpEngine (nullptr);

    state.counters["realtime_factor"] = wallSeconds > 0.0 ? audioSeconds / wallSeconds : 0.0;
    state.SetItemsProcessed (state.iterations() * blocksPerIteration * blockSize);
}
BENCHMARK (offlineDeviceRealTimeFactor)
    ->Arg (64)
    ->Arg (256)
    ->Arg (1024)
    ->UseManualTime()
    ->Unit (benchmark::kMillisecond);
} // namespace

int main (int argc, char** argv)
{
    return korvane::bench::runBenchmarksWithJuce (argc, argv);
}
