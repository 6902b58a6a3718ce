#pragma once

#include <vector>

namespace korvane::test
{

/** Test signals made by our own code: tones, plucks, chords and noise, as mono float samples. */
struct TestSignals
{
    /** Frequency in Hz of a MIDI note (A4 = 69 = 440 Hz). */
    static double midiToHz (double note);

    /** A steady sine of the given amplitude. */
    static std::vector<float> sine (double hz, double sampleRate, int numSamples, float amplitude = 0.5f);

    /** A steady tone of `numHarmonics` partials with amplitudes falling as 1/k. */
    static std::vector<float> harmonicTone (double hz, double sampleRate, int numSamples, int numHarmonics = 10,
                                            float amplitude = 0.5f);

    /** A plucked-string tone: partials with 1/k amplitudes, a short attack and an exponential decay
        that is faster for higher partials. */
    static std::vector<float> pluck (double hz, double sampleRate, int numSamples, float amplitude = 0.5f,
                                     double decaySeconds = 1.5);

    /** The sum of plucks of several MIDI notes, each at amplitude / number of notes. */
    static std::vector<float> chord (const std::vector<int>& midiNotes, double sampleRate, int numSamples,
                                     float amplitude = 0.6f);

    /** Uniform white noise from a fixed seed. */
    static std::vector<float> noise (double sampleRate, int numSamples, float amplitude = 0.1f, unsigned seed = 1);

    /** `numSamples` zeros. */
    static std::vector<float> silence (int numSamples);

    /** Appends b to a. */
    static void append (std::vector<float>& a, const std::vector<float>& b);
};

} // namespace korvane::test
