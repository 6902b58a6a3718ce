#pragma once

#include "engine/queues/MidiBlock.h"

#include <juce_audio_basics/juce_audio_basics.h>

/** The player's own MIDI handling, message by message: the pitch shift, the sustain pedal modes and
    the drop of note-ons while recognition is stopped.

    Sustain modes: 0 none, 1 hold note-offs while the pedal is down, 2 hold note-offs and drop new notes
    while it is down, 3 send an all-notes-off on release. Controller 64 is always taken here and never
    passes on. Everything it writes goes to sample position 0, except pitch-wheel messages, which it
    marks as passed on (PassedOnWheel) so that the player's filter removes them after the MIDI Machines. Runs on the
   audio thread and allocates nothing once its buffers have grown to the block's size.
*/
class PlayerMidiShaper
{
public:
    /** The settings of one block, read once per block from the player's fields. */
    struct Settings
    {
        int pitchShift = 0;
        int sustainMode = 0;
        bool recognitionStopped = false;
    };

    PlayerMidiShaper();

    /** Handles one message into out, appending at its end (handleAll puts a block in time order). */
    void handle (const juce::MidiMessage& message, juce::MidiBuffer& out, const Settings& settings) noexcept;

    /** Handles every message of in, in buffer order, into out. Messages longer than three bytes
        (system exclusive) pass unchanged without being copied into a juce::MidiMessage. */
    void handleAll (const juce::MidiBuffer& in, juce::MidiBuffer& out, const Settings& settings) noexcept;

    /** (note + shift) modulo 128, always 0..127. */
    static int shiftNote (int note, int shift) noexcept;

    bool isPedalDown() const noexcept { return pedalDown; }
    int getNumHeldNoteOffs() const noexcept { return heldNoteOffs.getNumEvents(); }

private:
    /** The sustain-pedal step: true when the controller message was taken. */
    bool handlePedal (const juce::MidiMessage& controller, juce::MidiBuffer& out, int sustainMode) noexcept;

    bool pedalDown = false;
    juce::MidiBuffer heldNoteOffs;
    MidiBlock::Sorter sorter;

    JUCE_DECLARE_NON_COPYABLE (PlayerMidiShaper)
};
