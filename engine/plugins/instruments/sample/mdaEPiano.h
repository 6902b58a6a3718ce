#pragma once

#include "engine/plugins/instruments/sample/SampleEnginePlayback.h"
#include "engine/plugins/instruments/sample/SampleKeygroup.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cstdint>

/** The sound engine of the built-in instrument "mda ePiano": a sampled electric piano.

    Eleven key ranges of three velocity layers, each a looped recording replayed at the note's pitch with
    a fixed-point phase accumulator and linear interpolation; per voice an exponential decay and a soft
    overdrive, keys placed across the stereo field, then a treble shelf and a sine LFO that works as
    tremolo or auto-pan on the mix. A sustain pedal holds released keys; lifting it lets them go. Up to
    32 voices, the quietest stolen when the voice limit is reached.

    The wrapper calls setSampleRate, setProgram and setParameter on the message thread and process once
    per block on the audio thread; rendering allocates nothing and takes no lock. The operations of the
    virtual table follow the usual order of such an instrument. Text operations write into caller
    buffers of at least sampleEngineTextSize characters.
*/
class mdaEPiano
{
public:
    static constexpr int numParameters = 12;
    static constexpr int numPrograms = 5;
    static constexpr int maxVoices = 32;
    static constexpr int numKeygroups = 33;

    /** The note number that marks a voice held by the sustain pedal. */
    static constexpr int heldNote = 128;

    /** One stored program, 72 bytes exactly as the wrapper saves it. */
    using Program = SampleEngineProgram;

    /** One playing voice. */
    struct Voice : SampleVoice
    {
        float leftGain = 0.0f;
        float rightGain = 0.0f;
        int note = 0; /**< The key, or heldNote while the pedal holds the voice. */
        int key = 0;  /**< The key that started the voice, which sets its release when the pedal lifts. */
    };

    //==============================================================================
    /** Builds the programs, keygroups and voices at 44100 Hz with program 0 selected. */
    mdaEPiano();
    virtual ~mdaEPiano();

    /** Renders like process, but adds to the outputs and takes no MIDI. The inputs are not read. */
    virtual void processAdding (float** inputs, float** outputs, int sampleCount) noexcept;

    /** Takes the block's notes and controllers, then overwrites sampleCount samples of outputs[0] and
        outputs[1]. The first argument is not read. */
    virtual void process (int, float** outputs, int sampleCount, juce::MidiBuffer& midi) noexcept;

    /** Selects program index (0-4) and recomputes. */
    virtual void setProgram (int index);
    /** Renames the current program (at most 23 characters kept). */
    virtual void setProgramName (const char* name);
    /** The current program's name. */
    virtual void getProgramName (char* text);
    /** Stores value (0 to 1) as parameter index of the current program and recomputes. */
    virtual void setParameter (int index, float value);
    /** Parameter index of the current program. */
    virtual float getParameter (int index);
    virtual void getParameterLabel (int index, char* text);
    virtual void getParameterDisplay (int index, char* text);
    virtual void getParameterName (int index, char* text);
    /** The name of program index; false for an index outside 0-4. */
    virtual bool getProgramNameIndexed (int category, int index, char* text);
    /** Copies the current program over program destination; false for a destination outside 0-4. */
    virtual bool copyProgram (int destination);
    virtual bool getEffectName (char* text);
    virtual bool getVendorString (char* text);
    virtual bool getProductString (char* text);
    virtual int getFlag17();
    /** 1 for the MIDI event features this instrument receives, else -1. */
    virtual int canDo (const char* feature);
    virtual int getFlag19();

    //==============================================================================
    /** Sets the sample rate and recomputes; sounding voices keep their step. */
    void setSampleRate (float rate);

    /** Recomputes the derived values from the current program's record. */
    void update() noexcept;

    /** Starts a note, or ends it when velocity is 0. */
    void noteOn (int note, int velocity) noexcept;

    //==============================================================================
    /** The index of the current program. */
    int getCurrentProgram() const noexcept { return currentProgram; }

    /** Program record index (0-4), read and written in place by the wrapper. */
    Program& getProgram (int index) noexcept { return programs[(size_t) index]; }
    const Program& getProgram (int index) const noexcept { return programs[(size_t) index]; }

    /** The number of sounding voices; they are voices 0 to this count - 1. */
    int getNumActiveVoices() const noexcept { return activeVoices; }

    /** The current voice limit (1 to 32). */
    int getVoiceLimit() const noexcept { return voiceLimit; }

    /** True while the sustain pedal is down. */
    bool isSustainDown() const noexcept { return sustain != 0; }

    /** Voice index (0-31), for display and inspection. */
    const Voice& getVoice (int index) const noexcept { return voices[(size_t) index]; }

private:
    template <bool adding>
    void render (float** outputs, int sampleCount) noexcept;
    void controllerChange (int controller, int value) noexcept;
    float releaseDecay (int note) const noexcept;
    float param (int index) const noexcept { return programs[(size_t) currentProgram].param[index]; }

    std::array<Program, numPrograms> programs;
    float Fs = 44100.0f, iFs = 1.0f / 44100.0f;
    std::array<SampleKeygroup, numKeygroups> keygroups;
    std::array<Voice, maxVoices> voices;
    int activeVoices = 0;
    int voiceLimit = 1;
    const std::int16_t* waves;
    float width = 0.0f;
    int size = 0;
    int sustain = 0;
    float lfoSine = 0.0f, lfoCosine = 1.0f, lfoStep = 0.0f;
    float leftModulation = 0.0f, rightModulation = 0.0f;
    float treble = 0.0f, trebleCoefficient = 0.0f, trebleState0 = 0.0f, trebleState1 = 0.0f;
    float fine = 0.0f, random = 0.0f, stretch = 0.0f;
    float overdrive = 0.0f;
    float velocitySensitivity = 1.0f;
    float volume = 0.2f;
    int currentProgram = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (mdaEPiano)
};
