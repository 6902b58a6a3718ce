#pragma once

#include "recognition/FrameAnalysis.h"
#include "recognition/NoteSet.h"

#include <cstdint>

class NonRealTimeFilter;

/** The guards of the polyphonic frame decision that look at one frame: holding back doubtful new notes, and
    the spectral novelty that gates onsets. */

/** Gives each doubtful new note (the six lowest of current and not previous) a hold of at least one frame,
    or two when its harmonics lose too often to their neighbouring peaks. Reads the filter's current frame. */
void holdDoubtfulNewNotes (const NonRealTimeFilter& filter, NoteSet current, NoteSet previous,
                           std::int32_t* holdCount) noexcept;

/** Fills currentSpread (1024 bins) with the peak-spread square-root spectrum and returns one minus its cosine
    similarity to previousSpread, within 0..1; 0 when either is all zero. */
float spectralNovelty (const FrameAnalysis& fa, const float* previousSpread, float* currentSpread) noexcept;
