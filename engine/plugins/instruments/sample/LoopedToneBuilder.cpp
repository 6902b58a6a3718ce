/*
 * Synthesises a tone by summing sine partials and a noise burst in double precision, then scaling
 * the sum to 16-bit samples. Partials and the strike are collected first, and render reads them
 * without changing them, so they must be added before it is called. Loop start and length are
 * fixed at construction because each partial's frequency is fitted to the loop as it is added.
 */
#include "engine/plugins/instruments/sample/LoopedToneBuilder.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double twoPi = 6.283185307179586476925286766559;

// A recording fades in over half a millisecond, so it does not start with a click of its own.
constexpr double fadeInSeconds = 0.0005;
} // namespace

LoopedToneBuilder::LoopedToneBuilder (double rate, int start, int length)
    : sampleRate (rate)
    , loopStart (start)
    , loopLength (length)
{
}

double LoopedToneBuilder::loopFrequency (double frequency) const noexcept
{
    // With a loop of 4400 samples at 32000 Hz, 65.41 Hz gives 8.99 cycles, rounded to 9, so the
    // partial sounds at 65.45 Hz. The minimum of one cycle keeps very low partials from becoming 0
    // Hz.
    const double cycles = std::max (1.0, std::round (frequency * loopLength / sampleRate));
    return cycles * sampleRate / loopLength;
}

void LoopedToneBuilder::addPartial (double frequency, double amplitude, double decaySeconds)
{
    const double fitted = loopFrequency (frequency);
    // The limit is tested after fitting, since rounding can move a partial across it.
    if (fitted >= 0.45 * sampleRate)
        return;

    partials.push_back ({twoPi * fitted / sampleRate, amplitude, std::exp (-1.0 / (decaySeconds * sampleRate))});
}

void LoopedToneBuilder::addStrike (double amplitude, double decaySeconds, double lowPass, std::uint32_t seed)
{
    // A second call replaces the strike, whereas partials accumulate.
    strikeAmplitude = amplitude;
    strikeDecayPerSample = std::exp (-1.0 / (decaySeconds * sampleRate));
    strikeLowPass = lowPass;
    strikeSeed = seed != 0 ? seed : 1;
}

void LoopedToneBuilder::render (std::int16_t* dest, int length, double peak) const
{
    const int computed = std::min (length, loopStart + loopLength);
    std::vector<double> signal ((size_t) length, 0.0);

    // Each partial runs as a rotating phasor; its amplitude decays until the loop starts and then holds.
    for (const auto& partial : partials)
    {
        const double rotateCos = std::cos (partial.radiansPerSample);
        const double rotateSin = std::sin (partial.radiansPerSample);
        double c = 1.0, s = 0.0, amplitude = partial.amplitude;

        for (int i = 0; i < computed; ++i)
        {
            signal[(size_t) i] += amplitude * s;
            const double nextC = c * rotateCos - s * rotateSin;
            s = s * rotateCos + c * rotateSin;
            c = nextC;
            if (i + 1 < loopStart)
                amplitude *= partial.decayPerSample;
        }
    }

    if (strikeAmplitude > 0.0)
    {
        std::uint32_t state = strikeSeed;
        double envelope = strikeAmplitude, filtered = 0.0;
        // Noise does not repeat, so it must stop before the loop.
        for (int i = 0; i < std::min (loopStart, computed); ++i)
        {
            state = state * 1664525u + 1013904223u;
            // The top 24 bits map to the range from -1 up to just below 1.
            const double white = (double) (state >> 8) / 8388608.0 - 1.0;
            filtered += strikeLowPass * (white - filtered);
            signal[(size_t) i] += envelope * filtered;
            envelope *= strikeDecayPerSample;
        }
    }

    const int fadeIn = std::max (1, (int) (fadeInSeconds * sampleRate));
    for (int i = 0; i < std::min (fadeIn, computed); ++i)
        signal[(size_t) i] *= (double) i / fadeIn;

    // Ascending order lets a tail longer than one loop read samples already copied here.
    for (int i = computed; i < length; ++i)
        signal[(size_t) i] = signal[(size_t) (i - loopLength)];

    double largest = 0.0;
    for (const double value : signal)
        largest = std::max (largest, std::abs (value));

    // A silent signal gets scale 0, which avoids dividing by zero.
    const double scale = largest > 0.0 ? peak * 32767.0 / largest : 0.0;
    for (int i = 0; i < length; ++i)
        dest[i] = (std::int16_t) std::clamp (std::lround (signal[(size_t) i] * scale), -32768l, 32767l);
}
