#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** The program's own system-exclusive message that carries per-note data (pitch, age in frames,
    velocity, brightness) from the player to the MIDI Machines.

    Bytes: F0, 4n + 5, the tag 50 47 47 47 46 ("PGGGF"), four bytes per note, F7. It is written only for
    1 to 30 notes (a payload of at most 127 bytes) and is removed before the instrument and the MIDI
    output. A message is recognised by a payload (the bytes between F0 and F7) of at least 7 bytes whose
    bytes 1 to 5 are the tag.
*/
struct NoteDataSysex
{
    /** Four bytes per note: pitch, frames (clamped to 0..127), velocity (1..127), brightness (0..127). */
    struct Entry
    {
        juce::uint8 pitch = 0;
        juce::uint8 frames = 0;
        juce::uint8 velocity = 0;
        juce::uint8 brightness = 0;
    };

    static constexpr int tagSize = 5;
    static constexpr juce::uint8 tag[tagSize] = {0x50, 0x47, 0x47, 0x47, 0x46};
    static constexpr int bytesPerNote = 4;
    static constexpr int maxNotes = 30;
    /** Bytes of a whole message for maxNotes notes, F0 and F7 included. */
    static constexpr int maxMessageSize = bytesPerNote * maxNotes + 8;

    /** The payload size for n notes: 4n + 6. */
    static constexpr int payloadSizeFor (int numNotes) noexcept { return bytesPerNote * numNotes + 6; }

    /** True for a note count whose message fits (a payload of at most 127 bytes). */
    static constexpr bool fits (int numNotes) noexcept { return numNotes >= 1 && payloadSizeFor (numNotes) <= 127; }

    /** True for a payload (without F0 and F7) that is a note-data message. */
    static bool isNoteData (const juce::uint8* payload, int payloadSize) noexcept;

    /** True for a whole system-exclusive message that is a note-data message. */
    static bool isNoteData (const juce::MidiMessage& message) noexcept;

    /** True for raw MIDI bytes (F0 .. F7) that are a note-data message. */
    static bool isNoteDataEvent (const juce::uint8* data, int numBytes) noexcept;

    /** Reads the entries of a note-data message into out (at most maxEntries); returns the number read,
        0 for any other message. The count comes from the bytes actually present, never from byte 1. */
    static int readEntries (const juce::uint8* data, int numBytes, Entry* out, int maxEntries) noexcept;
};
