// The audio system on the offline device, unpaced: the share of the real-time budget the whole device
// path takes (device thread, device manager, audio system block, engine and a pass-through actor). The
// counter "budget_share" is wall seconds per second of audio.
#include "engine/core/CadenzorEngine.h"
#include "support/TestSignals.h"
#include "support/engine/WavFiles.h"

#include "bench/engine/EngineBenchSupport.h"

namespace
{
using korvane::bench::PassThroughActor;

void offlineDeviceBudgetShare (benchmark::State& state)
{
    const int blockSize = (int) state.range (0);
    const double sampleRate = 44100.0;
    juce::TemporaryFile input (".wav");
    korvane::test::writeWav (input.getFile(), korvane::test::TestSignals::chord ({40, 45, 50, 55}, sampleRate, 88200),
                             sampleRate);

    const auto system = korvane::bench::makeUnpacedOfflineSystem (input.getFile(), sampleRate, blockSize);

    CadenzorEngine::Ptr engine (new CadenzorEngine (juce::File::getSpecialLocation (juce::File::tempDirectory), false,
                                                    [] (CadenzorEngine&) { return new PassThroughActor(); }));
    system->hookUpEngine (engine.get());
    if (system->start().isNotEmpty())
    {
        state.SkipWithError ("the offline device did not start");
        return;
    }

    korvane::bench::measureBudgetShare (state, *system, sampleRate, blockSize, [] (int) {});
    system->stop();
    system->hookUpEngine (nullptr);
}
BENCHMARK (offlineDeviceBudgetShare)->Arg (64)->Arg (256)->Arg (1024)->UseManualTime()->Unit (benchmark::kMillisecond);
} // namespace

int main (int argc, char** argv)
{
    return korvane::bench::runBenchmarksWithJuce (argc, argv);
}
