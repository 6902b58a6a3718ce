/*
 * Copies a block's events to out in their order, testing the raw bytes so that no
 * juce::MidiMessage is built.
 */
#include "engine/player/PlayerMidiFilter.h"

#include "engine/midi/NoteDataSysex.h"
#include "engine/processors/PassedOnWheel.h"
#include "engine/queues/MidiBlock.h"

void filterPlayerMidi (const juce::MidiBuffer& in, juce::MidiBuffer& out) noexcept
{
    for (const auto event : in)
    {
        if (event.numBytes <= 0)
            continue;

        // The mask drops the channel: 0xC5, a program change on channel 6, gives 0xC0.
        const bool isProgramChange = (event.data[0] & 0xf0) == 0xc0;

        if (PassedOnWheel::isPassedOn (event) || isProgramChange ||
            NoteDataSysex::isNoteDataEvent (event.data, event.numBytes))
            continue;

        MidiBlock::append (out, event.data, event.numBytes, event.samplePosition);
    }
}
