#pragma once

#include "recognition/tracking/NoteTracker.h"

#include <juce_audio_basics/juce_audio_basics.h>

/** The events a MIDI Machine delivers to its script.

    Each operation calls the script callback of that name and returns true when the script defines it
    as a function and the call succeeded, so the caller knows whether to fall back on its own handling:
    a call that failed or was stopped counts as missing, and its MIDI passes on unchanged. "time" is in milliseconds on
   the owning machine's clock. The operations with an output buffer add the MIDI that the script sends while it runs.
*/
class CadenzorAPI
{
public:
    virtual ~CadenzorAPI() = default;

    /** OnStart (info): description and link receive info.description and info.link when the script set
        them to strings. Message thread, before the machine is shared. */
    virtual bool callOnStart (double time, juce::String& description, juce::String& link) = 0;

    /** OnEnd (): when the machine is destroyed. */
    virtual bool callOnEnd (double time) = 0;

    /** OnFrame (notes) with the tracked notes, once per block; also releases the delayed messages that
        are due into output. Audio thread. */
    virtual bool callOnFrame (double time, float framePeriodMs, const NoteTracker& notes,
                              juce::MidiBuffer& output) noexcept = 0;

    /** OnNote (channel, pitch, velocity); velocity 0 is a note-off. Audio thread. */
    virtual bool callOnNote (double time, int channel, int pitch, int velocity, juce::MidiBuffer& output) noexcept = 0;

    /** OnBend (channel, semitones). Audio thread. */
    virtual bool callOnBend (double time, int channel, double semitones, juce::MidiBuffer& output) noexcept = 0;

    /** OnControl (channel, controller, value). Audio thread. */
    virtual bool callOnControl (double time, int channel, int controller, int value,
                                juce::MidiBuffer& output) noexcept = 0;

    /** OnGenerateSound (time), during which Harmonic adds lines into spectrum. */
    virtual bool callOnGenerateSound (double time, float* spectrum) noexcept = 0;

    /** OnGenerateSound (time, value), during which Harmonic adds lines into spectrum. */
    virtual bool callOnGenerateSoundWithValue (double time, int value, float* spectrum) noexcept = 0;

    /** OnFileLoaded (name, lines), lines under the keys 1 .. n. Message thread. */
    virtual bool callOnFileLoaded (const juce::String& name, const juce::StringArray& lines) = 0;
};
