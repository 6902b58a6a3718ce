// A synthetic chord played into the controller's engine as an audio device would, so the views get the
// recogniser's real frames through the engine's update.
#pragma once

#include "app/controller/KorvaneInterface.h"
#include "engine/core/CadenzorEngine.h"
#include "support/TestSignals.h"

#include <vector>

namespace korvane::test
{

/** Runs count engine blocks of silence (of the block size the engine was prepared with, 256 here) as the
    audio device would; every MIDI message the device was given, in order. */
inline std::vector<juce::MidiMessage> runSilentBlocks (CadenzorEngine& engine, int count, int blockSize = 256)
{
    std::vector<juce::MidiMessage> sent;
    juce::AudioSampleBuffer in (1, blockSize), out (2, blockSize);
    for (int i = 0; i < count; ++i)
    {
        in.clear();
        out.clear();
        juce::MidiBuffer midi, midiOut;
        engine.processAudioDevice (in, out, midi, &midiOut);
        for (const auto event : midiOut)
            sent.push_back (event.getMessage());
    }
    return sent;
}

/** Prepares the controller's engine and starts recognition; play runs a chord through it block by block.
    @code
    EngineChordPlayer player (*controller);
    player.play (chord, 1.0, [&] { tuner.updatePitches(); });
    @endcode
*/
class EngineChordPlayer
{
public:
    static constexpr int rate = 44100;
    static constexpr int blockSize = 256;
    /** The controller ticks (the engine's update) once per this many blocks, about every 35 ms. */
    static constexpr int blocksPerTick = 6;

    explicit EngineChordPlayer (KorvaneInterface& controllerToUse)
        : controller (controllerToUse)
    {
        controller.setPolyphony (6);
        controller.getEngine()->prepare (rate, blockSize);
        controller.startRecognition();
    }

    /** Plays the chord for seconds after a short silence (so it starts as a fresh attack), calling
        afterTick after every tick of the controller. */
    template <typename AfterTick>
    void play (const std::vector<int>& chord, double seconds, AfterTick&& afterTick)
    {
        auto signal = TestSignals::silence (blockSize * 8);
        TestSignals::append (signal, TestSignals::chord (chord, rate, (int) (seconds * rate)));

        juce::AudioSampleBuffer in (1, blockSize), out (2, blockSize);
        juce::MidiBuffer midi, midiOut;
        int block = 0;
        for (size_t start = 0; start + blockSize <= signal.size(); start += blockSize)
        {
            in.copyFrom (0, 0, signal.data() + start, blockSize);
            out.clear();
            midi.clear();
            midiOut.clear();
            controller.getEngine()->processAudioDevice (in, out, midi, &midiOut);
            if (++block % blocksPerTick == 0)
            {
                controller.tick();
                afterTick();
            }
        }
    }

private:
    KorvaneInterface& controller;
};

} // namespace korvane::test
