#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** What the player removes from a block's MIDI after the MIDI Machines, before the instrument, the
    guitar path's slots and the MIDI output: every program change (program changes select patches and
    are not for the instrument), every note-data message (NoteDataSysex, meant for the MIDI Machines
    only), and every pitch-wheel message that no MIDI Machine script made.

    Recognition makes no pitch-wheel messages, so a wheel message after the machines is either the
    input's wheel, still marked as passed on (PassedOnWheel) whether or not a machine's default handler
    passed it along, which is removed, or a bend that a script made, such as a vibrato script's, which
    is kept. Keeps the order of everything else. Allocates nothing when out has room for in.
*/
void filterPlayerMidi (const juce::MidiBuffer& in, juce::MidiBuffer& out) noexcept;
