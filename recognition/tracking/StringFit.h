#pragma once

#include "recognition/records/NoteSet.h"

#include <cstdint>

/** Places a set of notes on guitar strings: one slot per string (0 = lowest), each holding the MIDI
    pitch played there or -1.

    Every way of putting the notes on distinct strings, lower notes on lower strings, is tried from the
    highest strings down; a placement wins only with a strictly lower cost, where a pitch p on a string
    with open note o costs d squared, d = p - o, minus 6 more when below the open note. The open notes are
    fixed at 40, 45, 50, 55, 59, 64; the player's tuning does not enter the fit.
*/
struct StringFit
{
    static constexpr int numStrings = 6;
    static constexpr std::int32_t openNotes[numStrings] = {40, 45, 50, 55, 59, 64};

    float bestCost = 3.4028235e38f;
    std::int32_t* slots = nullptr;
};

/** Fits the set's notes to the six slots; returns the best cost. Six or more notes: the six lowest go on
    strings 0 to 5 in order, without a search. */
float fitNotesToStrings (StringFit& fit, NoteSet pitches, std::int32_t slots[StringFit::numStrings]) noexcept;

/** The routines for exactly 1 to 5 ascending pitches; each leaves the best placement in fit.slots. */
float fitOneNote (StringFit& fit, const std::int32_t* pitches) noexcept;
float fitTwoNotes (StringFit& fit, const std::int32_t* pitches) noexcept;
float fitThreeNotes (StringFit& fit, const std::int32_t* pitches) noexcept;
float fitFourNotes (StringFit& fit, const std::int32_t* pitches) noexcept;
float fitFiveNotes (StringFit& fit, const std::int32_t* pitches) noexcept;

/** The cost of one placement: six pitches, string 0 first, -1 for no note. */
float stringFitCost (const StringFit& fit, const std::int32_t placement[StringFit::numStrings]) noexcept;
