#pragma once

#include <array>
#include <cstdint>
#include <cstring>

/** The voice handling that the two sample engines share: voice allocation with quietest-voice stealing,
    the fixed-point playback position with its loop, interpolation, detuning, and the removal of finished
    voices. Each engine's voice extends SampleVoice.
*/

/** The part of a voice that the shared playback reads: position, loop and envelope. */
struct SampleVoice
{
    int step = 0;     /**< Playback increment, 16.16 fixed point (65536 = one table sample per output sample). */
    int fraction = 0; /**< Fractional part of the position (0-65535). */
    int position = 0; /**< Sample index into the table. */
    int end = 0;      /**< Last loop index. */
    int loop = 0;     /**< Loop length: passing end jumps back by this many samples. */
    float envelope = 0.0f;
    float decay = 0.99f; /**< Per-sample multiplier of the envelope. */
};

/** One stored program of a sample engine, 72 bytes exactly as the wrapper saves it. */
struct SampleEngineProgram
{
    static constexpr int numParameters = 12;

    float param[numParameters]; /**< Parameters 0-11, each 0 to 1. */
    char name[24];              /**< Zero-terminated name of at most 23 characters; zeros after it. */
};

static_assert (sizeof (SampleEngineProgram) == 72, "the saved state holds the record byte for byte");

/** A factory program: its name and parameter values. */
struct SampleEnginePreset
{
    const char* name;
    float param[SampleEngineProgram::numParameters];
};

/** Fills program records from their presets. */
template <std::size_t N>
void fillSampleEnginePrograms (std::array<SampleEngineProgram, N>& programs, const SampleEnginePreset* presets) noexcept
{
    for (std::size_t i = 0; i < N; ++i)
    {
        std::memcpy (programs[i].param, presets[i].param, sizeof (programs[i].param));
        std::memset (programs[i].name, 0, sizeof (programs[i].name));
        std::strncpy (programs[i].name, presets[i].name, sizeof (programs[i].name) - 1);
    }
}

/** The slot for a new note: the next free voice while fewer than limit sound, else the quietest of voices
    0 to limit - 1 (the first on ties). */
template <typename Voice, std::size_t N>
int allocateSampleVoice (std::array<Voice, N>& voices, int& activeVoices, int limit) noexcept
{
    if (activeVoices < limit)
        return activeVoices++;

    int index = 0;
    float quietest = 99.0f;
    for (int v = 0; v < limit && v < (int) N; ++v)
        if (voices[(std::size_t) v].envelope < quietest)
        {
            quietest = voices[(std::size_t) v].envelope;
            index = v;
        }
    return index;
}

/** The detuning in semitones of a note: fine tuning, a fixed pseudo-random spread per key, and the
    stretch that widens the treble. */
inline float sampleEngineDetune (int note, float fine, float random, float stretch) noexcept
{
    const int k = (note - 60) * (note - 60);
    float tune = fine + random * ((float) (k % 13) - 6.5f);
    if (note > 60)
        tune += stretch * (float) k;
    return tune;
}

/** Advances a voice by its 16.16 step and wraps it into its loop. */
template <typename Voice>
void advanceSampleVoice (Voice& voice) noexcept
{
    voice.fraction += voice.step;
    voice.position += voice.fraction >> 16;
    voice.fraction &= 0xffff;
    while (voice.position > voice.end) // one jump at any sensible rate; more only at absurdly low ones
        voice.position -= voice.loop;
}

/** The table value between position and position + 1 at a 16-bit fraction. */
inline int interpolateSample (const std::int16_t* waves, int position, int fraction) noexcept
{
    const int a = waves[position];
    const int b = waves[position + 1];
    return a + (int) (((std::int64_t) (b - a) * fraction) >> 16);
}

/** Drops the voices whose envelope fell below 0.0001, each replaced by the last active voice (which is not
    tested again in this pass), so the active voices stay a dense prefix. */
template <typename Voice, std::size_t N>
void removeFinishedSampleVoices (std::array<Voice, N>& voices, int& activeVoices) noexcept
{
    for (int v = 0; v < activeVoices; ++v)
        if (voices[(std::size_t) v].envelope < 0.0001f)
            voices[(std::size_t) v] = voices[(std::size_t) --activeVoices];
}
