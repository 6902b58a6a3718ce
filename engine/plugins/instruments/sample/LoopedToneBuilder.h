#pragma once

#include <cstdint>
#include <vector>

/** Builds one looped recording of a sample engine's table from decaying sine partials and a strike noise.

    Every partial is moved to a whole number of cycles per loop, and from the loop's first sample on each
    partial holds the amplitude it had reached there, so the loop region repeats exactly and the jump at
    its end is seamless. The strike noise dies out before the loop begins.

    @code
    LoopedToneBuilder tone (22050.0, loopStart, loopLength);
    tone.addPartial (261.6, 1.0, 2.5);
    tone.addStrike (0.3, 0.004, 0.4, 17);
    tone.render (table + pos, length, 0.85);
    @endcode
*/
class LoopedToneBuilder
{
public:
    //==============================================================================
    /** loopStart is the offset of the loop's first sample from the start of the recording. */
    LoopedToneBuilder (double sampleRate, int loopStart, int loopLength);

    /** Adds a partial of the given frequency (moved to whole cycles per loop), start amplitude and decay
        time constant in seconds. Partials that would sit at or above 0.45 of the sample rate are left out. */
    void addPartial (double frequency, double amplitude, double decaySeconds);

    /** Adds low-passed noise that starts with the recording and decays with the given time constant;
        lowPass is the one-pole coefficient (1 leaves the noise white). */
    void addStrike (double amplitude, double decaySeconds, double lowPass, std::uint32_t seed);

    //==============================================================================
    /** Renders length samples (at least loopStart + loopLength) as 16-bit values whose largest magnitude
        is peak (a fraction of full scale). Samples past the first loop repeat it. */
    void render (std::int16_t* dest, int length, double peak) const;

    /** The frequency a partial of the given frequency is given, a whole number of cycles per loop. */
    double loopFrequency (double frequency) const noexcept;

private:
    struct Partial
    {
        double radiansPerSample;
        double amplitude;
        double decayPerSample;
    };

    double sampleRate;
    int loopStart;
    int loopLength;
    std::vector<Partial> partials;
    double strikeAmplitude = 0.0, strikeDecayPerSample = 0.0, strikeLowPass = 1.0;
    std::uint32_t strikeSeed = 1;
};
