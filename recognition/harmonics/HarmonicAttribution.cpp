/*
 * Splits a square-root spectrum among the notes of a set in two passes that share the scratch
 * tables. First each note, from the highest down, marks bins in claim and owner. Levels wait until
 * owner is final, because a lower note can still take over a region; each note then keeps the bins
 * it owns and bridges the rest. A separate helper copies harmonic bins into tracked notes.
 */
#include "recognition/harmonics/HarmonicAttribution.h"

#include "recognition/tracking/NoteTracker.h"

#include <algorithm>
#include <cstring>

namespace
{
constexpr int firstNote = 28;
constexpr int numHarmonics = 11;

void claimHarmonics (const FrameAnalysis& fa, int note, AttributionScratch& scratch) noexcept
{
    const float* s = fa.sqrtSpectrum;
    for (int k = 1; k <= numHarmonics; ++k)
    {
        const int d = fa.harmonicBins[note][k];
        // Bin 0 means the harmonic has no bin. A later note must exceed the stored claim about
        // 1.43 times (1 / 0.7), so an equal level fails.
        if (d == 0 || ! (s[d] * 0.7f > scratch.claim[d]))
            continue;

        scratch.claim[d] = s[d];
        if (fa.getNumPeaks() == 0)
            continue;
        const auto region = (std::size_t) fa.peakOfBin[d];
        for (int f = fa.regionStart[region]; f < fa.regionEnd[region]; ++f)
        {
            // The cap at s[d] leaves taller bins of the region open: with s[d] = 1, a later note
            // wins a bin of 2 (1.4 > 1) but not one of 1.4 (0.98).
            scratch.claim[f] = std::min (s[d], s[f]);
            // Even harmonics raise the claim but leave the earlier owner in place.
            if (k % 2 == 1)
                scratch.owner[f] = note;
        }
    }
}

void bridgeLevels (const FrameAnalysis& fa, int note, const OwnBinTable& ownBins, const AttributionScratch& scratch,
                   float* items) noexcept
{
    const float* s = fa.sqrtSpectrum;
    int last = 0; // the last harmonic with a bin
    bool isAnchor[numHarmonics + 1] = {};
    for (int k = 1; k <= numHarmonics && fa.harmonicBins[note][k] != 0; ++k)
    {
        last = k;
        isAnchor[k] = k == 1 || scratch.owner[fa.harmonicBins[note][k]] == note;
    }

    for (int l = 1; l <= last; ++l)
    {
        if (! isAnchor[l])
            continue;
        items[l] = s[ownBins[note][l]];
        for (int k = l + 1; k <= last; ++k)
        {
            if (k != numHarmonics && ! isAnchor[k])
                continue;
            const float end = k == numHarmonics ? 0.01f : s[ownBins[note][k]];
            items[k] = end;
            // Lines join every pair of anchors and the highest wins: levels 1, 0.6 and 0.9 at
            // harmonics 1, 3 and 5 give harmonic 2 the larger of 0.8 and 0.975. Harmonic 3 is
            // lifted too, until l reaches it and restores 0.6.
            for (int h = l + 1; h < k; ++h)
                items[h] = std::max (items[h], items[l] + (end - items[l]) * (float) (h - l) / (float) (k - l));
        }
    }
}
} // namespace

void attributeHarmonics (const FrameAnalysis& fa, NoteSet set, OwnBinTable& ownBins, HarmonicLevelTable& levels,
                         AttributionScratch& scratch) noexcept
{
    std::memset (scratch.claim, 0, sizeof (scratch.claim));
    std::memset (scratch.owner, 0, sizeof (scratch.owner));
    std::memset (ownBins[firstNote], 0, sizeof (ownBins[0]) * (FrameAnalysis::numNotes - firstNote));
    levels.clearNoteRows();

    // The highest notes claim first: a lower note's harmonics fall on theirs far more often than the reverse.
    const NoteSet highest = set.highestNotes (6);
    for (int note = highest.highest(); note >= 0; note = NoteSet (highest.mask & (NoteSet::bitOf (note) - 1)).highest())
        claimHarmonics (fa, note, scratch);

    highest.forEach (
        [&] (int note)
        {
            for (int k = 1; k <= numHarmonics; ++k)
            {
                const int bin = fa.harmonicBins[note][k];
                if (k == 1 || (bin != 0 && scratch.owner[bin] == note))
                    ownBins[note][k] = bin;
            }

            float items[FrameAnalysis::numColumns] = {};
            bridgeLevels (fa, note, ownBins, scratch, items);
            for (int k = 0; k < FrameAnalysis::numColumns; ++k)
                levels.level[note][k] = std::min (fa.sqrtSpectrum[fa.harmonicBins[note][k]], items[k]);
        });
}

void assignHarmonicBins (const FrameAnalysis& fa, NoteTracker& tracker) noexcept
{
    for (auto& note : tracker.notes)
        if (note.pitch >= 0 && note.pitch < FrameAnalysis::numNotes)
            for (int k = 1; k <= numHarmonics; ++k)
                note.harmonics[(std::size_t) k - 1].bin = fa.harmonicBins[note.pitch][k];
}
