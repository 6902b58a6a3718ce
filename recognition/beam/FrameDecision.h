#pragma once

#include "recognition/records/FrameRing.h"
#include "recognition/records/NoteSet.h"
#include "recognition/spectrum/FrameAnalysis.h"

#include <cstdint>

class NonRealTimeFilter;

/** The guards of the polyphonic frame decision that look at one frame: holding back doubtful new notes, and
    the spectral novelty that gates onsets. */

/** Gives each doubtful new note (the six lowest of current and not previous) a hold of at least one frame,
    or two when its harmonics lose too often to their neighbouring peaks. Reads the filter's current frame. */
void holdDoubtfulNewNotes (const NonRealTimeFilter& filter, NoteSet current, NoteSet previous,
                           std::int32_t* holdCount) noexcept;

/** The monophonic recogniser's holds, the first three tests of the polyphonic ones: each new note (the six
    lowest of current and not previous) gets a hold of at least one frame when the set explains too little of
    the peaks, when the note's weak harmonics are mostly unexplained, or when its harmonics sit on rising
    flanks. */
void holdDoubtfulMonoNotes (const FrameAnalysis& fa, NoteSet current, NoteSet previous,
                            std::int32_t* holdCount) noexcept;

/** Fills currentSpread (1024 bins) with the peak-spread square-root spectrum and returns one minus its cosine
    similarity to previousSpread, within 0..1; 0 when either is all zero. */
float spectralNovelty (const FrameAnalysis& fa, const float* previousSpread, float* currentSpread) noexcept;

/** The onset gate's threshold: 0.0204 while any of the newest ten final sets had a note, else 0.0272 (a
    note out of silence needs a clearer onset). */
float onsetThreshold (const FrameRing<NoteSet, 20>& finalSets) noexcept;

/** True when a set of this score may gain notes given the largest recent novelty: score^2 x sqrt (novelty)
    above the threshold. */
bool onsetAllowed (float setScore, float recentNovelty, float threshold) noexcept;

/** Holds each new note whose onset weighting is at least 0.5 for floor (1 / weight + 0.5) - 1 more frames:
    one for 0.5, none for 0.75. */
void addAdmitWeightHolds (NoteSet newNotes, const float* admitWeight, std::int32_t* holdCount) noexcept;
