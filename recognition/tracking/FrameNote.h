#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

/** One measured partial of a tracked note. */
struct Harmonic
{
    std::int32_t number = 1;    ///< harmonic number 1..11 (1 = fundamental)
    std::int32_t bin = 0;       ///< bin in the frame's main 1024-bin spectrum; 0 when unknown
    double frequencyHz = 0.0;   ///< measured frequency; 0 until measured
    float peakAmplitude = 0.0f; ///< peak-held level
};

/** One note followed by a tracker: pitch and loudness history, velocity, brightness and harmonics.

    The two 20-entry rings follow one rule: a push first advances the index modulo 20 and then writes,
    so the newest entry is the one at the index. Everything is held inline, so copying never allocates.
*/
struct FrameNote
{
    static constexpr int ringLength = 20;
    static constexpr int numHarmonics = 11;

    std::int32_t frames = 0;     ///< frames since the note started (1 in the frame it starts)
    bool bent = false;           ///< the measured pitch has moved away from referencePitch
    float referencePitch = 0.0f; ///< fractional MIDI pitch bends are measured against
    std::int32_t channel = 1;    ///< MIDI channel; recognised notes use 1
    std::int32_t pitch = 0;      ///< MIDI note number
    std::int32_t string = 0;     ///< string the note was fitted to (0 = lowest)
    float pitchRing[ringLength] = {};
    std::int32_t pitchIndex = 0;
    float brightness = 0.0f;
    float loudness = 0.0f; ///< 0..1, from a received note-data message on the MIDI side
    float velocity = 100.0f;
    float loudnessRing[ringLength] = {};
    std::int32_t loudnessIndex = 0;
    std::array<Harmonic, numHarmonics> harmonics = makeHarmonics();

    //==============================================================================
    /** Advances a ring index modulo the ring length (always non-negative). */
    static constexpr std::int32_t advance (std::int32_t index, std::int32_t steps = 1) noexcept
    {
        const std::int32_t i = (index + steps) % ringLength;
        return i < 0 ? i + ringLength : i;
    }

    void pushPitch (float value) noexcept
    {
        pitchIndex = advance (pitchIndex);
        pitchRing[pitchIndex] = value;
    }

    void pushLoudness (float value) noexcept
    {
        loudnessIndex = advance (loudnessIndex);
        loudnessRing[loudnessIndex] = value;
    }

    float newestPitch() const noexcept { return pitchRing[advance (pitchIndex, 0)]; }
    float newestLoudness() const noexcept { return loudnessRing[advance (loudnessIndex, 0)]; }

    /** The pitch entry `age` frames before the newest (0 = newest). */
    float pitchAgo (int age) const noexcept { return pitchRing[advance (pitchIndex, -age)]; }
    /** The loudness entry `age` frames before the newest (0 = newest). */
    float loudnessAgo (int age) const noexcept { return loudnessRing[advance (loudnessIndex, -age)]; }

    /** Starts the note afresh: zeroed rings and levels, frames 1, not bent, the reference at the start
        pitch, and both rings primed with 16 pushes (entries 1..16 hold the value, both indexes end at 16). */
    void init (std::int32_t channel, std::int32_t pitch, std::int32_t velocity, float startPitch,
               std::int32_t string) noexcept;

    /** Pushes one pitch sample (fractional MIDI pitch), follows the reference pitch during the first
        50 ms and then marks the note bent once the newest 20 ms move more than 0.33 semitone away. */
    void addPitchSample (float sample, float periodMs) noexcept;

    /** max (0, w / 5 - 0.2), w being the sum of (number / 11)^2 x peak level over the harmonics; 0 when
        the levels sum to 0 or less. */
    float computeBrightness() const noexcept;

    /** The mean of the newest count entries of the pitch ring, newest first (count is limited to the ring). */
    float meanOfNewestPitches (int count) const noexcept;

    /** Eleven harmonics numbered 1..11. */
    static std::array<Harmonic, numHarmonics> makeHarmonics() noexcept
    {
        std::array<Harmonic, numHarmonics> h{};
        for (int k = 0; k < numHarmonics; ++k)
            h[(std::size_t) k].number = k + 1;
        return h;
    }
};
