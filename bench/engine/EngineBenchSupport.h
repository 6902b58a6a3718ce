#pragma once

#include "engine/audio/JuceAudioSystem.h"
#include "engine/core/CadenzorActor.h"
#include "engine/core/CadenzorEngine.h"
#include "engine/files/UserFolderChildren.h"
#include "engine/player/CadenzorPlayer.h"
#include "engine/plugins/ProcessorFactory.h"
#include "engine/plugins/effects/BuiltInEffects.h"
#include "engine/plugins/scripting/MidiMachinePluginInstance.h"
#include "support/engine/AudioSystemTestSupport.h" // the engine tests' helpers

#include "bench/support/BudgetShare.h"
#include "bench/support/JuceBenchMain.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <memory>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

namespace korvane::bench
{

/** An actor that copies its input to both output channels, as a light player would. */
struct PassThroughActor : CadenzorActor
{
    bool processBlock (const juce::AudioSampleBuffer& in, juce::AudioSampleBuffer& out, int, int, juce::MidiBuffer&,
                       juce::MidiBuffer*, const AnalysisFrame*) override
    {
        for (int c = 0; c < out.getNumChannels(); ++c)
            out.copyFrom (c, 0, in, 0, 0, out.getNumSamples());
        return true;
    }
    juce::Component* getSubComponent (void*) override { return nullptr; }
};

/** Sets a player up as the program's heaviest usual chain: recognition of up to six notes, one MIDI
    Machine, the "mda JX10" instrument, the Direct effect feeding the first built-in cabinet, and the
    built-in room reverb. Returns the first load error, empty on success. */
inline juce::String loadFullPlayerChain (CadenzorEngine& engine, CadenzorPlayer& player)
{
    player.setPolyphony (6);
    player.setRecognitionMode (CadenzorPlayer::recognitionOn);

    const auto impulse = [] (int choiceIndex)
    {
        const auto& choice = BuiltInEffects::getImpulseChoices()[(size_t) choiceIndex];
        return juce::String (choice.kind) + "_" + juce::String (choice.seed);
    };
    struct Load
    {
        PluginSlot slot;
        juce::String identifier;
    };
    // Choice 0 is the first built-in cabinet, choice 4 the room.
    for (const auto& load :
         {Load{INSTRUMENT, "mda JX10"}, Load{EFFECT, "Direct"}, Load{CABINET, impulse (0)}, Load{REVERB, impulse (4)}})
    {
        juce::PluginDescription description;
        description.pluginFormatName = "Built-in";
        description.fileOrIdentifier = load.identifier;
        description.name = load.identifier;
        const auto error = loadPluginIntoSlot (player.getPluginManager (load.slot), engine, description, {}, 0);
        if (error.isNotEmpty())
            return error;
    }

    // One MIDI Machine: a script that doubles every note an octave up.
    const auto script = engine.getSubFolder (UserFolderChildren::midiMachine.name).getChildFile ("Bench Octaves.lua");
    script.replaceWithText ("function OnNote (c, p, v) Note (c, p, v) Note (c, p + 12, v) end\n");
    juce::PluginDescription machine;
    machine.pluginFormatName = MidiMachinePluginInstance::formatName;
    machine.fileOrIdentifier = script.getFullPathName();
    machine.name = "Bench Octaves";
    return loadPluginIntoSlot (player.getPluginManager (MIDI_MACHINE_1), engine, machine, {}, 0);
}

/** An engine in a temporary folder of its own (folderName), prepared for rate and block size, with its
    player set up by loadFullPlayerChain; null, with the benchmark skipped and told why, when that fails. */
inline std::unique_ptr<CadenzorEngine> makeFullPlayerEngine (benchmark::State& state, const char* folderName,
                                                             int sampleRate, int blockSize)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile (folderName);
    folder.createDirectory();
    auto engine = std::make_unique<CadenzorEngine> (folder, false);
    engine->prepare (sampleRate, blockSize);
    if (const auto error = loadFullPlayerChain (*engine, *engine->getPlayer (0)); error.isNotEmpty())
    {
        state.SkipWithError (error.toRawUTF8());
        return nullptr;
    }
    return engine;
}

/** Plays a looped signal into an engine one device block at a time, as the audio system would: a mono
    input, a stereo output and MIDI buffers made once, so a block allocates nothing of its own. */
class LoopedInput
{
public:
    LoopedInput (std::vector<float> signalToLoop, int blockSizeToUse)
        : signal (std::move (signalToLoop))
        , blockSize (blockSizeToUse)
        , signalBlocks ((int) signal.size() / blockSizeToUse)
        , in (1, blockSizeToUse)
        , out (2, blockSizeToUse)
    {
        if (signalBlocks < 1)
            throw std::invalid_argument ("the signal to loop is shorter than one block");
        midiOut.ensureSize (4096);
    }

    /** Feeds the next block of the signal to the engine, wrapping round at its end. */
    void playBlock (CadenzorEngine& engine)
    {
        nextInput();
        out.clear();
        midiOut.clear();
        engine.processAudioDevice (in, out, midi, &midiOut);
    }

    /** Moves on to the next block of the signal without playing it, for a caller that runs the chain's
        parts itself, and returns it. */
    const juce::AudioSampleBuffer& nextInput() noexcept
    {
        in.copyFrom (0, 0, signal.data() + (size_t) position * (size_t) blockSize, blockSize);
        position = (position + 1) % signalBlocks;
        ++blocksPlayed;
        return in;
    }

    int getBlocksPlayed() const noexcept { return blocksPlayed; }
    const juce::AudioSampleBuffer& getOutput() const noexcept { return out; }

private:
    std::vector<float> signal;
    int blockSize, signalBlocks, position = 0, blocksPlayed = 0;
    juce::AudioSampleBuffer in, out;
    juce::MidiBuffer midi, midiOut;
};

/** An audio system on the offline device, unpaced, looping a WAV file as its input and writing
    nothing; not started. */
inline std::unique_ptr<JuceAudioSystem> makeUnpacedOfflineSystem (const juce::File& inputFile, double sampleRate,
                                                                  int blockSize)
{
    JuceAudioSystem::Options options;
    options.offlineDevice.inputFile = inputFile;
    options.offlineDevice.loopInput = true;
    options.offlineDevice.paced = false;
    options.startMidiFinder = false;
    const auto deviceState = korvane::test::offlineDeviceState (sampleRate, blockSize);
    return std::make_unique<JuceAudioSystem> ("Korvane", nullptr, deviceState.get(), options);
}

/** Times a started, unpaced audio system for about one second of audio per iteration and reports its
    "budget_share", wall seconds per second of audio. whileWaiting (blocksCalledBack) runs between looks
    at the callback count, as the message thread's part of the work would. */
template <typename WhileWaiting>
void measureBudgetShare (benchmark::State& state, JuceAudioSystem& system, double sampleRate, int blockSize,
                         WhileWaiting whileWaiting)
{
    const int blocksPerIteration = (int) (sampleRate / blockSize);
    double audioSeconds = 0.0, wallSeconds = 0.0;
    for (auto _ : state)
    {
        const int first = system.getCallbackCount();
        const double t0 = juce::Time::getMillisecondCounterHiRes();
        for (int count = first; count - first < blocksPerIteration; count = system.getCallbackCount())
        {
            whileWaiting (count);
            std::this_thread::yield();
        }
        const double elapsed = (juce::Time::getMillisecondCounterHiRes() - t0) / 1000.0;
        state.SetIterationTime (elapsed);
        audioSeconds += blocksPerIteration * blockSize / sampleRate;
        wallSeconds += elapsed;
    }
    reportBudgetShare (state, wallSeconds, audioSeconds);
    state.SetItemsProcessed (state.iterations() * blocksPerIteration * blockSize);
}

} // namespace korvane::bench
