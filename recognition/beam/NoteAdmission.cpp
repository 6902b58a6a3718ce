/*
 * Decides whether a note may join a set of notes in one frame. noteAdmissible runs its tests in a
 * fixed order and stops at the first failure: neck span, admission weight, energy against the set,
 * plausibility of the note alone, bin ownership, unexplained share and finally dominance over its
 * semitone neighbours. The ownership tests rebuild a map from bins to notes on the stack, while
 * plausibility results are kept in the FrameAnalysis. Tests written as a negated comparison also
 * reject a NaN.
 */
#include "recognition/beam/NoteAdmission.h"

#include "recognition/spectrum/NoteFeatures.h"
#include "recognition/spectrum/SpectralHelpers.h"

#include <algorithm>

namespace
{
constexpr int numBins = FrameAnalysis::numBins;
constexpr int numHarmonics = 11;

bool isAccepted (const FrameAnalysis& fa, int note) noexcept
{
    for (const auto& c : fa.accepted)
        if (c.note == note)
            return true;
    return false;
}

// Starts from v[0], so n must be at least 1.
float product (const float* v, int n) noexcept
{
    float p = v[0];
    for (int i = 1; i < n; ++i)
        p *= v[i];
    return p;
}

// The note's harmonic values up to its first zero bin: all of them for a note of the set, else only those
// on bins no note of the set owns.
float ownHarmonicSum (const FrameAnalysis& fa, int note, NoteSet set, const std::int32_t* owner) noexcept
{
    const bool inSet = set.contains (note);
    float sum = 0.0f;
    const int count = leadingHarmonics (fa, note);
    for (int k = 1; k <= count; ++k)
    {
        const int b = fa.harmonicBins[note][k];
        // A bin marked -1, claimed more than once, counts as owned too, so a note outside the set
        // gets nothing from it.
        if (inSet || owner[b] == 0)
            sum += fa.harmonicValue[note][k];
    }
    return sum;
}
} // namespace

std::uint8_t tuningSpan (const TuningRecord& tuning) noexcept
{
    if (tuning.stringCount == 0)
        return 1;
    std::uint8_t lowest = 255;
    std::uint8_t highest = 0;
    for (int i = 0; i < tuning.stringCount && i < Tuning::maxStrings; ++i)
    {
        // The transpose shifts both ends alike: open notes 40 to 64 span 24, and with a transpose
        // of 2 they are 42 to 66, again 24.
        const auto note = (std::uint8_t) (tuning.transpose + tuning.openNote[i]);
        lowest = std::min (lowest, note);
        highest = std::max (highest, note);
    }
    return (std::uint8_t) (highest - lowest);
}

bool spanFits (const FrameAnalysis& fa, NoteSet set) noexcept
{
    const NoteSet fretted = set.difference (fa.openStrings);
    if (fretted.isEmpty())
        return true;
    // With a tuning span of 24, fretted notes 40 and 66 fit, while 40 and 67 do not. Open strings
    // were removed first because they need no hand position.
    return fretted.highest() - fretted.lowest() <= tuningSpan (fa.tuning) + 2;
}

// With open strings 40, 45 and 50, a lowest note of 38 fails. So does {41, 43}, where both notes
// need the lowest string, and {41, 46, 48}, where three notes need two strings. {41, 46, 52}
// passes. Notes beyond the third are not examined.
bool stringsFit (const TuningRecord& tuning, NoteSet set) noexcept
{
    int notes[6];
    int count = 0;
    set.lowestNotes (6).forEach ([&] (int n) { notes[count++] = n; });

    if (count == 0)
        return true;
    if (notes[0] < tuning.openNote[0])
        return false;
    if (count == 1)
        return true;
    if (notes[0] < tuning.openNote[1] && notes[1] < tuning.openNote[1])
        return false;
    if (count >= 3 && notes[0] < tuning.openNote[1] && notes[1] < tuning.openNote[2] && notes[2] < tuning.openNote[2])
        return false;
    return true;
}

bool hasChordNeighbours (int note, NoteSet set) noexcept
{
    for (int i = std::max (28, note - 8); i <= note - 4; ++i)
    {
        if (! set.contains (i))
            continue;
        // For note 60 the set {53, 64} qualifies, since 64 is within an octave of 53. {52, 65}
        // does not, because the search from 52 ends at 64.
        for (int j = note + 4; j <= i + 12; ++j)
            if (set.contains (j))
                return true;
    }
    return false;
}

void assignBinOwners (const FrameAnalysis& fa, const std::int32_t* notes, int count, std::int32_t* owner) noexcept
{
    std::fill (owner, owner + numBins, 0);
    for (int n = 0; n < count; ++n)
    {
        const int a = notes[n];
        for (int k = 1; k <= numHarmonics; ++k)
        {
            const int i = fa.harmonicBins[a][k];
            if (i == 0)
                continue;
            const int region = fa.peakOfBin[i];
            // A second claim turns the whole region to -1, and later claims leave it there. If
            // notes 40 and 52 meet on one peak, neither owns it.
            const int value = owner[i] != 0 ? -1 : a;
            // The run of bins sharing the region; it stops at either end of the spectrum.
            for (int b = i; b < numBins && fa.peakOfBin[b] == region; ++b)
                owner[b] = value;
            for (int b = i - 1; b >= 0 && fa.peakOfBin[b] == region; --b)
                owner[b] = value;
        }
    }
}

void binOwnersOfSet (const FrameAnalysis& fa, NoteSet set, std::int32_t* owner) noexcept
{
    std::int32_t notes[12];
    int count = 0;
    set.lowestNotes (12).forEach ([&] (int n) { notes[count++] = n; });
    assignBinOwners (fa, notes, count, owner);
}

// A high result means the set leaves much of the note unexplained. If the note reaches 0.5 on a
// peak where the set reaches 0.2, and the set's largest peak is 0.6, the share is 0.3 / 0.6 = 0.5.
float explainedShare (const FrameAnalysis& fa, NoteSet set, int note) noexcept
{
    // Nothing explains the note here, so the share is full and passes the caller's minimum.
    if (set.isEmpty())
        return 1.0f;

    float perPeak[FrameAnalysis::maxPeaks] = {};
    set.lowestNotes (6).forEach ([&] (int n) { collectNotePeaks (fa, perPeak, n); });
    float largest = 0.0f;
    for (float v : perPeak)
        largest = std::max (largest, v);

    float excess = 0.0f;
    const int count = leadingHarmonics (fa, note);
    for (int k = 1; k <= count; ++k)
    {
        const int b = fa.harmonicBins[note][k];
        if (fa.weakNeighbour[b] != 0.0f)
            continue;
        excess = std::max (excess, fa.resolvedValue[note][k] - perPeak[fa.peakOfBin[b]]);
    }
    return excess / largest;
}

bool semitoneDominance (const FrameAnalysis& fa, int note, NoteSet set) noexcept
{
    std::int32_t owner[numBins];
    binOwnersOfSet (fa, set, owner);

    if (! isAccepted (fa, note))
        return false;
    const float own = ownHarmonicSum (fa, note, set, owner);
    if (! (own > 0.0f))
        return false;

    for (int neighbour : {note - 1, note + 1})
    {
        const bool known = neighbour >= 0 && neighbour < FrameAnalysis::numNotes && isAccepted (fa, neighbour);
        // A neighbour that is not accepted counts as 0 and is beaten by any positive sum. An
        // accepted neighbour in the set counts all its leading harmonics, while a note outside the
        // set counts only unowned bins. A tie fails.
        const float other = known ? ownHarmonicSum (fa, neighbour, set, owner) : 0.0f;
        if (! (own > other))
            return false;
    }
    return true;
}

// The limits are strictest for a note above the set. Below its top they are looser, and a chord
// shape also drops the separate grid minimums, leaving the medians and the three closing tests.
bool singleNotePlausible (const FrameAnalysis& fa, int note, bool aboveSet, bool chordShape) noexcept
{
    if (! (missingOddHarmonicTest (fa, note) >= 0.5f) || ! (harmonicPeakiness (fa, note, 1.0f) > 0.7f) ||
        ! (upperNotesRatio (fa, note) > 0.9f))
        return false;

    float h[5], t[5];
    for (int i = 0; i < 5; ++i)
    {
        h[i] = halfGridRatio (fa, note, i + 1);
        t[i] = thirdGridRatio (fa, note, i + 1);
    }
    const float halfMedian = medianOf (h, 5);
    const float thirdMedian = medianOf (t, 5);

    if (aboveSet)
    {
        // The product demands more than the separate minimums: five half-grid ratios of 1.03 meet
        // each of those, but multiply to about 1.16 and fail.
        if (! (halfMedian >= 1.0f && thirdMedian >= 1.0f && h[0] >= 1.02f && h[1] >= 1.03f && product (h, 5) >= 1.2f &&
               t[0] >= 1.05f && t[1] >= 1.05f && product (t, 5) >= 1.2f))
            return false;
        if (! (addedByNote (fa, note, 7) >= 0.1f && addedByNote (fa, note, 12) >= 0.15f &&
               addedByNote (fa, note, 19) >= 0.15f))
            return false;
        if (! (harmonicStandOutBelow (fa, note) >= 1.1f && harmonicStandOutAbove (fa, note) >= 1.1f))
            return false;
        return twelfthBelowTest (fa, note) >= 1.2f && octaveBelowTest (fa, note) >= 1.2f &&
               thirdSubharmonicTest (fa, note) >= 1.2f;
    }

    if (! (halfMedian >= 0.95f && thirdMedian >= 0.95f))
        return false;
    if (! chordShape && ! (h[0] >= 1.01f && h[1] >= 1.02f && product (h, 5) >= 1.2f && t[0] >= 1.03f && t[1] >= 1.03f &&
                           product (t, 5) >= 1.2f))
        return false;
    return twelfthBelowTest (fa, note) >= 1.1f && octaveBelowTest (fa, note) >= 1.1f &&
           thirdSubharmonicTest (fa, note) >= 1.1f;
}

bool plausibleMemo (FrameAnalysis& fa, int note, bool aboveSet, bool chordShape) noexcept
{
    // Three rows are enough. A chord shape needs a set note above this one, so it cannot occur
    // together with aboveSet.
    const int row = aboveSet ? 1 : (chordShape ? 2 : 0);
    auto& entry = fa.plausibilityMemo[row][note];
    // 0 means not yet tested, 1 plausible and -1 not. The table must therefore be zero when a new
    // frame begins, or old verdicts would be reused.
    if (entry != 0)
        return entry > 0;
    const bool plausible = singleNotePlausible (fa, note, aboveSet, chordShape);
    entry = plausible ? 1 : -1;
    return plausible;
}

bool noteAdmissible (FrameAnalysis& fa, int note, NoteSet set, bool flagged) noexcept
{
    NoteSet withNote = set;
    withNote.add (note);
    if (! spanFits (fa, withNote))
        return false;

    const NoteSet others = set.lowestNotes (6);

    // A clear leader may start a set on its own.
    if (set.isEmpty() && ! flagged && ! fa.candidates.empty())
    {
        const float total = shapedPeakTotal (fa);
        const float runnerUp = fa.candidates.size() > 1 ? fa.candidates[1].score : 0.0f;
        // Relies on candidates being ordered best first. A score of 0.8 against 0.5 leads clearly
        // enough, 0.7 does not. Passing here skips every later test, so only the span has been
        // checked.
        if (fa.candidates[0].note == note && fa.candidates[0].score > 1.5f * runnerUp &&
            fa.noteScore[note] / total > 0.2f)
            return true;
    }

    if (! flagged && fa.admitWeight[note] < 0.05f)
        return false;
    if (flagged && fa.admitFlag[note] < 0.5f)
        return false;

    // A chord shape skips the energy comparison and the ownership checks below. The re-attack form
    // never gets this relief.
    const bool chordShape = ! flagged && set.count() >= 2 && hasChordNeighbours (note, set);

    if (! set.isEmpty() && ! chordShape)
    {
        const float* e = fa.harmonicEnergy;
        int weakest = others.lowest();
        int strongest = weakest;
        others.forEach (
            [&] (int n)
            {
                if (e[n] < e[weakest])
                    weakest = n;
                if (e[n] > e[strongest])
                    strongest = n;
            });
        // With set energies from 1.0 to 2.0 the note needs at least 0.66, set by the strongest.
        // With 1.0 to 1.2 it needs 0.45, set by the weakest.
        if (e[weakest] * 0.45f > e[note] || e[note] < e[strongest] * 0.33f)
            return false;
    }

    const bool aboveSet = set.isEmpty() || set.highest() < note;
    if (! plausibleMemo (fa, note, aboveSet, chordShape))
        return false;

    if (! chordShape)
    {
        std::int32_t owner[numBins];
        // The note is in this map, so bins it shares with the set become -1 and are not its own.
        // semitoneDominance maps the set without it.
        binOwnersOfSet (fa, withNote, owner);
        const float prominence = ownHarmonicProminence (fa, note, owner);
        if (aboveSet)
        {
            struct IntervalCheck
            {
                int below;
                float (*feature) (const FrameAnalysis&, int) noexcept;
                float minimum;
            };
            static constexpr IntervalCheck checks[] = {
                {1, harmonicStandOutBelow, 1.4f}, {-1, harmonicStandOutAbove, 1.4f}, {7, twelfthBelowTest, 1.33f},
                {12, octaveBelowTest, 1.33f},     {19, thirdSubharmonicTest, 1.33f},
            };
            if (prominence < 1.1f)
                return false;
            for (const auto& check : checks)
                if (set.contains (note - check.below) && check.feature (fa, note) < check.minimum)
                    return false;
        }
        else if (prominence < 1.05f)
        {
            return false;
        }
    }

    const bool semitoneNeighbour = set.contains (note + 1) || set.contains (note - 1);
    const bool onlyNeighbours = set.count() <= 2 && set.difference (NoteSet{note - 1, note, note + 1}).isEmpty();
    // For note 60 the sets {59} and {59, 61} skip the share test and are left to
    // semitoneDominance; {59, 64} takes it.
    if (! (semitoneNeighbour && onlyNeighbours))
    {
        // The set's notes from this note upward must leave part of the note's harmonics unexplained.
        NoteSet upper = set;
        // When the whole set lies below the note, upper ends up empty and explainedShare returns
        // 1, so the test passes.
        for (int n = NoteSet::lowestNote; n < note; ++n)
            upper.remove (n);
        if (explainedShare (fa, upper, note) < 0.33f)
            return false;
    }

    return semitoneDominance (fa, note, set);
}
