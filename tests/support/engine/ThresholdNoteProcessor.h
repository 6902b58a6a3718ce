#pragma once

#include "engine/processors/Processor2.h"

#include <array>
#include <atomic>
#include <cmath>

namespace korvane::test
{

/** A device-level processor for audio-system tests: copies input channel 0 to the first two outputs (or
    plays a sine there instead), adds a note-on to the MIDI output for every block whose input peak is
    above a threshold, and records what it was given without allocating, so that it can run inside the
    allocation counter. Read its records after the device has stopped (or from the block's own thread). */
struct ThresholdNoteProcessor : Processor2
{
    /** One incoming MIDI event as a block saw it. */
    struct SeenEvent
    {
        int block = 0;
        int position = 0;
        int note = 0;
    };

    // Settings.
    float threshold = 0.1f;
    bool copyInput = true;
    float toneAmplitude = 0.0f; // a sine on both outputs when above 0 (1 kHz at 48 kHz)
    int noteNumber = 60;

    // Records.
    std::atomic<int> prepares{0}, releases{0}, blocks{0};
    std::atomic<int> preparedRate{0}, preparedBlockSize{0};
    std::atomic<int> lastInputChannels{-1}, lastOutputChannels{-1}, lastSamples{-1};
    std::atomic<bool> sawNullMidiOut{false};
    std::atomic<float> inputPeak{0.0f};
    std::array<SeenEvent, 1024> seen{};
    std::atomic<int> numSeen{0};

    void prepare (int sampleRate, int blockSize) override
    {
        ++prepares;
        preparedRate = sampleRate;
        preparedBlockSize = blockSize;
    }

    void release() override { ++releases; }

    int processAudioDevice (const juce::AudioSampleBuffer& in, juce::AudioSampleBuffer& out, juce::MidiBuffer& midi,
                            juce::MidiBuffer* midiOut) override
    {
        const int block = blocks++;
        lastInputChannels = in.getNumChannels();
        lastOutputChannels = out.getNumChannels();
        lastSamples = out.getNumSamples();
        if (midiOut == nullptr)
            sawNullMidiOut = true;

        for (const auto event : midi)
        {
            const int index = numSeen.load();
            if (index < (int) seen.size())
            {
                seen[(size_t) index] = {block, event.samplePosition, event.getMessage().getNoteNumber()};
                numSeen = index + 1;
            }
        }

        const float peak = in.getNumChannels() > 0 ? in.getMagnitude (0, 0, in.getNumSamples()) : 0.0f;
        if (peak > inputPeak.load())
            inputPeak = peak;

        for (int channel = 0; channel < juce::jmin (2, out.getNumChannels()); ++channel)
        {
            if (copyInput && in.getNumChannels() > 0)
                out.copyFrom (channel, 0, in, 0, 0, out.getNumSamples());
            if (toneAmplitude > 0.0f)
                for (int i = 0; i < out.getNumSamples(); ++i)
                    out.addSample (channel, i,
                                   toneAmplitude * (float) std::sin (tonePhase + 2.0 * juce::MathConstants<double>::pi *
                                                                                     1000.0 * i / 48000.0));
        }
        tonePhase =
            std::fmod (tonePhase + 2.0 * juce::MathConstants<double>::pi * 1000.0 * out.getNumSamples() / 48000.0,
                       2.0 * juce::MathConstants<double>::pi);

        if (midiOut != nullptr && peak > threshold)
            midiOut->addEvent (juce::MidiMessage::noteOn (1, noteNumber, (juce::uint8) 100), 0);
        return 0;
    }

    bool processBlock (const juce::AudioSampleBuffer&, juce::AudioSampleBuffer&, int, int, juce::MidiBuffer&,
                       juce::MidiBuffer*, const AnalysisFrame*) override
    {
        return false;
    }

private:
    double tonePhase = 0.0;
};

} // namespace korvane::test
