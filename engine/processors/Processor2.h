#pragma once

#include "engine/processors/Parameterized.h"

#include "engine/queues/MidiBlock.h"

#include <juce_audio_basics/juce_audio_basics.h>

struct AnalysisFrame;

/** A processor of audio and MIDI: preparation, block processing, message-by-message MIDI handling and
    saved state, on top of the naming and parameter side of Parameterized.

    prepare and release bracket the blocks (prepare may come again with a new rate or size);
    processBlock and the MIDI operations run on the audio thread, everything else on the message thread.
    The default MIDI handling rewrites every message at sample position 0:

    @code
    juce::MidiBuffer out;
    processor->processMidi (in, out, 5.8f);   // calls handleMidiMessage for each message of in
    @endcode
*/
class Processor2 : public Parameterized
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<Processor2>;

    ~Processor2() override;

    //==============================================================================
    /** Called before the first block and whenever the device's rate or block size changes. */
    virtual void prepare (int sampleRate, int blockSize);
    /** Called after the last block. */
    virtual void release();

    /** Processes one device block; returns -1 by default (the engine returns its time). midiOut is null
        while MIDI output is suppressed. */
    virtual int processAudioDevice (const juce::AudioSampleBuffer& in, juce::AudioSampleBuffer& out,
                                    juce::MidiBuffer& midi, juce::MidiBuffer* midiOut);

    virtual int getFlag23();
    virtual int getFlag24();
    virtual int getFlag25();
    /** A silent processor is not asked for silence by the actor runner; false by default. */
    virtual bool isSilent();
    /** An active processor is run every block; an inactive one is asked for silence. True by default. */
    virtual bool isActive();
    /** Produces silence for a block in which the processor is not active; does nothing by default. */
    virtual int outputSilence();
    virtual int getFlag29();
    virtual int getFlag30();

    /** Processes one block of audio and MIDI. frame is the player's current analysed frame, or null. */
    virtual bool processBlock (const juce::AudioSampleBuffer& in, juce::AudioSampleBuffer& out, int timeMs,
                               int sampleRate, juce::MidiBuffer& midi, juce::MidiBuffer* midiOut,
                               const AnalysisFrame* frame) = 0;

    virtual int getFlag32();

    //==============================================================================
    /** Appends the processor's saved state to out; nothing by default. */
    virtual void getState (juce::MemoryBlock& out);
    /** Restores a saved state; does nothing by default. */
    virtual void setState (const void* data, int size);

    //==============================================================================
    /** Walks in in buffer order and calls handleMidiMessage for each message; blockMs is not used by
        the default. */
    virtual void processMidi (const juce::MidiBuffer& in, juce::MidiBuffer& out, float blockMs);
    /** Adds a note-on, or a note-off with velocity 0 when velocity is 0, at position 0. */
    virtual void handleNote (int channel, int note, juce::uint8 velocity, juce::MidiBuffer& out);
    /** Adds a pitch-wheel message for a bend in semitones over a range of 12, at position 0; the wheel
        value stays within 1..16383. */
    virtual void handlePitchBend (int channel, double semitones, juce::MidiBuffer& out);
    /** Adds the controller message at position 0. */
    virtual void handleController (int channel, int controller, int value, juce::MidiBuffer& out);
    /** Sorts a message into handleNote, handlePitchBend or handleController; anything else is added to
        out unchanged, at position 0. */
    virtual void handleMidiMessage (const juce::MidiMessage& message, juce::MidiBuffer& out);

    /** 1.0 by default. */
    virtual float getOutputGain();

    //==============================================================================
    /** The 14-bit wheel value for a bend in semitones over a range of 12 (1..16383). */
    static int pitchWheelValueForSemitones (double semitones) noexcept;

protected:
    Processor2() = default;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Processor2)
};
