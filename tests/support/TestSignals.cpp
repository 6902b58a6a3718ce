/*
 * Synthesises mono float buffers for tests from plain formulas, so the same arguments describe the
 * same signal on each run. The pitched tones are sums of sines at multiples of the fundamental,
 * scaled so that the peak stays within the requested amplitude. A chord is built by mixing plucks,
 * and append joins finished pieces into a longer recording.
 */
#include "support/TestSignals.h"

#include <cmath>
#include <random>

namespace korvane::test
{

namespace
{
constexpr double twoPi = 6.283185307179586476925286766559;
}

double TestSignals::midiToHz (double note)
{
    // Twelve notes double the frequency: 81 gives 880 Hz and 57 gives 220 Hz.
    return 440.0 * std::pow (2.0, (note - 69.0) / 12.0);
}

std::vector<float> TestSignals::sine (double hz, double sampleRate, int numSamples, float amplitude)
{
    std::vector<float> out ((size_t) numSamples);
    for (int i = 0; i < numSamples; ++i)
        out[(size_t) i] = (float) (amplitude * std::sin (twoPi * hz * i / sampleRate));
    return out;
}

std::vector<float> TestSignals::harmonicTone (double hz, double sampleRate, int numSamples, int numHarmonics,
                                              float amplitude)
{
    std::vector<float> out ((size_t) numSamples, 0.0f);
    // The partial amplitudes add up to amplitude: with two harmonics norm is 1.5, and they get 2/3
    // and 1/3 of it.
    double norm = 0.0;
    for (int k = 1; k <= numHarmonics; ++k)
        norm += 1.0 / k;
    for (int k = 1; k <= numHarmonics; ++k)
    {
        // A partial at or above half the sample rate would alias to a false pitch. norm still
        // includes the dropped ones, so a high tone comes out quieter.
        if (hz * k >= sampleRate * 0.5)
            break;
        const double a = amplitude / (k * norm);
        for (int i = 0; i < numSamples; ++i)
            out[(size_t) i] += (float) (a * std::sin (twoPi * hz * k * i / sampleRate));
    }
    return out;
}

std::vector<float> TestSignals::pluck (double hz, double sampleRate, int numSamples, float amplitude,
                                       double decaySeconds)
{
    std::vector<float> out ((size_t) numSamples, 0.0f);
    const int numHarmonics = 12;
    double norm = 0.0;
    for (int k = 1; k <= numHarmonics; ++k)
        norm += 1.0 / k;
    // A linear rise over 2 ms, about 88 samples at 44100 Hz, avoids a click at the start.
    const double attackSamples = 0.002 * sampleRate;
    for (int k = 1; k <= numHarmonics; ++k)
    {
        if (hz * k >= sampleRate * 0.45)
            break;
        const double a = amplitude / (k * norm);
        // With decaySeconds at 1.5, the first partial fades with a time constant of 1.5 s and the
        // twelfth with 1.5 / 4.3, about 0.35 s.
        const double tau = decaySeconds / (1.0 + 0.3 * (k - 1));
        for (int i = 0; i < numSamples; ++i)
        {
            const double t = i / sampleRate;
            const double attack = i < attackSamples ? i / attackSamples : 1.0;
            out[(size_t) i] += (float) (a * attack * std::exp (-t / tau) * std::sin (twoPi * hz * k * t));
        }
    }
    return out;
}

std::vector<float> TestSignals::chord (const std::vector<int>& midiNotes, double sampleRate, int numSamples,
                                       float amplitude)
{
    std::vector<float> out ((size_t) numSamples, 0.0f);
    // No notes gives silence, and keeps the division below from dividing by zero.
    if (midiNotes.empty())
        return out;
    // Six notes at 0.6 get 0.1 each, so the mix cannot exceed amplitude.
    const float each = amplitude / (float) midiNotes.size();
    for (int note : midiNotes)
    {
        const auto tone = pluck (midiToHz (note), sampleRate, numSamples, each);
        for (size_t i = 0; i < out.size(); ++i)
            out[i] += tone[i];
    }
    return out;
}

std::vector<float> TestSignals::noise (double, int numSamples, float amplitude, unsigned seed)
{
    // A generator made afresh from the seed repeats the same samples on each call.
    std::mt19937 gen (seed);
    std::uniform_real_distribution<float> dist (-amplitude, amplitude);
    std::vector<float> out ((size_t) numSamples);
    for (auto& s : out)
        s = dist (gen);
    return out;
}

std::vector<float> TestSignals::silence (int numSamples)
{
    return std::vector<float> ((size_t) numSamples, 0.0f);
}

void TestSignals::append (std::vector<float>& a, const std::vector<float>& b)
{
    // b must be a different vector from a, because insert may not read from the vector it grows.
    a.insert (a.end(), b.begin(), b.end());
}

} // namespace korvane::test
