/*
 * Turns a filled workspace into ratios that show whether a note's harmonics stand out, fit a lower
 * note's series better, or are covered by other notes. Harmonic positions come from harmonicBins
 * directly, or are rebuilt from noteFundamental when points between harmonics are needed. The set
 * measures share an array of peak slots owned by the caller, in which each slot keeps the largest
 * value offered, so notes meeting at one peak are not added up. The workspace itself is only read.
 */
#include "recognition/spectrum/NoteFeatures.h"

#include "recognition/spectrum/SpectralHelpers.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace
{
constexpr int lastBin = FrameAnalysis::numBins - 1;
constexpr int numHarmonics = 11;

// floorf (x + 0.5) in single precision, as every harmonic position is formed.
int roundedBin (float x) noexcept
{
    return (int) std::floor (x + 0.5f);
}

// A spectrum value, 0 beyond either end (a harmonic at the top bin looks two bins past it).
float valueAt (const float* spectrum, int bin) noexcept
{
    return bin >= 0 && bin <= lastBin ? spectrum[bin] : 0.0f;
}

// Adds every slot, not just those of peaks in use, so callers must start from a zeroed array of
// maxPeaks entries.
float sumOfSlots (const float* perPeak) noexcept
{
    float total = 0.0f;
    for (int i = 0; i < FrameAnalysis::maxPeaks; ++i)
        total += perPeak[i];
    return total;
}

// The twelfth, octave and third-subharmonic tests: each harmonic j over the positions
// (multiplier x j -/+ 1) x step on either side of it.
float subharmonicGapTest (const FrameAnalysis& fa, int note, float multiplier, float step) noexcept
{
    const float f0 = noteFundamental (fa, note);
    const float* s = fa.sqrtSpectrum;
    float ratios[2 * numHarmonics];
    int count = 0;

    for (int j = 1; j <= numHarmonics; ++j)
    {
        const int h = roundedBin ((float) j * f0);
        if (h < 1 || h > lastBin)
            continue;
        const int lower = roundedBin ((multiplier * (float) j - 1.0f) * step);
        const int upper = roundedBin ((multiplier * (float) j + 1.0f) * step);
        // Each side is checked on its own, so a harmonic near either end of the spectrum still
        // adds one ratio. That is why the array has room for two per harmonic.
        if (lower >= 1)
            ratios[count++] = s[h] / s[lower];
        if (upper <= lastBin)
            ratios[count++] = s[h] / s[upper];
    }
    return medianOf (ratios, count);
}

// The harmonics 3..11 over the spectrum a semitone away (below when below is set).
float semitoneStandOut (const FrameAnalysis& fa, int note, bool below) noexcept
{
    constexpr double semitone = 1.05946309436;
    const float f0 = noteFundamental (fa, note);
    const float* s = fa.sqrtSpectrum;
    float ratios[numHarmonics];
    int count = 0;

    for (int k = 3; k <= numHarmonics; ++k)
    {
        const int h = roundedBin ((float) k * f0);
        const double shifted = below ? (double) k * f0 / semitone : (double) k * f0 * semitone;
        const int c = (int) std::floor (shifted + 0.5);
        // Only the end that can be overrun is tested on each side: going below, c lies under h,
        // and going above it lies over h. With f0 = 20 and k = 3, h is 60 and c is 57 or 64.
        if (below ? (c <= 0 || h > lastBin) : (h <= 0 || c > lastBin))
            continue;
        ratios[count++] = s[h] / s[c];
    }
    return medianOf (ratios, count);
}

// One grid of ownHarmonicProminence: centres multiple x g for multiple = step, 2 step, .. last.
bool ownGridRatio (const FrameAnalysis& fa, int note, const std::int32_t* binOwner, float g, int step, int last,
                   float& ratio) noexcept
{
    const float* s = fa.sqrtSpectrum;
    float peakSum = 0.0f;
    float gapSum = 0.0f;
    bool any = false;

    for (int d = step; d <= last; d += step)
    {
        const int upper = roundedBin ((float) (d + 1) * g);
        const int lower = roundedBin ((float) (d - 1) * g);
        // A centre counts only when both flanking positions exist, which also keeps the centre
        // inside the spectrum and inside binOwner.
        if (upper > lastBin || lower <= 0)
            continue;
        const int centre = roundedBin ((float) d * g);
        if (binOwner[centre] != note)
            continue;
        peakSum += s[centre];
        gapSum += (s[lower] + s[upper]) * 0.5f;
        any = true;
    }
    // With no centre counted, ratio keeps what the caller put in it; ownHarmonicProminence relies
    // on this for its starting value of 10.
    if (any)
        ratio = peakSum / gapSum;
    return any;
}

// The S sums of the half and third grid ratios: over harmonics from..11 at j f0, and over the grid
// j x (f0 / divisor) for j = divisor x from - 1 .. last when divisor x from <= firstLimit.
void gridSums (const FrameAnalysis& fa, int note, int from, int divisor, int last, int firstLimit, float& sum,
               float& gap) noexcept
{
    const float f0 = noteFundamental (fa, note);
    const float* s = fa.sqrtSpectrum;
    sum = 0.0f;
    for (int j = from; j <= numHarmonics; ++j)
    {
        const int p = roundedBin ((float) j * f0);
        if (p <= lastBin)
            sum += s[p];
    }

    gap = 0.0f;
    const float g = f0 / (float) divisor;
    // The grid starts one step before the first harmonic and passes through the harmonics as well
    // as the points between them. For f0 = 40, divisor 2 and from 1 it visits bins 20, 40, 60 up
    // to 440.
    if (divisor * from <= firstLimit)
        for (int j = divisor * from - 1; j <= last; ++j)
        {
            const int p = roundedBin ((float) j * g);
            if (p <= lastBin)
                gap += s[p];
        }
}
} // namespace

// Stops at the first zero bin, so callers can loop over 1..result without testing for missing
// harmonics again.
int leadingHarmonics (const FrameAnalysis& fa, int note) noexcept
{
    int k = 0;
    while (k < numHarmonics && fa.harmonicBins[note][k + 1] != 0)
        ++k;
    return k;
}

// Starts from the highest harmonic present because dividing by k shrinks the rounding error of its
// bin: bin 443 for harmonic 11 gives 40.27, where harmonic 1 could only give a whole bin. Returns
// 0 when the note has no harmonic bin.
float noteFundamental (const FrameAnalysis& fa, int note) noexcept
{
    const auto* bins = fa.harmonicBins[note];
    for (int k = numHarmonics; k >= 1; --k)
        if (bins[k] > 0)
            return (float) bins[k] / (float) k;
    return 0.0f;
}

// A harmonic is weak when factor times its level is still below the smaller of two neighbours.
// With factor 2, a level of 3 is weak between 7 and 10 but not between 5 and 10. Harmonic 1 has no
// lower neighbour and uses 2 and 3; harmonic 11 uses 10 alone. k must be 1..11.
bool isWeakHarmonic (const FrameAnalysis& fa, int note, int k, float factor) noexcept
{
    const auto* b = fa.harmonicBins[note];
    const float* p = fa.shapedSpectrum;
    const float v = p[b[k]];
    float neighbours;
    if (k == 1)
        neighbours = std::min (p[b[2]], p[b[3]]);
    else if (k == numHarmonics)
        neighbours = p[b[10]];
    else
        neighbours = std::min (p[b[k - 1]], p[b[k + 1]]);
    return v * factor < neighbours;
}

float harmonicStandOutBelow (const FrameAnalysis& fa, int note) noexcept
{
    return semitoneStandOut (fa, note, true);
}

float harmonicStandOutAbove (const FrameAnalysis& fa, int note) noexcept
{
    return semitoneStandOut (fa, note, false);
}

float twelfthBelowTest (const FrameAnalysis& fa, int note) noexcept
{
    const float f0 = noteFundamental (fa, note);
    // The step is two thirds of f0. For f0 = 60 it is 40, and harmonic 2 at bin 120 is compared
    // with bins 80 and 160, which this note's own series does not contain.
    return subharmonicGapTest (fa, note, 1.5f, 2.0f * f0 / 3.0f);
}

float octaveBelowTest (const FrameAnalysis& fa, int note) noexcept
{
    const float f0 = noteFundamental (fa, note);
    // For f0 = 40 the step is 20, so harmonic 1 at bin 40 is compared with bins 20 and 60, the odd
    // multiples of the halved fundamental.
    return subharmonicGapTest (fa, note, 2.0f, f0 / 2.0f);
}

float thirdSubharmonicTest (const FrameAnalysis& fa, int note) noexcept
{
    const float f0 = noteFundamental (fa, note);
    return subharmonicGapTest (fa, note, 3.0f, f0 / 3.0f);
}

float explainedHarmonicRatio (const FrameAnalysis& fa, int note, NoteSet set) noexcept
{
    NoteSet others = set;
    // The note goes out before the set is cut to six, so it can neither explain its own harmonics
    // nor take up one of the places.
    others.remove (note);
    others = others.lowestNotes (6);

    int strong = 0;
    int unexplained = 0;
    for (int k = 1; k <= numHarmonics; ++k)
    {
        const int c = fa.harmonicBins[note][k];
        if (c == 0)
            continue;
        if (! isWeakHarmonic (fa, note, k, 2.0f))
        {
            ++strong;
            continue;
        }

        bool explained = false;
        others.forEach (
            [&] (int other)
            {
                for (int kk = 1; kk <= numHarmonics; ++kk)
                {
                    const int b = fa.harmonicBins[other][kk];
                    // A zero bin marks an absent harmonic; without that test it would seem to
                    // explain any harmonic below bin 10. A distance of up to 9 bins counts as a
                    // match.
                    if (b != 0 && std::abs (b - c) < 10)
                        explained = true;
                }
            });
        if (! explained)
            ++unexplained;
    }
    // Six strong and two unexplained harmonics give 6 / 4 = 1.5. Weak harmonics that another note
    // explains count on neither side.
    return (float) strong / (2.0f * (float) unexplained);
}

float ownHarmonicProminence (const FrameAnalysis& fa, int note, const std::int32_t* binOwner) noexcept
{
    if (note < 52)
        return 10.0f;

    const float f0 = noteFundamental (fa, note);
    float e = 10.0f;
    ownGridRatio (fa, note, binOwner, f0 / 2.0f, 2, 22, e);

    float third = 0.0f;
    // The third grid is tried only from note 59 up, and the smaller of the two ratios decides, so
    // a note must stand out on both grids to score high.
    if (note > 58 && ownGridRatio (fa, note, binOwner, f0 / 3.0f, 3, 33, third))
        return std::min (e, third);
    return std::min (e, 10.0f);
}

float halfGridRatio (const FrameAnalysis& fa, int note, int fromHarmonic) noexcept
{
    if (note < 52)
        return 10.0f;
    float sum, gap;
    gridSums (fa, note, fromHarmonic, 2, 22, 22, sum, gap);
    // Halving the gap sum balances the grid's double number of points: from harmonic 1, a flat
    // spectrum gives 11 / (22 / 2) = 1. Energy at the harmonics alone tends toward 2.
    return std::min (10.0f, sum / (gap * 0.5f));
}

float thirdGridRatio (const FrameAnalysis& fa, int note, int fromHarmonic) noexcept
{
    if (note < 59)
        return 10.0f;
    float sum, gap;
    gridSums (fa, note, fromHarmonic, 3, 34, 35, sum, gap);
    // From harmonic 1 the grid runs over j = 2..34, which is 33 points, so a flat spectrum again
    // gives 11 / (33 / 3) = 1.
    return std::min (10.0f, sum / (gap / 3.0f));
}

float neighbourPeakWins (const FrameAnalysis& fa, int note) noexcept
{
    const float* s = fa.sqrtSpectrum;
    const int numPeaks = fa.getNumPeaks();
    int wins = 0;
    int losses = 0;

    const int count = leadingHarmonics (fa, note);
    for (int k = 1; k <= count; ++k)
    {
        const int b = fa.harmonicBins[note][k];
        const int i = fa.peakOfBin[b];
        // The first and last peaks have a neighbour on one side only, so they give one comparison
        // instead of two. A tie counts as a loss.
        if (i + 1 < numPeaks)
            (s[b] > s[fa.peaks[(std::size_t) i + 1]] ? wins : losses) += 1;
        if (i > 0)
            (s[b] > s[fa.peaks[(std::size_t) i - 1]] ? wins : losses) += 1;
    }
    // Scaled to 0..2, with 1 for as many wins as losses: 9 wins and 3 losses give 1.5.
    return 2.0f * (float) wins / (float) (wins + losses);
}

float harmonicPeakiness (const FrameAnalysis& fa, int note, float factor) noexcept
{
    int above = 0;
    int below = 0;
    float largestRatio = 0.0f;
    auto share = [&] { return 2.0f * (float) above / (float) (below + above); };

    const int count = leadingHarmonics (fa, note);
    for (int k = 1; k <= count; ++k)
    {
        const int b = fa.harmonicBins[note][k];
        const float m = fa.smoothedSpectrum[b];
        const float v = fa.cappedValue[note][k];
        // Where the smoothed level is 0 no ratio can be formed, so any positive value counts as
        // above and largestRatio stays as it was.
        if (m > 0.0f)
        {
            const float r = v / m;
            largestRatio = std::max (largestRatio, r);
            (r > factor ? above : below) += 1;
        }
        else
        {
            (v > 0.0f ? above : below) += 1;
        }

        // Returns early once the lead is clear, leaving higher harmonics unread. The halving is
        // integer division, so two or three above allow none below, and four allow one. Two above
        // and none below return 2.
        if (largestRatio > 1.2f && above >= 2 && below < above / 2)
            return share();
    }
    return largestRatio > 1.2f ? share() : 0.0f;
}

float missingOddHarmonicTest (const FrameAnalysis& fa, int note) noexcept
{
    const auto* b = fa.harmonicBins[note];
    const float* p = fa.shapedSpectrum;
    const float* s = fa.sqrtSpectrum;

    // Fails the note when half the stronger of harmonics 2 and 3 outweighs harmonics 1, 5 and 7
    // together.
    if (std::max (p[b[2]], p[b[3]]) * 0.5f > p[b[1]] + p[b[5]] + p[b[7]])
        return 0.0f;
    // The note passes here unless harmonics 2 and 3 both exceed twice the fundamental; only then
    // are the upper harmonics examined.
    if (! (std::min (s[b[2]], s[b[3]]) > 2.0f * s[b[1]]))
        return 1.0f;
    // Harmonics 7 and 9 both dipping between their even neighbours is the pattern a note an octave
    // higher leaves, since its own harmonics fall on the even ones.
    if (std::min (s[b[6]], s[b[8]]) > 1.2f * s[b[7]] && std::min (s[b[8]], s[b[10]]) > 1.2f * s[b[9]])
        return 0.0f;
    return 1.0f;
}

float upperNotesRatio (const FrameAnalysis& fa, int note) noexcept
{
    // Rows end at note 91, so this also keeps the lookup of note + 19 inside the table.
    if (note + 19 > 91)
        return 1.0f;

    const float* s = fa.sqrtSpectrum;
    float own = 0.0f;
    for (int k = 1; k <= numHarmonics; ++k)
        own += s[fa.harmonicBins[note][k]];

    float upper = 0.0f;
    for (int k = 1; k <= 8; ++k)
        upper += s[fa.harmonicBins[note + 12][k]];
    // The octave's harmonics already cover even multiples of this note, so only odd harmonics of
    // note + 19 are added, near multiples 3, 9 and 15. Both sums then have 11 terms, and a flat
    // spectrum gives 1.
    for (int k : {1, 3, 5})
        upper += s[fa.harmonicBins[note + 19][k]];
    return own / upper;
}

float harmonicPlacement (const FrameAnalysis& fa, int note) noexcept
{
    const float* p = fa.shapedSpectrum;
    auto nonIncreasing = [p] (int first)
    { return valueAt (p, first) >= valueAt (p, first + 1) && valueAt (p, first + 1) >= valueAt (p, first + 2); };

    int good = 0;
    int bad = 0;
    const int count = leadingHarmonics (fa, note);
    for (int k = 1; k <= count; ++k)
    {
        const int b = fa.harmonicBins[note][k];
        // A harmonic is well placed when its bin is the start, middle or end of three bins that do
        // not rise. Levels 1, 2, 5, 3, 1 centred on it pass through 5, 3, 1; a steady climb across
        // all five fails.
        if (fa.weakNeighbour[b] != 0.0f)
            ++bad;
        else if (nonIncreasing (b - 1) || nonIncreasing (b) || nonIncreasing (b - 2))
            ++good;
        else
            ++bad;
    }
    return (float) good / (float) (good + bad);
}

void collectNotePeaks (const FrameAnalysis& fa, float* perPeak, int note) noexcept
{
    const int count = leadingHarmonics (fa, note);
    for (int k = 1; k <= count; ++k)
    {
        const int b = fa.harmonicBins[note][k];
        if (fa.weakNeighbour[b] > 0.0f)
            continue;
        float& slot = perPeak[fa.peakOfBin[b]];
        // Keeping the maximum instead of adding lets several harmonics, or several notes, share a
        // peak without inflating it. The caller's earlier contents take part, which addedByNote
        // depends on.
        slot = std::max (slot, fa.resolvedValue[note][k]);
    }
}

void collectSetPeaks (const FrameAnalysis& fa, float* perPeak, NoteSet set) noexcept
{
    const int count = set.count();
    // Outside one to six notes perPeak is left untouched, which a caller with a zeroed array sees
    // as nothing reached.
    if (count < 1 || count > 6)
        return;
    set.forEach ([&] (int note) { collectNotePeaks (fa, perPeak, note); });
}

float setExplainedFraction (const FrameAnalysis& fa, NoteSet set) noexcept
{
    float perPeak[FrameAnalysis::maxPeaks] = {};
    collectSetPeaks (fa, perPeak, set);
    const float sum = sumOfSlots (perPeak);

    float total = 0.0f;
    for (int i = 0; i < fa.getNumPeaks(); ++i)
    {
        const int bin = fa.peaks[(std::size_t) i];
        // Only peaks the set reaches enter the total, so the fraction tells how fully those are
        // explained and does not drop for peaks the set misses.
        if (fa.weakNeighbour[bin] == 0.0f && perPeak[i] > 0.0f)
            total += fa.shapedSpectrum[bin];
    }
    return sum / total;
}

float addedByNote (const FrameAnalysis& fa, int note, int interval) noexcept
{
    float perPeak[FrameAnalysis::maxPeaks] = {};
    const int lower = note - interval;
    if (lower >= 0 && lower < FrameAnalysis::numNotes)
        collectNotePeaks (fa, perPeak, lower);
    const float s = sumOfSlots (perPeak);
    if (! (s > 0.0f))
        return 1.0f;
    // Collected on top of the lower note's slots, so only what exceeds them adds to the sum. With
    // slots 6 and 4, a note offering 5 and 7 raises the total from 10 to 13 and gives 0.3.
    collectNotePeaks (fa, perPeak, note);
    const float t = sumOfSlots (perPeak);
    return (t - s) / s;
}

float shapedPeakTotal (const FrameAnalysis& fa) noexcept
{
    float slots[FrameAnalysis::maxPeaks] = {};
    for (int i = 0; i < FrameAnalysis::numBins; ++i)
        if (fa.weakNeighbour[i] == 0.0f)
        {
            float& slot = slots[fa.peakOfBin[i]];
            slot = std::max (slot, fa.shapedSpectrum[i]);
        }
    return sumOfSlots (slots);
}

NoteSet fadingOrMaskedNotes (const FrameAnalysis& fa, const float* ratio, float minimumRatio) noexcept
{
    auto energyOf = [&fa] (int note)
    { return note >= NoteSet::lowestNote && note <= NoteSet::highestNote ? fa.harmonicEnergy[note] : 0.0f; };

    NoteSet result;
    for (int n = NoteSet::lowestNote; n <= NoteSet::highestNote; ++n)
    {
        const float e = fa.harmonicEnergy[n];
        // A note is also added when an adjacent semitone holds more than twice its energy: 4
        // beside 9 qualifies, as 4 < 4.5. Neighbours outside 28..91 count as 0, so the end notes
        // are compared on one side only. ratio is indexed by MIDI note and must reach entry 91.
        if (ratio[n] < minimumRatio || e < 0.5f * energyOf (n + 1) || e < 0.5f * energyOf (n - 1))
            result.add (n);
    }
    return result;
}
