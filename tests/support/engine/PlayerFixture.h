// An engine with its real player in a user folder of its own, and helpers to run blocks through it.
#pragma once

#include "engine/core/CadenzorEngine.h"
#include "engine/player/CadenzorPlayer.h"
#include "engine/plugins/ProcessorFactory.h"
#include "support/AllocationCounter.h"
#include "support/TemporaryFolder.h"
#include "support/engine/RecordingLauncher.h"
#include "support/engine/TestPluginInstances.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace korvane::test
{

inline juce::PluginDescription makeDescription (const juce::String& format, const juce::String& identifier,
                                                const juce::String& name = "Test")
{
    juce::PluginDescription description;
    description.pluginFormatName = format;
    description.fileOrIdentifier = identifier;
    description.name = name;
    return description;
}

/** A processor around a test instance whose output is its input times gain (an inverter at -1). */
inline VSTHostProcessor::Ptr makeGainProcessor (float gain, std::shared_ptr<InstanceLog> log = nullptr)
{
    auto instance = std::make_unique<TestInstance> (2, 2, 0.0f, std::move (log));
    instance->gain = gain;
    return VSTHostProcessor::create (std::move (instance), VSTHostProcessor::builtInEffectKind);
}

class PlayerTest : public ::testing::Test
{
protected:
    static constexpr int rate = 44100;
    static constexpr int blockSize = 256;

    void SetUp() override
    {
        base = folder.getFile();
        ASSERT_TRUE (base.isDirectory());
        engine = std::make_unique<CadenzorEngine> (base, false);
        engine->getPlatform().setLauncher (std::make_unique<RecordingLauncher> (launched));
        player = engine->getPlayer (0);
        ASSERT_NE (player, nullptr);
    }

    void TearDown() override { engine = nullptr; }

    void prepare (int sampleRate = rate, int size = blockSize) { engine->prepare (sampleRate, size); }

    /** Loads a description into a slot and expects it to work. */
    void load (PluginSlot slot, const juce::String& format, const juce::String& identifier)
    {
        const auto error =
            loadPluginIntoSlot (player->getPluginManager (slot), *engine, makeDescription (format, identifier), {}, 0);
        ASSERT_TRUE (error.isEmpty()) << error;
    }

    /** Runs one device block of a mono input; the device's MIDI output is collected in midiOut. */
    void runBlock (const float* input, int numSamples, juce::MidiBuffer midi = {})
    {
        in.setSize (1, numSamples, false, false, true);
        if (input != nullptr)
            in.copyFrom (0, 0, input, numSamples);
        else
            in.clear();
        out.setSize (2, numSamples, false, false, true);
        out.clear();
        midiOut.clear();
        engine->processAudioDevice (in, out, midi, &midiOut);
    }

    void runConstantBlock (float value, int numSamples = blockSize)
    {
        std::vector<float> samples ((size_t) numSamples, value);
        runBlock (samples.data(), numSamples);
    }

    float outputSample (int channel = 0, int index = 0) const { return out.getSample (channel, index); }

    /** The heap allocations of numBlocks whole device blocks (input from signal, or silence when null;
        the same MIDI each block), counted after the caller's warm-up; the last block's MIDI output is
        left in midiOut and its audio in out. */
    std::size_t allocationsOverBlocks (const float* signal, int numBlocks, const juce::MidiBuffer& midi)
    {
        juce::AudioSampleBuffer input (1, blockSize);
        out.setSize (2, blockSize);
        juce::MidiBuffer deviceMidi;
        MidiBlock::prepare (deviceMidi);
        MidiBlock::prepare (midiOut);
        input.clear();

        korvane::test::AllocationCounter counter;
        for (int k = 0; k < numBlocks; ++k)
        {
            if (signal != nullptr)
                input.copyFrom (0, 0, signal + (size_t) k * blockSize, blockSize);
            out.clear();
            MidiBlock::copy (midi, deviceMidi);
            midiOut.clear();
            engine->processAudioDevice (input, out, deviceMidi, &midiOut);
        }
        return counter.getCount();
    }

    /** The note numbers of the note-ons with velocity above 0 in a buffer. */
    static std::vector<int> noteOnsOf (const juce::MidiBuffer& midi)
    {
        std::vector<int> notes;
        for (const auto event : midi)
            if (event.numBytes == 3 && (event.data[0] & 0xf0) == 0x90 && event.data[2] > 0)
                notes.push_back (event.data[1]);
        return notes;
    }

    TemporaryFolder folder{"korvane-player"};
    juce::File base;
    std::unique_ptr<CadenzorEngine> engine;
    CadenzorPlayer* player = nullptr;
    juce::StringArray launched;
    juce::AudioSampleBuffer in, out;
    juce::MidiBuffer midiOut;
};

} // namespace korvane::test
