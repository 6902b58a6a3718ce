#include "engine/player/PlayerMidiFilter.h"

#include "engine/player/NoteDataSysex.h"

void filterPlayerMidi (const juce::MidiBuffer& in, juce::MidiBuffer& out, bool keepPitchWheel) noexcept
{
    for (const auto event : in)
    {
        if (event.numBytes <= 0)
            continue;

        const auto status = event.data[0] & 0xf0;
        const bool isWheel = event.data[0] < 0xf0 && status == 0xe0;
        const bool isProgramChange = event.data[0] < 0xf0 && status == 0xc0;

        if ((isWheel && ! keepPitchWheel) || isProgramChange ||
            NoteDataSysex::isNoteDataEvent (event.data, event.numBytes))
            continue;

        out.addEvent (event.data, event.numBytes, event.samplePosition);
    }
}
