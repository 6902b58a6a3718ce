#pragma once

#include "recognition/records/NoteSet.h"
#include "recognition/records/Tuning.h"
#include "recognition/spectrum/FrameAnalysis.h"

#include <cstdint>

/** The note admission test of the beam decoders: may a note join a set of notes in this frame? It checks
    that the fretted notes fit on the neck, that the note's harmonics stand out where a lower note would
    put no energy, and that it is not merely a semitone neighbour or a harmonic of a note already there.

    The single-note plausibility test is memoised per frame in the FrameAnalysis, which is why the
    analysis is taken by reference.
*/

/** True when note may join set (which does not contain it); flagged asks for the re-attack form. */
bool noteAdmissible (FrameAnalysis& fa, int note, NoteSet set, bool flagged) noexcept;

/** The fretted notes of the set (open strings removed) span at most the tuning's span plus 2. */
bool spanFits (const FrameAnalysis& fa, NoteSet set) noexcept;

/** The six lowest notes of the set can lie on separate strings of the tuning's lowest strings. */
bool stringsFit (const TuningRecord& tuning, NoteSet set) noexcept;

/** The distance between the highest and lowest open string (with transpose, modulo 256); 1 with no strings. */
std::uint8_t tuningSpan (const TuningRecord& tuning) noexcept;

/** The set holds a note 4..8 semitones below note and one from 4 above note up to an octave above that one. */
bool hasChordNeighbours (int note, NoteSet set) noexcept;

/** The single-note plausibility test, and its memoised form. */
bool singleNotePlausible (const FrameAnalysis& fa, int note, bool aboveSet, bool chordShape) noexcept;
bool plausibleMemo (FrameAnalysis& fa, int note, bool aboveSet, bool chordShape) noexcept;

/** Owner of each of 1024 bins (0 none, a note, or -1 when two notes claim the bin's peak region), from the
    set's first twelve notes ascending. */
void binOwnersOfSet (const FrameAnalysis& fa, NoteSet set, std::int32_t* owner) noexcept;
void assignBinOwners (const FrameAnalysis& fa, const std::int32_t* notes, int count, std::int32_t* owner) noexcept;

/** The note's largest resolved harmonic excess over the set's peaks, relative to the set's largest peak. */
float explainedShare (const FrameAnalysis& fa, NoteSet set, int note) noexcept;

/** The accepted note's harmonic sum (over bins no set note owns, unless it is in the set) beats both its
    accepted semitone neighbours'. */
bool semitoneDominance (const FrameAnalysis& fa, int note, NoteSet set) noexcept;
