#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** What the player removes from a block's MIDI after the MIDI Machines, before the instrument, the
    guitar path's slots and the MIDI output: every program change (program changes select patches and
    are not for the instrument), every note-data message (NoteDataSysex, meant for the MIDI Machines
    only), and pitch-wheel messages unless a MIDI Machine made them.

    Recognition makes no pitch-wheel messages, so a wheel message after the machines is either a
    controller's wheel that no machine handled (removed) or a bend that a machine produced, such as a
    vibrato script's (kept when keepPitchWheel is true). Keeps the order of everything else.
    Allocates nothing when out has room for in.
*/
void filterPlayerMidi (const juce::MidiBuffer& in, juce::MidiBuffer& out, bool keepPitchWheel) noexcept;
