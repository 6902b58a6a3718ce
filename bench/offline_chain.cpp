// The whole program on the offline device, unpaced: a looped WAV of a plucked chord through the device
// thread, the audio system and the engine's player with recognition, the "mda JX10" instrument, the
// Direct effect feeding a built-in cabinet and the built-in room reverb, at 44.1 kHz / 256. The counter
// realtime_factor is seconds of audio per second of wall time: how many such chains one core could run.
#include "engine/CadenzorEngine.h"
#include "engine/CadenzorPlayer.h"
#include "engine/audio/JuceAudioSystem.h"
#include "engine/plugins/ProcessorFactory.h"
#include "engine/plugins/effects/BuiltInEffects.h"
#include "engine/support/AudioSystemTestSupport.h" // the engine tests' helpers
#include "engine/support/WavFiles.h"
#include "support/TemporaryFolder.h"
#include "support/TestSignals.h"

#include "bench/EngineBenchSupport.h"

#include <thread>

namespace
{
constexpr double sampleRate = 44100.0;
constexpr int blockSize = 256;

juce::PluginDescription builtIn (const juce::String& identifier)
{
    juce::PluginDescription description;
    description.pluginFormatName = "Built-in";
    description.fileOrIdentifier = identifier;
    description.name = identifier;
    return description;
}

juce::String impulseIdentifier (int choiceIndex)
{
    const auto& choice = BuiltInEffects::getImpulseChoices()[(size_t) choiceIndex];
    return juce::String (choice.kind) + "_" + juce::String (choice.seed);
}

void offlineChainRealTimeFactor (benchmark::State& state)
{
    korvane::test::TemporaryFolder userFolder ("korvane-bench-offline-chain");
    // Four seconds of a plucked chord, looped: notes keep starting, sounding and ending.
    juce::TemporaryFile input (".wav");
    korvane::test::writeWav (input.getFile(),
                             korvane::test::TestSignals::chord ({40, 47, 52, 56}, sampleRate, (int) sampleRate * 4),
                             sampleRate);

    CadenzorEngine::Ptr engine (new CadenzorEngine (userFolder.getFile(), false));
    auto* player = engine->getPlayer (0);
    player->setPolyphony (6);
    player->setRecognitionMode (CadenzorPlayer::recognitionOn);

    struct Load
    {
        PluginSlot slot;
        juce::String identifier;
    };
    // Choice 0 is the first built-in cabinet, choice 4 the room.
    for (const auto& load : {Load{INSTRUMENT, "mda JX10"}, Load{EFFECT, "Direct"}, Load{CABINET, impulseIdentifier (0)},
                             Load{REVERB, impulseIdentifier (4)}})
    {
        const auto error =
            loadPluginIntoSlot (player->getPluginManager (load.slot), *engine, builtIn (load.identifier), {}, 0);
        if (error.isNotEmpty())
        {
            state.SkipWithError (error.toRawUTF8());
            return;
        }
    }

    JuceAudioSystem::Options options;
    options.offlineDevice.inputFile = input.getFile();
    options.offlineDevice.loopInput = true;
    options.offlineDevice.paced = false;
    options.startMidiFinder = false;
    const auto deviceState = korvane::test::offlineDeviceState (sampleRate, blockSize);
    JuceAudioSystem system ("Korvane", nullptr, deviceState.get(), options);
    system.hookUpEngine (engine.get());
    if (system.start().isNotEmpty())
    {
        state.SkipWithError ("the offline device did not start");
        return;
    }

    // About one second of audio per iteration; the message thread's share (frames to observers,
    // released objects) runs meanwhile, about every six blocks, as it would in the program.
    const int blocksPerIteration = (int) (sampleRate / blockSize);
    double audioSeconds = 0.0, wallSeconds = 0.0;
    int lastUpdate = system.getCallbackCount();
    for (auto _ : state)
    {
        const int first = system.getCallbackCount();
        const double t0 = juce::Time::getMillisecondCounterHiRes();
        for (int count = first; count - first < blocksPerIteration; count = system.getCallbackCount())
        {
            if (count - lastUpdate >= 6)
            {
                engine->update();
                lastUpdate = count;
            }
            std::this_thread::yield();
        }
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
BENCHMARK (offlineChainRealTimeFactor)->UseManualTime()->Unit (benchmark::kMillisecond);
} // namespace

int main (int argc, char** argv)
{
    return korvane::bench::runBenchmarksWithJuce (argc, argv);
}
