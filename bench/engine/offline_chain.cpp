// The whole program on the offline device, unpaced: a looped WAV of a plucked chord through the device
// thread, the audio system and the engine's player with recognition, the "mda JX10" instrument, the
// Direct effect feeding a built-in cabinet and the built-in room reverb, at 44.1 kHz / 256. The counter
// "budget_share" is wall seconds per second of audio: its inverse is how many such chains one core could run.
#include "support/TemporaryFolder.h"
#include "support/TestSignals.h"
#include "support/engine/WavFiles.h"

#include "bench/engine/EngineBenchSupport.h"

namespace
{
constexpr double sampleRate = 44100.0;
constexpr int blockSize = 256;

void offlineChainBudgetShare (benchmark::State& state)
{
    korvane::test::TemporaryFolder userFolder ("korvane-bench-offline-chain");
    // Four seconds of a plucked chord, looped: notes keep starting, sounding and ending.
    juce::TemporaryFile input (".wav");
    korvane::test::writeWav (input.getFile(),
                             korvane::test::TestSignals::chord ({40, 47, 52, 56}, sampleRate, (int) sampleRate * 4),
                             sampleRate);

    CadenzorEngine::Ptr engine (new CadenzorEngine (userFolder.getFile(), false));
    if (const auto error = korvane::bench::loadFullPlayerChain (*engine, *engine->getPlayer (0)); error.isNotEmpty())
    {
        state.SkipWithError (error.toRawUTF8());
        return;
    }

    const auto system = korvane::bench::makeUnpacedOfflineSystem (input.getFile(), sampleRate, blockSize);
    system->hookUpEngine (engine.get());
    if (system->start().isNotEmpty())
    {
        state.SkipWithError ("the offline device did not start");
        return;
    }

    // The message thread's work (frames to observers, released objects) about every six blocks, as
    // in the program.
    int lastUpdate = system->getCallbackCount();
    korvane::bench::measureBudgetShare (state, *system, sampleRate, blockSize,
                                        [&] (int blocksCalledBack)
                                        {
                                            if (blocksCalledBack - lastUpdate >= 6)
                                            {
                                                engine->update();
                                                lastUpdate = blocksCalledBack;
                                            }
                                        });
    system->stop();
    system->hookUpEngine (nullptr);
}
BENCHMARK (offlineChainBudgetShare)->UseManualTime()->Unit (benchmark::kMillisecond);
} // namespace

int main (int argc, char** argv)
{
    return korvane::bench::runBenchmarksWithJuce (argc, argv);
}
