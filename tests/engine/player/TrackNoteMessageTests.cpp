/*
 * Turns single track notes into MIDI messages and checks type, channel, number and velocity. The
 * note number is the string's open note plus the fret plus the tuning's offset.
 */
#include "engine/player/TrackNoteMessage.h"

#include <gtest/gtest.h>

namespace
{

TEST (TrackNoteMessage, NoteOnOffWithTheFrameOffset)
{
    TuningRecord tuning;
    struct Case
    {
        int string, fret, velocity, offset;
        bool noteOn;
        int note;
    } cases[] = {
        {0, 3, 100, 0, true, 43}, {5, 0, 64, -12, true, 52}, // an octave down
        {2, 2, 0, 0, false, 52},                             // released: a note-off with velocity 0
        {6, 0, 100, 0, true, 69},                            // the seventh open note
        {7, 0, 100, 0, false, 0},                            // no open note on string 7: a silent note-off
    };

    for (const auto& c : cases)
    {
        // The record is shared by all rows, so the offset is set anew each time. For string 5 the
        // open note 64 with offset -12 gives 52.
        tuning.offset = (std::int8_t) c.offset;
        const TrackNote note ((std::uint8_t) c.string, (std::uint8_t) c.fret, (std::uint8_t) c.velocity);
        const auto message = trackNoteToMidiMessage (note, tuning);
        EXPECT_EQ (message.isNoteOn(), c.noteOn) << c.string;
        // Passing true makes a note-on with velocity 0 count as a note-off too.
        EXPECT_EQ (message.isNoteOff (true), ! c.noteOn) << c.string;
        EXPECT_EQ (message.getChannel(), 1);
        EXPECT_EQ (message.getNoteNumber(), c.note) << c.string;
        EXPECT_EQ ((int) message.getVelocity(), c.noteOn ? c.velocity : 0) << c.string;
    }
}

} // namespace
