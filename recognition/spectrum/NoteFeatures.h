#pragma once

#include "recognition/records/NoteSet.h"
#include "recognition/spectrum/FrameAnalysis.h"

#include <cstdint>

/** Per-note spectral features of a filled FrameAnalysis: does a candidate note's harmonic series stand out
    from the spectrum between its harmonics, from the positions a lower note would fill, from its
    neighbouring peaks? "The note" is a MIDI note 28..91. Divisions by zero are left as they fall
    (infinite or not a number): the callers compare the results with thresholds, and every comparison
    with not-a-number is false, which is part of the decision. */

/** The number of harmonics 1..11 before the note's first zero harmonic bin; the features that stop at the
    first zero bin walk these. */
int leadingHarmonics (const FrameAnalysis& fa, int note) noexcept;

/** The fundamental estimate of a note: its highest nonzero harmonic bin divided by that harmonic's
    number; 0 when the note has no harmonic bins. */
float noteFundamental (const FrameAnalysis& fa, int note) noexcept;

/** True when harmonic k of the note, times factor, is below the level of its neighbouring harmonics. */
bool isWeakHarmonic (const FrameAnalysis& fa, int note, int k, float factor) noexcept;

/** Median of the harmonics 3..11 over the spectrum a semitone below / above them. */
float harmonicStandOutBelow (const FrameAnalysis& fa, int note) noexcept;
float harmonicStandOutAbove (const FrameAnalysis& fa, int note) noexcept;

/** Median of the harmonics over the positions a note a twelfth / an octave below, or a third
    subharmonic, would add between them. */
float twelfthBelowTest (const FrameAnalysis& fa, int note) noexcept;
float octaveBelowTest (const FrameAnalysis& fa, int note) noexcept;
float thirdSubharmonicTest (const FrameAnalysis& fa, int note) noexcept;

/** Strong harmonics over twice the weak harmonics that no other note of the set (its six lowest
    besides the note) explains. */
float explainedHarmonicRatio (const FrameAnalysis& fa, int note, NoteSet set) noexcept;

/** How far the note's own bins (those binOwner gives to it) stand above the half- and third-grid gaps. */
float ownHarmonicProminence (const FrameAnalysis& fa, int note, const std::int32_t* binOwner) noexcept;

/** Harmonics fromHarmonic..11 over the half grid (third grid) between them, at most 10. */
float halfGridRatio (const FrameAnalysis& fa, int note, int fromHarmonic) noexcept;
float thirdGridRatio (const FrameAnalysis& fa, int note, int fromHarmonic) noexcept;

/** Twice the share of comparisons with the neighbouring peaks that the note's harmonics win. */
float neighbourPeakWins (const FrameAnalysis& fa, int note) noexcept;

/** Share of harmonics whose capped value stands above the smoothed spectrum by factor (0 unless one
    stands out by more than 1.2). */
float harmonicPeakiness (const FrameAnalysis& fa, int note, float factor) noexcept;

/** 0 when the note looks like the octave of a note with missing odd harmonics, else 1. */
float missingOddHarmonicTest (const FrameAnalysis& fa, int note) noexcept;

/** The note's harmonic level over that of its octave and twelfth above (1 when those do not exist). */
float upperNotesRatio (const FrameAnalysis& fa, int note) noexcept;

/** Share of harmonics that sit on a peak rather than on a rising flank. */
float harmonicPlacement (const FrameAnalysis& fa, int note) noexcept;

/** Puts the note's resolved harmonic values into their peaks (perPeak has maxPeaks slots), keeping the
    larger value per peak; bins of weak regions are skipped. */
void collectNotePeaks (const FrameAnalysis& fa, float* perPeak, int note) noexcept;

/** collectNotePeaks for each note of a set of one to six notes, ascending; larger sets add nothing. */
void collectSetPeaks (const FrameAnalysis& fa, float* perPeak, NoteSet set) noexcept;

/** The set's peak values over the shaped level of the peaks they reach. */
float setExplainedFraction (const FrameAnalysis& fa, NoteSet set) noexcept;

/** How much the note adds to the peaks of the note interval semitones below it (1 when that one has none). */
float addedByNote (const FrameAnalysis& fa, int note, int interval) noexcept;

/** The sum over peak regions of the largest shaped value among the region's bins that are not weak. */
float shapedPeakTotal (const FrameAnalysis& fa) noexcept;

/** The notes 28..91 a beam decoder drops from its continuations in this frame: those whose ratio (92 entries
    by note: the raw harmonic sum now over eleven frames earlier) is below minimumRatio, and those whose
    harmonic energy is below half that of a semitone neighbour (a neighbour outside 28..91 counts as 0). */
NoteSet fadingOrMaskedNotes (const FrameAnalysis& fa, const float* ratio, float minimumRatio) noexcept;
