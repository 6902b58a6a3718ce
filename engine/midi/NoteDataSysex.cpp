/*
 * Recognises note-data sysex messages and reads their entries back. The checks work inwards from a
 * whole event starting with 0xf0 to the payload behind it, and readEntries returns 0 for an event
 * they reject.
 */
#include "engine/midi/NoteDataSysex.h"

bool NoteDataSysex::isNoteData (const juce::uint8* payload, int payloadSize) noexcept
{
    if (payload == nullptr || payloadSize < 7)
        return false;
    // Starts at payload[1]: the size byte before the tag is not compared.
    for (int i = 0; i < tagSize; ++i)
        if (payload[1 + i] != tag[i])
            return false;
    return true;
}

bool NoteDataSysex::isNoteData (const juce::MidiMessage& message) noexcept
{
    return message.isSysEx() && isNoteData (message.getSysExData(), message.getSysExDataSize());
}

bool NoteDataSysex::isNoteDataEvent (const juce::uint8* data, int numBytes) noexcept
{
    if (data == nullptr || numBytes < 2 || data[0] != 0xf0)
        return false;
    // The closing 0xf7 is optional: 12 bytes hold a payload of 10 with it and 11 without.
    const int payloadSize = data[numBytes - 1] == 0xf7 ? numBytes - 2 : numBytes - 1;
    return isNoteData (data + 1, payloadSize);
}

int NoteDataSysex::readEntries (const juce::uint8* data, int numBytes, Entry* out, int maxEntries) noexcept
{
    if (! isNoteDataEvent (data, numBytes))
        return 0;
    const int payloadSize = data[numBytes - 1] == 0xf7 ? numBytes - 2 : numBytes - 1;
    // Six payload bytes precede the entries. The division drops an incomplete last entry: at four
    // bytes each, a payload of 16 gives 10 / 4 = 2.
    const int available = (payloadSize - 6) / bytesPerNote;
    const int count = juce::jmin (available, maxEntries);
    // Skips 0xf0 and those six bytes. The caller's array must have room for maxEntries.
    const auto* entry = data + 7;
    for (int k = 0; k < count; ++k, entry += bytesPerNote)
        out[k] = {entry[0], entry[1], entry[2], entry[3]};
    return count;
}
