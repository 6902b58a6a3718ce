/*
 * Decodes several notes at once by carrying scored note sets from frame to frame. A step ranks the
 * sets in block that are still viable, expands up to six of them into next through expand and
 * makeHypothesis, then copies next back over block. makeHypothesis calls itself to drop a weak
 * note or to try a re-attack, and these calls share the member tables levels, attributed and
 * ownBins, so whatever is needed after such a call must be read before it. The frame pointer
 * analysis is set at the start of a step because the helpers read the frame through it.
 */
#include "recognition/beam/NonRealTimeFilter.h"

#include "recognition/beam/NoteAdmission.h"
#include "recognition/spectrum/NoteFeatures.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace
{
constexpr int numHarmonics = NoteSetHypothesis::numHarmonics;
constexpr int restartAge = 9;
// A set whose strongest note peaks at 7 and weakest at 1 loses the weakest; at 5 and 1 it stays
// whole.
constexpr float weakestPeakFactor = 6.0f;

/** Sum over harmonics 1..11 with a bin of a level row. */
float sumOverBins (const FrameAnalysis& fa, int note, const float* row) noexcept
{
    float sum = 0.0f;
    // Harmonics with bin 0 are skipped and the sum goes on, whereas the peak loop in
    // makeHypothesis stops at the first one.
    for (int k = 1; k <= numHarmonics; ++k)
        if (fa.harmonicBins[note][k] != 0)
            sum += row[k];
    return sum;
}
} // namespace

NonRealTimeFilter::NonRealTimeFilter (const TuningRecord& tuningToUse) noexcept
    : tuning (tuningToUse)
{
    tuning.offset = 0;
    // The empty starting set gives the first step something to expand. With no survivor a step
    // would produce an empty block, and so would the steps after it.
    initHypothesis (block.hypotheses[0], 0, NoteSet(), NoteSet(), 1.0, nullptr, 0);
    block.count = 1;
}

NoteSet NonRealTimeFilter::excludedNotes (const FrameAnalysis& fa, const float* ratio) noexcept
{
    return fadingOrMaskedNotes (fa, ratio, 0.3f);
}

// Notes older than 2 pass untested. A younger one must still be admissible beside the others in
// the current frame, and one failure rejects the whole hypothesis.
bool NonRealTimeFilter::isViable (const NoteSetHypothesis& h) noexcept
{
    for (int note = h.notes.next (0); note >= 0; note = h.notes.next (note + 1))
    {
        if (h.noteAges.ageOf (note) > 2)
            continue;
        NoteSet others = h.notes;
        others.remove (note);
        if (! noteAdmissible (*analysis, note, others, false))
            return false;
    }
    return true;
}

void NonRealTimeFilter::step (FrameAnalysis& fa, const Candidate* accepted, int numAccepted, const float* ratio,
                              float noveltyMax) noexcept
{
    analysis = &fa;
    next.count = 0;
    // Only the pointer is stored, so the caller's array has to stay valid until the expansions
    // below are done.
    stepAccepted = accepted;
    numStepAccepted = std::min (numAccepted, maxAcceptedUsed);
    stepNoveltyMax = noveltyMax;
    peakTotal = shapedPeakTotal (fa);

    // Survivors: the best six viable hypotheses, best first.
    numSurvivors = 0;
    int order[HypothesisBlock::capacity];
    int numViable = 0;
    for (int i = 0; i < block.count; ++i)
        if (isViable (block.hypotheses[i]))
            order[numViable++] = i;
    // Insertion sort: the standard stable sort may take a heap buffer.
    for (int i = 1; i < numViable; ++i)
    {
        const int item = order[i];
        int j = i;
        // The strict comparison keeps equal scores in block order: scores 3, 5, 5 give the order
        // 1, 2, 0.
        for (; j > 0 && block.hypotheses[order[j - 1]].score < block.hypotheses[item].score; --j)
            order[j] = order[j - 1];
        order[j] = item;
    }
    numSurvivors = std::min (numViable, maxSurvivors);
    for (int i = 0; i < numSurvivors; ++i)
        survivors[i] = block.hypotheses[order[i]];

    // Scores only matter relative to each other; lowering them keeps the sums from growing without end.
    if (numSurvivors > 0)
    {
        const double lowest = survivors[numSurvivors - 1].score;
        // Scores 10 and 8 become 6 and 4, so the gap between them is unchanged. A lowest score of
        // zero or less leaves all of them alone.
        if (lowest > 0.0)
            for (int i = 0; i < numSurvivors; ++i)
                survivors[i].score -= lowest * 0.5;
    }

    excluded = excludedNotes (fa, ratio);

    // Best first matters: once next holds its 25 entries further sets are dropped, so the weaker
    // survivors lose out.
    for (int i = 0; i < numSurvivors; ++i)
        expand (survivors[i]);

    std::memcpy (block.hypotheses, next.hypotheses, sizeof (NoteSetHypothesis) * (std::size_t) next.count);
    block.count = next.count;
    ++stepCount;
}

void NonRealTimeFilter::expand (const NoteSetHypothesis& survivor) noexcept
{
    const FrameAnalysis& fa = *analysis;
    const NoteSet s = survivor.notes;

    int weakest = -1;
    float weakestEnergy = 0.0f;
    s.forEach (
        [&] (int note)
        {
            if (weakest < 0 || fa.harmonicEnergy[note] < weakestEnergy)
            {
                weakest = note;
                weakestEnergy = fa.harmonicEnergy[note];
            }
        });

    // The empty set explains nothing and keeps its parent's score. Having no notes to test, it is
    // viable in the next step too, so the beam does not run dry.
    makeHypothesis (survivor, NoteSet(), 0);

    const NoteSet pruned = s.difference (excluded);
    if (spanFits (fa, pruned))
        makeHypothesis (survivor, pruned, 0);

    const int count = s.count();
    for (int i = 0; i < numStepAccepted; ++i)
    {
        const int n = stepAccepted[i].note;
        if (s.contains (n))
            continue;
        const bool semitoneFromOnlyNote = count == 1 && std::abs (s.lowest() - n) == 1;
        // The novelty needed falls as the set grows: above 0.002 for an empty set, 0.001 for one
        // note, 0.0005 for three. A candidate one semitone from a lone note is exempt.
        if (! semitoneFromOnlyNote && ! (stepNoveltyMax > 0.002f / (float) (count + 1)))
            continue;
        if (excluded.contains (n))
            continue;

        NoteSet t = pruned;
        t.add (n);
        if (t.count() > maxNotesPerHypothesis)
        {
            // For a survivor of six notes the limit is passed only if nothing was pruned, so
            // weakest is still in t. The candidate replaces it only with strictly more energy.
            if (weakestEnergy >= fa.harmonicEnergy[n])
                continue;
            t.remove (weakest);
        }

        NoteSet others = t;
        others.remove (n);
        if (noteAdmissible (*analysis, n, others, false) && stringsFit (tuning, t))
            makeHypothesis (survivor, t, 0);
    }
}

void NonRealTimeFilter::makeHypothesis (const NoteSetHypothesis& parent, NoteSet notes, int markNote) noexcept
{
    if (next.count >= HypothesisBlock::capacity)
        return;

    FrameAnalysis& fa = *analysis;
    // The slot is claimed only when next.count is raised further down. Until then an early return
    // or a nested call simply reuses it.
    NoteSetHypothesis& h = next.hypotheses[next.count];
    initHypothesis (h, stepCount, parent.notes, notes, 0.0, &parent.noteAges, markNote);

    attributeHarmonics (fa, notes, ownBins, levels, scratch);
    // Keeps the levels as attributed in this frame, before the envelopes alter them; the re-attack
    // test compares the two.
    std::memcpy (&attributed, &levels, sizeof (levels));

    // Envelopes: a young note may not fall below what its parent heard, an old one may not rise above it.
    const NoteSet valued = notes.lowestNotes (NoteSetHypothesis::maxValueRows);
    int row = 0;
    float peak[NoteSetHypothesis::maxValueRows] = {};
    valued.forEach (
        [&] (int note)
        {
            float* levelRow = levels.level[note];
            if (h.noteAges.ageOf (note) > restartAge)
                lowerToParent (parent, note, levelRow);
            else
                raiseToParent (parent, note, levelRow);
            std::memcpy (h.noteValues[row], levelRow + 1, sizeof (h.noteValues[row]));
            peak[row] = *std::max_element (levelRow + 1, levelRow + 1 + numHarmonics);
            ++row;
        });

    if (row > 0)
    {
        const int weakRow = (int) (std::min_element (peak, peak + row) - peak);
        // A silent note beside a sounding one is dropped, as its limit is 0. If all peaks are 0
        // the strict comparison keeps the set.
        if (*std::max_element (peak, peak + row) > weakestPeakFactor * peak[weakRow])
        {
            NoteSet fewer = notes;
            int dropped = valued.next (0);
            for (int j = 0; j < weakRow; ++j)
                dropped = valued.next (dropped + 1);
            fewer.remove (dropped);
            // This call overwrites h, hence the return right after it. Each such call has one note
            // fewer, so the chain ends.
            makeHypothesis (parent, fewer, 0);
            return;
        }
    }

    // Explained energy: per peak the largest level any note's harmonic can account for there.
    float perPeak[FrameAnalysis::maxPeaks] = {};
    notes.forEach (
        [&] (int m)
        {
            for (int k = 1; k <= numHarmonics; ++k)
            {
                const int b = fa.harmonicBins[m][k];
                if (b == 0)
                    break;
                if (fa.weakNeighbour[b] > 0.0f)
                    continue;
                float& slot = perPeak[fa.peakOfBin[b]];
                // Taking the maximum stops shared harmonics from counting twice: notes offering
                // 0.4 and 0.3 to one peak add 0.4, not 0.7.
                slot = std::max (slot, std::min ({fa.cappedValue[m][k], fa.shapedSpectrum[b], levels.level[m][k]}));
            }
        });
    float explained = 0.0f;
    for (float v : perPeak)
        explained += v;
    // Explaining 3 out of a peak total of 4 adds 5.25 to the parent's score. A nearly silent frame
    // adds nothing, which also avoids dividing by zero.
    h.score = parent.score + (peakTotal > 0.00001f ? (double) explained * 7.0 / (double) peakTotal : 0.0);

    // Duplicates: one hypothesis per set, the better scoring one.
    int index = next.count;
    for (int i = 0; i < next.count; ++i)
    {
        if (next.hypotheses[i].notes == notes)
        {
            if (! (h.score > next.hypotheses[i].score))
                return;
            next.hypotheses[i] = h;
            index = i;
            break;
        }
    }
    if (index == next.count)
        ++next.count;

    // Variants stop here, so a re-attack cannot breed further re-attacks.
    if (markNote != 0 || notes.isEmpty())
        return;

    // Re-attack variants: a note heard clearly below its envelope was probably played again.
    int youngest = 0;
    notes.forEach (
        [&] (int note)
        {
            const int age = next.hypotheses[index].noteAges.ageOf (note);
            if (age != 0 && (youngest == 0 || age < youngest))
                youngest = age;
        });
    // Ages of 0 were ignored above, so a set with no other ages stops here as well.
    if (youngest < 2)
        return;

    const float factor = notes.count() == 1 ? 0.7f : 0.5f;
    int candidates[NoteSetHypothesis::maxValueRows];
    int numCandidates = 0;
    valued.forEach (
        [&] (int t)
        {
            // Picks notes whose envelope holds them well under this frame's level: for a lone
            // note, an enveloped sum of 0.6 against 1.0 qualifies and 0.8 does not.
            if (sumOverBins (fa, t, levels.level[t]) < sumOverBins (fa, t, attributed.level[t]) * factor)
                candidates[numCandidates++] = t;
        });
    // The variants below reuse the attribution tables, so the sums are taken first.
    for (int i = 0; i < numCandidates; ++i)
    {
        NoteSet others = notes;
        others.remove (candidates[i]);
        if (noteAdmissible (fa, candidates[i], others, true))
            makeHypothesis (parent, notes, candidates[i]);
    }
}

NoteSet NonRealTimeFilter::bestNoteSet (NoteAgeTable& ages) const noexcept
{
    if (block.count <= 0)
    {
        ages = NoteAgeTable();
        return NoteSet();
    }
    int best = 0;
    for (int i = 1; i < block.count; ++i)
        if (block.hypotheses[i].score > block.hypotheses[best].score)
            best = i;
    ages = block.hypotheses[best].noteAges;
    return block.hypotheses[best].notes;
}

// Two hypotheses may end up with the same set. They stay separate until the next step, where
// makeHypothesis merges equal continuations.
void NonRealTimeFilter::restrictTo (NoteSet keep) noexcept
{
    for (int i = 0; i < block.count; ++i)
        block.hypotheses[i].restrictTo (keep);
}
