#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace sample_engine_test
{

/** A stereo block the engines write into, prefilled with a value to show that it gets overwritten. */
struct StereoBlock
{
    explicit StereoBlock (int numSamples, float fill = 0.0f)
        : left ((size_t)numSamples, fill)
        , right ((size_t)numSamples, fill)
    {
        channels[0] = left.data();
        channels[1] = right.data();
    }

    int size() const { return (int)left.size(); }

    std::vector<float> left, right;
    float* channels[2];
};

inline juce::MidiBuffer midiOf (std::initializer_list<juce::MidiMessage> messages)
{
    juce::MidiBuffer buffer;
    for (const auto& message : messages)
        buffer.addEvent (message, 0);
    return buffer;
}

inline juce::MidiMessage on (int note, int velocity)
{
    return juce::MidiMessage::noteOn (1, note, (juce::uint8)velocity);
}

inline juce::MidiMessage off (int note)
{
    return juce::MidiMessage::noteOff (1, note);
}

inline juce::MidiMessage cc (int controller, int value)
{
    return juce::MidiMessage::controllerEvent (1, controller, value);
}

/** Runs one block of the engine with the given MIDI. */
template <typename Engine>
void run (Engine& engine, StereoBlock& block, juce::MidiBuffer midi = {})
{
    engine.process (0, block.channels, block.size(), midi);
}

/** Runs the engine's MIDI intake alone (a block of no samples). */
template <typename Engine>
void send (Engine& engine, std::initializer_list<juce::MidiMessage> messages)
{
    StereoBlock none (0);
    run (engine, none, midiOf (messages));
}

/** The frequency between low and high (1-cent grid) at which a Hann-windowed DFT of x peaks. */
inline double peakFrequency (const std::vector<float>& x, double sampleRate, double low, double high)
{
    const int n = (int)x.size();
    std::vector<double> windowed ((size_t)n);
    for (int i = 0; i < n; ++i)
        windowed[(size_t)i] = x[(size_t)i] * (0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * i / n));

    double best = low, bestPower = -1.0;
    for (double f = low; f <= high; f *= std::pow (2.0, 1.0 / 1200.0))
    {
        const double w = 2.0 * juce::MathConstants<double>::pi * f / sampleRate;
        const double cw = std::cos (w), sw = std::sin (w);
        double c = 1.0, s = 0.0, re = 0.0, im = 0.0;
        for (int i = 0; i < n; ++i)
        {
            re += windowed[(size_t)i] * c;
            im += windowed[(size_t)i] * s;
            const double nc = c * cw - s * sw;
            s = s * cw + c * sw;
            c = nc;
        }
        if (re * re + im * im > bestPower)
        {
            bestPower = re * re + im * im;
            best = f;
        }
    }
    return best;
}

/** The strongest whole-cycle frequency of one loop of a periodic recording, searched from expected / 1.5
    to expected x 1.5 (exact DFT bins, since the loop holds whole cycles). */
inline double loopFundamental (const std::int16_t* loop, int length, double sampleRate, double expected)
{
    const int lowest = std::max (1, (int)std::floor (expected * length / sampleRate / 1.5));
    const int highest = (int)std::ceil (expected * length / sampleRate * 1.5);
    int bestBin = lowest;
    double bestPower = -1.0;
    for (int k = lowest; k <= highest; ++k)
    {
        const double w = 2.0 * juce::MathConstants<double>::pi * k / length;
        const double cw = std::cos (w), sw = std::sin (w);
        double c = 1.0, s = 0.0, re = 0.0, im = 0.0;
        for (int i = 0; i < length; ++i)
        {
            re += loop[i] * c;
            im += loop[i] * s;
            const double nc = c * cw - s * sw;
            s = s * cw + c * sw;
            c = nc;
        }
        if (re * re + im * im > bestPower)
        {
            bestPower = re * re + im * im;
            bestBin = k;
        }
    }
    return bestBin * sampleRate / length;
}

inline double centsBetween (double frequency, double reference)
{
    return 1200.0 * std::log2 (frequency / reference);
}

inline double noteFrequency (int note)
{
    return 440.0 * std::pow (2.0, (note - 69) / 12.0);
}

/** Renders a held note for a while, then returns the next numSamples of the left channel. */
template <typename Engine>
std::vector<float> renderNote (Engine& engine, int note, int velocity, int skipSamples, int numSamples)
{
    StereoBlock skip (skipSamples);
    run (engine, skip, midiOf ({on (note, velocity)}));
    StereoBlock kept (numSamples);
    run (engine, kept);
    return kept.left;
}

} // namespace sample_engine_test
