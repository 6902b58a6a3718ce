#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace sample_engine_test
{

/** A stereo block the engines write into, prefilled with a value to show that it gets overwritten. */
struct StereoBlock
{
    explicit StereoBlock (int numSamples, float fill = 0.0f)
        : left ((size_t) numSamples, fill)
        , right ((size_t) numSamples, fill)
    {
        channels[0] = left.data();
        channels[1] = right.data();
    }

    int size() const { return (int) left.size(); }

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
    return juce::MidiMessage::noteOn (1, note, (juce::uint8) velocity);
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

/** The power of x at one frequency, given in radians per sample (a phasor rotated sample by sample). */
template <typename Sample>
double dftPower (const Sample* x, int n, double radiansPerSample)
{
    const double cw = std::cos (radiansPerSample), sw = std::sin (radiansPerSample);
    double c = 1.0, s = 0.0, re = 0.0, im = 0.0;
    for (int i = 0; i < n; ++i)
    {
        re += x[i] * c;
        im += x[i] * s;
        const double nc = c * cw - s * sw;
        s = s * cw + c * sw;
        c = nc;
    }
    return re * re + im * im;
}

/** The frequency between low and high (1-cent grid) at which a Hann-windowed DFT of x peaks. */
inline double peakFrequency (const std::vector<float>& x, double sampleRate, double low, double high)
{
    const int n = (int) x.size();
    std::vector<double> windowed ((size_t) n);
    for (int i = 0; i < n; ++i)
        windowed[(size_t) i] = x[(size_t) i] * (0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * i / n));

    double best = low, bestPower = -1.0;
    for (double f = low; f <= high; f *= std::pow (2.0, 1.0 / 1200.0))
    {
        const double power = dftPower (windowed.data(), n, 2.0 * juce::MathConstants<double>::pi * f / sampleRate);
        if (power > bestPower)
        {
            bestPower = power;
            best = f;
        }
    }
    return best;
}

/** The strongest whole-cycle frequency of one loop of a periodic recording, searched from expected / 1.5
    to expected x 1.5 (exact DFT bins, since the loop holds whole cycles). */
inline double loopFundamental (const std::int16_t* loop, int length, double sampleRate, double expected)
{
    const int lowest = std::max (1, (int) std::floor (expected * length / sampleRate / 1.5));
    const int highest = (int) std::ceil (expected * length / sampleRate * 1.5);
    int bestBin = lowest;
    double bestPower = -1.0;
    for (int k = lowest; k <= highest; ++k)
    {
        const double power = dftPower (loop, length, 2.0 * juce::MathConstants<double>::pi * k / length);
        if (power > bestPower)
        {
            bestPower = power;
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

/** How far, in cents, a held note at velocity 100 sounds from its equal-tempered pitch at 44.1 kHz. */
template <typename Engine>
double pitchErrorCents (Engine& engine, int note)
{
    const auto sound = renderNote (engine, note, 100, 4096, 8192);
    const double expected = noteFrequency (note);
    return centsBetween (peakFrequency (sound, 44100.0, expected / 1.4, expected * 1.4), expected);
}

/** A block with no voice sounding overwrites both channels with zeros. */
template <typename Engine>
void expectIdleBlockWritesZeros (Engine& engine)
{
    StereoBlock block (256, 1.0f);
    run (engine, block);
    EXPECT_EQ (block.left, std::vector<float> (256, 0.0f));
    EXPECT_EQ (block.right, std::vector<float> (256, 0.0f));
}

/** After all-notes-off every sounding voice loses 1 % per sample: silent within 1536 samples (35 ms), one
    block more than the fade itself needs because a finished voice moved into a freed slot waits for the
    next block's pass. */
template <typename Engine>
void expectFastFadeToSilence (Engine& engine)
{
    const int sounding = engine.getNumActiveVoices();
    ASSERT_GT (sounding, 0);
    send (engine, {cc (123, 0)});
    for (int v = 0; v < sounding; ++v)
        EXPECT_FLOAT_EQ (engine.getVoice (v).decay, 0.99f);

    StereoBlock block (256);
    for (int i = 0; i < 6; ++i)
        run (engine, block);
    EXPECT_EQ (engine.getNumActiveVoices(), 0);
}

/** Two engines given the same notes, one of them with an extra controller first, sound the same. */
template <typename Engine>
void expectControllerChangesNothing (int controller, int value, std::initializer_list<juce::MidiMessage> notes)
{
    Engine plain, touched;
    juce::MidiBuffer plainMidi = midiOf (notes), touchedMidi = midiOf ({cc (controller, value)});
    touchedMidi.addEvents (plainMidi, 0, -1, 0);
    StereoBlock a (1024), b (1024);
    run (plain, a, plainMidi);
    run (touched, b, touchedMidi);
    EXPECT_EQ (a.left, b.left);
    EXPECT_EQ (a.right, b.right);
}

/** One row of a parameter text table: the texts of parameter index at value (program 0's own value
    when value is below 0). */
struct ParameterTextCase
{
    int index;
    float value;
    const char *name, *display, *label;
};

/** Checks name, display text and label of each row on a freshly built engine. */
template <typename Engine>
void expectParameterTexts (std::initializer_list<ParameterTextCase> cases)
{
    for (const auto& c : cases)
    {
        SCOPED_TRACE ("parameter " + std::to_string (c.index) + " at " + std::to_string (c.value));
        Engine fresh;
        if (c.value >= 0.0f)
            fresh.setParameter (c.index, c.value);
        char text[64];
        fresh.getParameterName (c.index, text);
        EXPECT_STREQ (text, c.name);
        fresh.getParameterDisplay (c.index, text);
        EXPECT_STREQ (text, c.display);
        fresh.getParameterLabel (c.index, text);
        EXPECT_STREQ (text, c.label);
    }
}

} // namespace sample_engine_test
