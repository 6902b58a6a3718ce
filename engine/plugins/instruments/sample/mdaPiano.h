#pragma once

#include "engine/plugins/instruments/sample/SampleEnginePlayback.h"
#include "engine/plugins/instruments/sample/SampleKeygroup.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cstdint>

/** The sound engine of the built-in instrument "mda Piano": a sampled piano of fifteen looped keygroups.

    Each voice replays its keygroup's recording at the note's pitch with a fixed-point phase accumulator
    and linear interpolation, decays exponentially and runs through its own muffling low-pass; harder
    strikes shift the keygroup choice (hardness), keys are placed across the stereo field and a short
    delay widens the mix. Up to 32 voices, the quietest stolen when the voice limit is reached.

    The wrapper calls setSampleRate, setProgram and setParameter on the message thread and process once
    per block on the audio thread; process allocates nothing and takes no lock. Text operations write
    into caller buffers of at least sampleEngineTextSize characters.
*/
class mdaPiano
{
public:
    static constexpr int numParameters = 12;
    static constexpr int numPrograms = 8;
    static constexpr int maxVoices = 32;
    static constexpr int numKeygroups = 15;

    /** One stored program, 72 bytes exactly as the wrapper saves it. */
    using Program = SampleEngineProgram;

    /** One playing voice. */
    struct Voice : SampleVoice
    {
        float filterState = 0.0f;
        float previousInput = 0.0f;
        float filterCoefficient = 0.0f;
        float leftGain = 0.0f;
        float rightGain = 0.0f;
        int note = 0;
    };

    //==============================================================================
    /** Builds the programs, keygroups, voices and widener at 44100 Hz with program 0 selected. */
    mdaPiano();
    ~mdaPiano();

    /** Sets the sample rate, clears the widener and recomputes the derived values. */
    void setSampleRate (double rate);

    /** Selects program index (0-7); sounding voices keep their values. */
    void setProgram (int index);

    /** Stores value (0 to 1) as parameter index of the current program and recomputes. */
    void setParameter (int index, float value);

    /** Recomputes the derived values from the current program's record. */
    void update() noexcept;

    //==============================================================================
    void getParameterName (int index, char* text) const noexcept;
    void getParameterDisplay (int index, char* text) const noexcept;
    void getParameterLabel (int index, char* text) const noexcept;

    //==============================================================================
    /** Takes the block's notes and controllers, then overwrites sampleCount samples of outputs[0] and
        outputs[1]. The first argument is not read. */
    void process (int, float** outputs, int sampleCount, juce::MidiBuffer& midi) noexcept;

    /** Starts a note, or ends it when velocity is 0 or less. */
    void noteOn (int note, int velocity) noexcept;

    //==============================================================================
    /** The index of the current program. */
    int getCurrentProgram() const noexcept { return currentProgram; }

    /** Program record index (0-7), read and written in place by the wrapper. */
    Program& getProgram (int index) noexcept { return programs[(size_t) index]; }
    const Program& getProgram (int index) const noexcept { return programs[(size_t) index]; }

    /** The number of sounding voices; they are voices 0 to this count - 1. */
    int getNumActiveVoices() const noexcept { return activeVoices; }

    /** The current voice limit (8 to 32). */
    int getVoiceLimit() const noexcept { return voiceLimit; }

    /** Voice index (0-31), for display and inspection. */
    const Voice& getVoice (int index) const noexcept { return voices[(size_t) index]; }

private:
    void controllerChange (int controller, int value) noexcept;
    float param (int index) const noexcept { return programs[(size_t) currentProgram].param[index]; }

    std::array<Program, numPrograms> programs;
    float Fs = 44100.0f, iFs = 1.0f / 44100.0f;
    std::array<SampleKeygroup, numKeygroups> keygroups;
    std::array<Voice, maxVoices> voices;
    int activeVoices = 0;
    int voiceLimit = 8;
    int delayIndex = 0;
    const std::int16_t* waves;
    int delayMask = 127;
    std::array<float, 256> delay{};
    float width = 0.0f, spread = 0.0f, trim = 1.0f;
    int size = 0;
    float fine = 0.0f, random = 0.0f, stretch = 0.0f;
    float muffle = 160.0f, velocityToMuffle = 0.0f, velocityToSize = 0.0f, velocitySensitivity = 1.0f;
    float volume = 0.2f;
    int currentProgram = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (mdaPiano)
};
