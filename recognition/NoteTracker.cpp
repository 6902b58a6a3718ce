/*
 * Turns MIDI bytes into a list of sounding notes and gives each note one pitch sample per frame.
 * Note messages go through startNote and endNote, note data messages set loudness and brightness
 * on notes already tracked, and bends are kept per channel until advanceFrame adds them to the
 * note numbers. A block's messages therefore have to be applied before its frame advance to show
 * in that frame.
 */
#include "recognition/NoteTracker.h"

#include <algorithm>

bool NoteTracker::startNote (std::int32_t channel, std::int32_t pitch, std::int32_t velocity) noexcept
{
    // A pitch is tracked once whatever its channel, so a second start fails just as a full list
    // does.
    if (contains (pitch) || notes.full())
        return false;

    FrameNote note;
    note.init (channel, pitch, velocity, (float)pitch, 0);
    return notes.push_back (note);
}

bool NoteTracker::endNote (std::int32_t channel, std::int32_t pitch) noexcept
{
    for (std::size_t i = 0; i < notes.size(); ++i)
    {
        // Channel 0 matches a note on any channel.
        if (notes[i].pitch == pitch && (channel == 0 || notes[i].channel == channel))
        {
            // Erasing shifts the indices, which is harmless because the loop ends here.
            notes.erase (i);
            return true;
        }
    }
    return false;
}

void NoteTracker::applyBend (const std::uint8_t* data, int numBytes) noexcept
{
    if (numBytes < 3 || (data[0] & 0xF0) != 0xE0)
        return;

    const int channel = (data[0] & 0x0F) + 1;
    // Fourteen bits, low seven first: 0 gives -12 semitones, 8192 gives 0 and 16383 just under
    // +12.
    const int value = (data[1] & 0x7F) | ((data[2] & 0x7F) << 7);

    // A bend is stored only while a note sounds on its channel; otherwise the channel keeps its
    // former value.
    for (const auto& note : notes)
        if (note.channel == channel && channel <= 16)
            channelBend[channel] = (float)((value * (1.0 / 16384.0) * 2.0 - 1.0) * 12.0);
}

void NoteTracker::applyNoteMessage (const std::uint8_t* data, int numBytes, bool restartOnRepeat) noexcept
{
    if (numBytes < 1)
        return;

    const int type = data[0] & 0xF0;

    if ((type == 0x90 || type == 0x80) && numBytes >= 3)
    {
        const int channel = (data[0] & 0x0F) + 1;
        const int pitch = data[1] & 0x7F;
        const int velocity = data[2] & 0x7F;

        // A note-on with velocity 0 is a note-off in MIDI and falls through to the ending branch.
        if (type == 0x90 && velocity > 0)
        {
            if (startNote (channel, pitch, velocity))
            {
                // Reaches 1 with this block's frame advance, so the block's frameToMidi announces it.
                findNote (pitch)->frames -= 1;
            }
            else if (restartOnRepeat && endNote (channel, pitch))
            {
                startNote (channel, pitch, velocity);
            }
        }
        else if (endNote (channel, pitch))
        {
            endedPitches.push_back (pitch);
        }
        return;
    }

    if (data[0] == 0xF0)
    {
        // Leaves out the leading 0xF0 and, when present, the closing 0xF7.
        const int payloadSize = numBytes - (data[numBytes - 1] == 0xF7 ? 2 : 1);
        const std::uint8_t* payload = data + 1;
        if (!NoteDataTag::isNoteDataPayload (payload, payloadSize))
            return;

        // Six header bytes, then four per record: a payload of 14 bytes holds two records, and an
        // incomplete last record is dropped.
        const int records = (payloadSize - 6) / 4;
        for (int r = 0; r < records; ++r)
        {
            const std::uint8_t* record = payload + 6 + 4 * r;
            const float loudness = std::clamp ((float)record[2] / 127.0f, 0.0f, 1.0f);
            const float brightness = std::clamp ((float)record[3] / 127.0f, 0.0f, 1.0f);
            for (auto& note : notes)
            {
                if (note.pitch == record[0])
                {
                    note.loudness = loudness;
                    note.brightness = brightness;
                }
            }
        }
    }
}

void NoteTracker::advanceFrame (float periodMs) noexcept
{
    for (auto& note : notes)
    {
        // applyBend writes only channels 1 to 16; a channel outside the table counts as unbent.
        const float bend = (note.channel >= 0 && note.channel <= 16) ? channelBend[note.channel] : 0.0f;
        note.addPitchSample ((float)note.pitch + bend, periodMs);
    }
}
