/*
 * Follows a single note through time by extending only the best hypothesis of the previous step.
 * Each step builds its few successors in scratch, scores them by how much of the frame's peaks
 * they explain, and then copies them into the next block of a ring. bestNoteSet reads the winner
 * from the newest block, so it reports the frame of the latest step. Sets start empty and are then
 * either part of the parent's set or one candidate, so none holds more than one note.
 */
#include "recognition/beam/MonophonicFilter.h"

#include "recognition/beam/NoteAdmission.h"
#include "recognition/spectrum/NoteFeatures.h"

#include <algorithm>
#include <cstring>

namespace
{
constexpr int numHarmonics = NoteSetHypothesis::numHarmonics;
constexpr int restartAge = 9;
constexpr float fadingRatio = 0.4f;
} // namespace

MonophonicFilter::MonophonicFilter()
    : blocks (new StepBlock[numBlocks])
{
    // Every block starts with one silent hypothesis, so bestSurvivor has something to return
    // before the first step.
    for (int i = 0; i < numBlocks; ++i)
    {
        initHypothesis (blocks[(std::size_t) i].hypotheses[0], 0, NoteSet(), NoteSet(), 1.0, nullptr, 0);
        blocks[(std::size_t) i].count = 1;
    }
}

NoteSet MonophonicFilter::limitedNotes (const FrameAnalysis& fa, const float* ratio) noexcept
{
    return fadingOrMaskedNotes (fa, ratio, fadingRatio);
}

void MonophonicFilter::step (FrameAnalysis& fa, const float* ratio, bool belowGate, int mode) noexcept
{
    beginStep (fa);
    // The parent has to be chosen before finishStep moves on to the next block.
    survivor = bestSurvivor();
    expandSurvivor (survivor, ratio, belowGate, mode);
    finishStep();
}

void MonophonicFilter::beginStep (FrameAnalysis& fa) noexcept
{
    analysis = &fa;
    scratch.count = 0;
    peakTotal = shapedPeakTotal (fa);
}

const NoteSetHypothesis& MonophonicFilter::bestSurvivor() const noexcept
{
    const StepBlock& block = getNewestBlock();
    int best = 0;
    // The strict comparison leaves ties with the earlier entry. expandSurvivor adds silence first,
    // so a frame in which no set explains anything goes to silence.
    for (int i = 1; i < block.count; ++i)
        if (block.hypotheses[i].score > block.hypotheses[best].score)
            best = i;
    return block.hypotheses[best];
}

void MonophonicFilter::expandSurvivor (const NoteSetHypothesis& s, const float* ratio, bool belowGate,
                                       int mode) noexcept
{
    FrameAnalysis& fa = *analysis;
    const NoteSet limited = limitedNotes (fa, ratio);

    // Up to three successors: silence, the parent's notes without the limited ones, and the top
    // candidate alone. With parent {52}, candidate 52 and nothing limited, the last two are the
    // same set and addHypothesis keeps one.
    addHypothesis (s, NoteSet());
    addHypothesis (s, s.notes.difference (limited));

    // Below the gate a sounding note may go on or end, but no candidate is brought in.
    if (belowGate || fa.candidates.empty())
        return;
    const int n = fa.candidates[0].note;
    // Only onset mode puts the candidate through the admission test; other modes take it as it is.
    if (mode == onsetMode && ! noteAdmissible (fa, n, NoteSet(), false))
        return;
    // A limited candidate leaves an empty set here, which merges with the silent hypothesis.
    addHypothesis (s, NoteSet{n}.difference (limited));
}

void MonophonicFilter::addHypothesis (const NoteSetHypothesis& s, NoteSet notes) noexcept
{
    if (scratch.count >= StepBlock::capacity)
        return;

    const FrameAnalysis& fa = *analysis;
    NoteSetHypothesis h;
    initHypothesis (h, steps, s.notes, notes, 0.0, &s.noteAges, 0);

    attributeHarmonics (fa, notes, ownBins, levels, attribution);

    // Envelopes: a young note may not fall below what its parent heard, an old one may not rise above it.
    int row = 0;
    // Rows are filled from the lowest note up; bestNoteSet must walk the notes in the same order
    // to match them again.
    notes.lowestNotes (NoteSetHypothesis::maxValueRows)
        .forEach (
            [&] (int g)
            {
                float* levelRow = levels.level[g];
                // Up to age 9 the levels are raised to the parent's, from 10 on they are lowered
                // to them.
                if (h.noteAges.ageOf (g) > restartAge)
                    lowerToParent (s, g, levelRow);
                else
                    raiseToParent (s, g, levelRow);
                // Harmonics count from 1, so column 0 of the level row is not stored.
                std::memcpy (h.noteValues[row++], levelRow + 1, sizeof (h.noteValues[0]));
            });

    // Explained energy: per peak the largest level the note's harmonics can account for there.
    float perPeak[FrameAnalysis::maxPeaks] = {};
    notes.forEach (
        [&] (int g)
        {
            for (int k = 1; k <= numHarmonics; ++k)
            {
                const int b = fa.harmonicBins[g][k];
                // Skips harmonics without a bin and those whose bin is marked as having a weak
                // neighbour.
                if (b == 0 || fa.weakNeighbour[b] > 0.0f)
                    continue;
                float& slot = perPeak[fa.peakOfBin[b]];
                // The smallest of the three values limits what a harmonic may claim. Harmonics on
                // the same peak share one slot: 0.3 and 0.5 count as 0.5, not 0.8.
                slot = std::max (slot, std::min ({fa.cappedValue[g][k], fa.shapedSpectrum[b], levels.level[g][k]}));
            }
        });
    float explained = 0.0f;
    // In a frame with practically no peak energy nothing counts as explained, and the parent's
    // score is carried on unchanged.
    if (peakTotal > 1e-5f)
        for (float v : perPeak)
            explained += v;
    // All successors of a step start from the same parent score, so they differ only by what they
    // explain in this frame.
    h.score = s.score + (double) explained;

    // One hypothesis per set: the better scoring one.
    for (int i = 0; i < scratch.count; ++i)
    {
        if (scratch.hypotheses[i].notes == notes)
        {
            if (h.score > scratch.hypotheses[i].score)
                scratch.hypotheses[i] = h;
            return;
        }
    }
    scratch.hypotheses[scratch.count++] = h;
}

void MonophonicFilter::finishStep() noexcept
{
    current = (current + 1) % numBlocks;
    StepBlock& newest = blocks[(std::size_t) current];
    // Only the first count entries are copied; older ones behind them stay in the block and must
    // not be read.
    std::memcpy (newest.hypotheses, scratch.hypotheses, sizeof (NoteSetHypothesis) * (std::size_t) scratch.count);
    newest.count = scratch.count;
    // Counted up last, because addHypothesis stamps this step's hypotheses with the number before
    // it.
    ++steps;
}

NoteSet MonophonicFilter::bestNoteSet (NoteAgeTable& ages, HarmonicLevelTable& levelsOut) const noexcept
{
    const NoteSetHypothesis& best = bestSurvivor();
    ages = best.noteAges;
    // Clears rows left from an earlier call, so that only the winner's notes carry levels.
    levelsOut.clearNoteRows();
    int row = 0;
    best.notes.lowestNotes (NoteSetHypothesis::maxValueRows)
        .forEach ([&] (int note)
                  { std::memcpy (levelsOut.level[note] + 1, best.noteValues[row++], sizeof (best.noteValues[0])); });
    return best.notes;
}
