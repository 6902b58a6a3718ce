#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** Hands the notes and controllers of a block to a sample engine, in buffer order, ignoring sample positions.

    Reads the raw bytes so that nothing is copied or allocated on the audio thread. A note-off reaches
    onNote with velocity 0, like a note-on with velocity 0; the channel is not looked at.
*/
template <typename NoteHandler, typename ControllerHandler>
void forEachNoteAndController (const juce::MidiBuffer& midi, NoteHandler&& onNote,
                               ControllerHandler&& onController) noexcept
{
    for (const auto metadata : midi)
    {
        if (metadata.numBytes < 3)
            continue;

        const auto* bytes = metadata.data;
        const int status = bytes[0] & 0xf0;
        const int first = bytes[1] & 0x7f;
        const int second = bytes[2] & 0x7f;

        if (status == 0x90)
            onNote (first, second);
        else if (status == 0x80)
            onNote (first, 0);
        else if (status == 0xb0)
            onController (first, second);
    }
}
