#pragma once

#include "recognition/records/HarmonicLevelTable.h"
#include "recognition/records/NoteSet.h"
#include "recognition/spectrum/FrameAnalysis.h"

#include <cstdint>

struct NoteTracker;

/** The bins each note owns in the harmonic attribution: rows by MIDI note, columns by harmonic 1..11. */
using OwnBinTable = std::int32_t[FrameAnalysis::numNotes][FrameAnalysis::numColumns];

/** The per-bin working tables of one harmonic attribution, kept by the caller so the audio thread never
    allocates them (8 KB is too much to put on its stack once per hypothesis). */
struct AttributionScratch
{
    float claim[FrameAnalysis::numBins];
    std::int32_t owner[FrameAnalysis::numBins];
};

/** Shares the square-root spectrum among the six highest notes of set, highest first: a note claims a
    harmonic's peak region unless a higher note already claimed it clearly, and its odd harmonics make it the
    owner. Each note's levels are then its own peaks with the gaps between them bridged by straight lines
    (falling to 0.01 at harmonic 11), never above the spectrum at the harmonic. Rows 28..91 of ownBins and
    levels are zeroed first. Used by both decoders and the frame decision. */
void attributeHarmonics (const FrameAnalysis& fa, NoteSet set, OwnBinTable& ownBins, HarmonicLevelTable& levels,
                         AttributionScratch& scratch) noexcept;

/** Gives harmonics 1..11 of each tracked note their bins in the frame's main spectrum (the note's row of
    harmonicBins), as both recognisers do after each final tracker update. */
void assignHarmonicBins (const FrameAnalysis& fa, NoteTracker& tracker) noexcept;
