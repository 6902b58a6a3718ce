#pragma once

/** The index of one of a player's seven plug-in slots. */
enum PluginSlot
{
    INSTRUMENT = 0,     ///< renders the MIDI into audio
    EFFECT = 1,         ///< amp simulation or effect on the guitar input
    MIDI_MACHINE_1 = 2, ///< the first of the three MIDI Machines, which run in series
    MIDI_MACHINE_2 = 3,
    MIDI_MACHINE_3 = 4,
    CABINET = 5, ///< speaker-cabinet impulse response after the effect slot
    REVERB = 6,  ///< reverb over the whole output
    numPluginSlots = 7
};
