#pragma once

#include "engine/plugins/instruments/JX10ProgramRecord.h"
#include "engine/plugins/instruments/JX10Voice.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <memory>

/** The synthesis engine of the built-in instrument "mda JX10": an eight-voice subtractive
    synthesizer in the manner of an analogue polysynth.

    Each voice has two band-limited pulse oscillators integrated into a sawtooth (oscillator 2
    subtracted from oscillator 1, which gives pulse waves and pulse-width modulation), a noise
    source, a resonant two-pole low-pass filter with soft saturation, an amplitude envelope and a
    filter envelope. A shared LFO drives vibrato, pulse-width modulation and filter sweeps; glide,
    legato and a monophonic mode with last-note priority complete it.

    The engine owns its 45 programs of 24 parameters (0.0 to 1.0). Changing a parameter or the
    program recomputes the derived values that the voices use. `process` runs on the audio thread,
    reads every MIDI message of the block itself and allocates nothing; the program and parameter
    operations are called from the message thread. The engine holds no lock.

    @code
    mdaJX10 synth;
    synth.setSampleRate (48000.0f);
    float* channels[] = { left, right };
    synth.process (0, channels, numSamples, midi);  // overwrites both channels
    @endcode
*/
class mdaJX10
{
public:
    static constexpr int numParameters = JX10ProgramRecord::numParameters;
    static constexpr int numPrograms = JX10ProgramRecord::numFactoryPrograms;
    static constexpr int numVoices = 8;

    //==============================================================================
    /** Builds the factory programs, selects program 0 and assumes 44100 Hz. */
    mdaJX10();
    ~mdaJX10();

    //==============================================================================
    /** Sets the sample rate and recomputes the derived values. */
    void setSampleRate (float rate) noexcept;

    /** Renders one block into outputs[0] and outputs[1] (overwritten; both get the same signal),
        after handling every message of the block's MIDI. The first argument is not read. */
    void process (int, float* const* outputs, int sampleFrames, const juce::MidiBuffer& midi) noexcept;

    /** The MIDI intake: queues the block's notes in the event list and applies everything else at once. */
    void processEvents (const juce::MidiBuffer& midi) noexcept;

    /** Starts a note, or ends it when velocity is 0. */
    void noteOn (int note, int velocity) noexcept;

    //==============================================================================
    /** Makes program i (0 to 44) current and recomputes; other indices are ignored. */
    void setProgram (int i) noexcept;

    /** Stores value v as parameter i of the current program and recomputes; other indices are ignored. */
    void setParameter (int i, float v) noexcept;

    /** Parameter i of the current program, or 0 for an index outside 0 to 23. */
    float getParameter (int i) const noexcept;

    /** Writes the 8-character name of parameter i (at most 9 bytes with the terminator). */
    void getParameterName (int i, char* text) const noexcept;

    /** Writes the display text of parameter i, cut to 8 characters (at most 9 bytes). */
    void getParameterDisplay (int i, char* text) const noexcept;

    /** Writes the unit label of parameter i, which ends in a blank (at most 6 bytes). */
    void getParameterLabel (int i, char* text) const noexcept;

    /** Recomputes the derived values from the current program and the sample rate. */
    void update() noexcept;

    //==============================================================================
    /** The index of the current program. */
    int getCurrentProgram() const noexcept { return currentProgram; }

    /** Program record i (0 to 44), read and written in place by the wrapper and its saved state. */
    JX10ProgramRecord& getProgramRecord (int i) noexcept { return programs[i]; }
    const JX10ProgramRecord& getProgramRecord (int i) const noexcept { return programs[i]; }

    /** The sample rate in Hz. */
    float getSampleRate() const noexcept { return sampleRate; }

    /** Voice i (0 to 7), for inspection. */
    const JX10Voice& getVoice (int i) const noexcept { return voices[i]; }

    /** The number of voices that were sounding at the end of the last block. */
    int getActiveVoiceCount() const noexcept { return activeVoices; }

    /** The play mode, 0 to 7: bit 4 monophonic, bit 2 glide, bit 1 glide on every note. */
    int getMode() const noexcept { return mode; }

private:
    //==============================================================================
    static constexpr int eventListSize = 128;
    static constexpr int eventListLimit = 120;
    static constexpr int32_t endOfEvents = 99999999;

    /** The values a block takes at its start and carries between control ticks. */
    struct BlockState
    {
        float inverseBend, bend, glide, noiseMix, filterEnvelopeDepth, resonance, filterLimit;
        float filterBase, filterOffset, filterTarget, osc1Factor, osc2Factor;
        int countdown;
        uint32_t noise;
    };

    void queueEvent (int note, int velocity) noexcept;
    void updateModulation (BlockState& block) const noexcept;
    void render (BlockState& block, float* out0, float* out1, int numSamples) noexcept;
    float notePeriod (double note, float voiceDetune) const noexcept;
    void releaseVoice (JX10Voice& voice) noexcept;
    void silenceAllVoices() noexcept;

    //==============================================================================
    int32_t currentProgram = 0;
    std::unique_ptr<JX10ProgramRecord[]> programs;
    float sampleRate = 44100.0f;
    int32_t events[eventListSize];
    int eventWritePosition = 0;
    int32_t sustain = 0;
    int32_t activeVoices = 0;
    JX10Voice voices[numVoices];

    // Derived values (recomputed by update) and performance state.
    float semitoneOffset = 0, centOffset = 0, tune = 0, detune = 0;
    float filterBase = 0, filterOffset = 0, filterResonance = 0, filterLfoDepth = 0;
    float filterEnvelopeDepth = 0, filterVelocityDepth = 0, filterWheelOffset = 0;
    float oscMix = 0, noiseMix = 0;
    float attack = 0, decay = 0, sustainLevel = 0, release = 0;
    float filterAttack = 0, filterDecay = 0, filterSustainLevel = 0, filterRelease = 0;
    float lfoPhase = 0, lfoStep = 0, modWheelDepth = 0, pressureDepth = 0;
    float inverseBend = 1.0f, bend = 1.0f, resonanceWheel = 1.0f;
    float volume = 0.0005f, levelFactor = 0;
    float osc1VibratoDepth = 0, osc2ModulationDepth = 0, lfoRate = 0;
    float glide = 0, glideBend = 0;
    int32_t countdown = 0, lastNote = 0, velocityOff = 0, mode = 0;
    uint32_t noiseState = 22222;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (mdaJX10)
};
