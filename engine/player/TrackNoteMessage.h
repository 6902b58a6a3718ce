#pragma once

#include "recognition/records/Tuning.h"
#include "recognition/tracks/TrackNote.h"

#include <juce_audio_basics/juce_audio_basics.h>

/** The MIDI message a visualisation shows for a recorded track's note: a note-on on channel 1 at the
    note's pitch in the tuning plus the tuning's offset, with the note's velocity, or a note-off with
    velocity 0 for a released note (velocity 0).

    A note on string 6 or above names no open note; it gives a note-off for note 0, which sounds nothing.
*/
juce::MidiMessage trackNoteToMidiMessage (const TrackNote& note, const TuningRecord& tuning);
