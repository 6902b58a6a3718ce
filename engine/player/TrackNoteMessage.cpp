/*
 * Turns one recorded track note into a single channel 1 message.
 */
#include "engine/player/TrackNoteMessage.h"

juce::MidiMessage trackNoteToMidiMessage (const TrackNote& note, const TuningRecord& tuning)
{
    const int pitch = note.pitchIn (tuning);
    // Tested before the offset is added, since a positive offset could lift a negative pitch into
    // range.
    if (pitch < 0)
        return juce::MidiMessage::noteOff (1, 0, (juce::uint8) 0);

    const int midiNote = juce::jlimit (0, 127, pitch + tuning.offset);
    if (note.velocity == 0)
        return juce::MidiMessage::noteOff (1, midiNote, (juce::uint8) 0);
    return juce::MidiMessage::noteOn (1, midiNote, (juce::uint8) note.velocity);
}
