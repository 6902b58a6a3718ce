#pragma once

#include "engine/plugins/instruments/DX10ProgramRecord.h"
#include "engine/plugins/instruments/DX10Voice.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <memory>

/** The synthesis engine of the built-in instrument "mda DX10": an eight-voice FM synthesizer with
    one sine modulator and one polynomial carrier per voice.

    The engine owns 22 programs of 16 parameters (each 0.0 to 1.0) and reads its MIDI (notes, sustain
    pedal, volume, modulation wheel, pitch wheel, program changes, all-notes-off) straight from the
    block's MidiBuffer. Its operations follow the shape of a classic plug-in effect: the wrapper calls
    process() once per block on the audio thread and forwards program and parameter operations from
    the message thread; each of those stores a value and recomputes the derived values with update().
    The engine holds no lock and allocates only in its constructor.

    @code
    DX10 engine;
    engine.setSampleRate (48000.0f);
    float* channels[] = { left, right };
    engine.process (0, channels, numSamples, midi); // overwrites both channels
    @endcode
*/
class DX10
{
public:
    static constexpr int numPrograms = 22;
    static constexpr int numParameters = DX10ProgramRecord::numParameters;
    static constexpr int numVoices = 8;

    /** Size of the buffers that receive parameter names, labels and display texts (8 characters
        and the terminator). */
    static constexpr int parameterTextSize = 9;

    /** Size of the buffers that receive program names. */
    static constexpr int programNameSize = DX10ProgramRecord::nameSize;

    /** Builds the factory programs and selects program 0 at 44100 Hz. */
    DX10();
    virtual ~DX10();

    //==============================================================================
    /** Handles the block's MIDI, then overwrites outputs[0] and outputs[1] with sampleFrames samples
        of the voices' sum. The first argument is not read. */
    virtual void process (int, float** outputs, int sampleFrames, const juce::MidiBuffer& midi) noexcept;

    /** Makes program i (0 to 21) current and recomputes; other indices are ignored. */
    virtual void setProgram (int i) noexcept;
    /** Copies at most 23 characters of name into the current program; the rest of the field is zeroed. */
    virtual void setProgramName (const char* name) noexcept;
    /** Copies the current program's name into a buffer of programNameSize bytes. */
    virtual void getProgramName (char* name) noexcept;
    /** Stores value i (0 to 15) of the current program and recomputes; other indices are ignored. */
    virtual void setParameter (int i, float value) noexcept;
    /** Value i of the current program; 0 for an index outside 0 to 15. */
    virtual float getParameter (int i) noexcept;
    /** Writes the unit label of parameter i into a buffer of parameterTextSize bytes. */
    virtual void getParameterLabel (int i, char* label) noexcept;
    /** Writes the display text of parameter i, cut to 8 characters, into a buffer of parameterTextSize bytes. */
    virtual void getParameterDisplay (int i, char* text) noexcept;
    /** Writes the 8-character name of parameter i into a buffer of parameterTextSize bytes. */
    virtual void getParameterName (int i, char* text) noexcept;
    /** Sets the sample rate in Hz and recomputes. */
    virtual void setSampleRate (float rate) noexcept;
    /** Restarts the LFO at the top of its cycle. */
    virtual void resume() noexcept;
    /** Copies program i's name and returns true for i in 0 to 21; false otherwise. */
    virtual bool getProgramNameIndexed (int category, int i, char* text) noexcept;
    /** Copies the current program (values and name) over program destination; false when that is not 0 to 21. */
    virtual bool copyProgram (int destination) noexcept;
    virtual bool getEffectName (char* name) noexcept;
    virtual bool getVendorString (char* text) noexcept;
    virtual bool getProductString (char* text) noexcept;
    virtual int getVendorVersion() noexcept;
    /** 1 for "receiveVstEvents" and "receiveVstMidiEvent", -1 for anything else. */
    virtual int canDo (const char* text) noexcept;
    virtual int getFlag20() noexcept;

    //==============================================================================
    /** Recomputes the derived values from the current program and the sample rate. Call it after
        writing into the current program record directly (as restoring a saved state does). */
    void update() noexcept;

    /** Replaces the current program's values and name (terminated, zero-filled after the terminator)
        and recomputes; for restoring a saved program. */
    void setCurrentProgramRecord (const DX10ProgramRecord& record) noexcept;

    /** The index of the current program. */
    int getCurrentProgram() const noexcept { return currentProgram; }

    /** Program record i of the table; indices outside 0 to 21 are clamped. */
    const DX10ProgramRecord& getProgramRecord (int i) const noexcept;
    DX10ProgramRecord& getProgramRecord (int i) noexcept;

    float getSampleRate() const noexcept { return sampleRate; }

    /** Voice i (0 to 7, clamped) as it stands. */
    const DX10Voice& getVoice (int i) const noexcept;

    /** The number of voices that were still sounding at the end of the last rendered block. */
    int getActiveVoiceCount() const noexcept { return activeVoices; }

    /** The last sustain-pedal value masked with 64: non-zero while the pedal is down. */
    int getSustain() const noexcept { return sustain; }

    /** Samples until the LFO's next step. */
    int getLfoCountdown() const noexcept { return lfoCountdown; }

private:
    void handleMidi (const juce::MidiBuffer& midi) noexcept;
    void handleController (int controller, int value) noexcept;
    void noteOn (int note, int velocity) noexcept;
    void noteOff (int note) noexcept;
    void releaseVoice (DX10Voice& voice) noexcept;
    DX10ProgramRecord& currentRecord() noexcept { return programs[(size_t) currentProgram]; }

    std::unique_ptr<DX10ProgramRecord[]> programs;
    float sampleRate = 44100.0f;
    DX10Voice voices[numVoices];
    std::int32_t sustain = 0;
    std::int32_t activeVoices = 0;
    std::int32_t lfoCountdown = 0;

    // Derived values of the current program (update()).
    float tuneFactor = 0.0f;
    float coarseRatio = 0.0f;
    float fineRatio = 0.0f;
    float modulatorPhaseFactor = 0.0f;
    float carrierAttack = 0.0f;
    float carrierDecay = 0.0f;
    float carrierRelease = 0.0f;
    float modulatorInitialDepth = 0.0f;
    float modulatorSustainDepth = 0.0f;
    float modulatorDecay = 0.0f;
    float modulatorRelease = 0.0f;

    float lfoSine = 0.0f;
    float lfoCosine = 1.0f;
    float lfoStep = 0.0f;
    float modulationWheelDepth = 0.0f;
    float vibratoTerm = 0.0f;
    float pitchBendFactor = 1.0f;
    float velocitySensitivity = 0.0f;
    float volume = 0.0035f;
    float vibratoDepth = 0.0f;
    float waveformShape = 0.0f;
    float modulatorMix = 0.0f;
    std::int32_t currentProgram = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DX10)
};
