/*
 * Turns one magnitude spectrum into scored note candidates, then picks out the notes that are
 * starting. scoreCandidates fills a FrameAnalysis in a fixed order: peak regions come from the
 * square-root spectrum, shaping divides by each region's maximum, harmonic tables sample the
 * shaped result, and the scores, the sorted list and the acceptance build on those tables.
 * findPolyphonicCandidates combines that result with the sums kept in CandidateHistory, whose
 * newest entry should belong to the same frame, and its countdowns carry onset evidence from one
 * call to the next.
 */
#include "recognition/recognisers/CandidateScoring.h"

#include "recognition/harmonics/HarmonicSumPlan.h"
#include "recognition/spectrum/NoteFeatures.h"
#include "recognition/spectrum/SpectralHelpers.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>

namespace
{
constexpr int numBins = FrameAnalysis::numBins;
constexpr int firstNote = 28;
constexpr int lastNote = 91;
constexpr int numHarmonics = 11;

// The three weights add up to 1. Width 19 has to stay first, because its pass assigns and the
// other two add to it.
void smoothSpectrum (FrameAnalysis& fa) noexcept
{
    struct Blend
    {
        int width;
        float weight;
    };
    float average[numBins];
    for (const Blend& b : {Blend{19, 0.5f}, Blend{70, 0.25f}, Blend{150, 0.25f}})
    {
        movingAverage (fa.sqrtSpectrum, numBins, b.width, average);
        for (int i = 0; i < numBins; ++i)
        {
            if (b.width == 19)
                fa.smoothedSpectrum[i] = b.weight * average[i];
            else
                fa.smoothedSpectrum[i] += b.weight * average[i];
        }
    }
}

void findRegions (FrameAnalysis& fa) noexcept
{
    findPeaks (fa.sqrtSpectrum, numBins, fa.regionStart, fa.peaks);
    regionEnds (fa.regionStart, numBins, fa.regionEnd);

    // Only the lowest peaks are analysed; the last kept region ends where the next one began.
    while (fa.peaks.size() > (std::size_t) FrameAnalysis::maxPeaks)
    {
        fa.peaks.pop_back();
        fa.regionStart.pop_back();
        fa.regionEnd.pop_back();
    }

    // Runs after the trimming, so the indices written here stay below maxPeaks, the size of the
    // slot array they index in fillHarmonicTables.
    for (int i = 0; i < fa.getNumPeaks(); ++i)
        for (int b = fa.regionStart[(std::size_t) i]; b < fa.regionEnd[(std::size_t) i]; ++b)
            fa.peakOfBin[b] = i;
}

void markWeakNeighbours (FrameAnalysis& fa) noexcept
{
    const int numPeaks = fa.getNumPeaks();
    const float* s = fa.sqrtSpectrum;
    for (int i = 0; i < numPeaks; ++i)
    {
        const int peak = fa.peaks[(std::size_t) i];
        const float height = s[peak];
        for (int j : {i + 1, i - 1, i + 2, i - 2})
        {
            // The lowest peak (j = 0) is never marked from a higher one.
            if (j < 1 || j >= numPeaks)
                continue;
            const int other = fa.peaks[(std::size_t) j];
            // The bound falls with distance: a peak of height 2 marks a neighbour 16 bins away
            // when that one is below 2 / 16 * 4 = 0.5.
            if (s[other] < height / (float) std::abs (other - peak) * 4.0f)
                for (int b = fa.regionStart[(std::size_t) j]; b < fa.regionEnd[(std::size_t) j]; ++b)
                    fa.weakNeighbour[b] = 1.0f;
        }
    }
}

// Sharpens peaks by multiplying each square-root value, `power` times over, by its share of the
// region's maximum. With a maximum of 2 and power 8, a bin at 1 becomes 0.5^8, about 0.004, while
// the peak bin stays at 2. With power 0 or less the result is a plain copy.
void shapeSpectrum (FrameAnalysis& fa, int power) noexcept
{
    float* p = fa.shapedSpectrum;
    std::copy (fa.sqrtSpectrum, fa.sqrtSpectrum + numBins, p);
    if (power <= 0)
        return;

    for (int i = 0; i < fa.getNumPeaks(); ++i)
    {
        const int start = fa.regionStart[(std::size_t) i];
        const int end = fa.regionEnd[(std::size_t) i];
        float largest = 0.0f;
        for (int b = start; b < end; ++b)
            largest = std::max (largest, p[b]);
        for (int b = start; b < end; ++b)
            p[b] /= largest;
    }

    for (int i = 0; i < numBins; ++i)
    {
        double value = fa.sqrtSpectrum[i];
        for (int k = 0; k < power; ++k)
            value *= (double) p[i];
        // Bins outside every region are not normalised, so a very loud input would overflow to infinity.
        p[i] = (float) std::min (value, (double) FLT_MAX);
    }
}

void fillHarmonicTables (FrameAnalysis& fa, int n, bool capAtMedian, bool capDownward) noexcept
{
    auto* bins = fa.harmonicBins[n];
    auto* values = fa.harmonicValue[n];
    auto* capped = fa.cappedValue[n];
    auto* resolved = fa.resolvedValue[n];

    // Cleared ahead of the early return below, so a note without a harmonic sum resolves to zero.
    for (int k = 0; k <= numHarmonics; ++k)
        resolved[k] = 0.0f;

    const float f0 = fa.harmonicSums.bestFundamentalBin[n];
    for (int k = 0; k <= numHarmonics; ++k)
    {
        // Rounds to the nearest bin. A harmonic past the last bin is not written and keeps what
        // reset left there; bin 0 is read below as "no harmonic".
        const int b = (int) std::floor ((float) k * f0 + 0.5f);
        if (b <= numBins - 1)
            bins[k] = b;
    }

    // Written as a negation so that a NaN sum returns here as well.
    if (! (fa.harmonicSums.bestSum[n] > 0.0f))
        return;

    for (int k = 0; k <= numHarmonics; ++k)
        values[k] = bins[k] != 0 ? fa.shapedSpectrum[bins[k]] : 0.0f;

    // Walks from the highest harmonic down, limiting each value by what the ones above it allow.
    // For 1, 5, 1 at harmonics 11, 10 and 9 the bound starts at 2, the 5 is cut to 2, the bound
    // grows to 4 and the last 1 passes. The bound at most doubles per step and never falls.
    if (capDownward)
    {
        float bound = 0.0f;
        bool seenFirst = false;
        for (int k = numHarmonics; k >= 1; --k)
        {
            if (bins[k] == 0)
            {
                values[k] = 0.0f;
                continue;
            }
            if (! seenFirst)
            {
                if (values[k] > 0.0f)
                {
                    bound = 2.0f * values[k];
                    seenFirst = true;
                }
                continue;
            }
            if (values[k] > bound)
                values[k] = bound;
            bound = std::min (2.0f * bound, std::max (bound, 2.0f * values[k]));
        }
    }

    // If the first three harmonics are 6, 2 and 3, the cap is 3; the check further down then gives
    // the fundamental its 6 back.
    const float median = medianOf (values + 1, 3);
    const float cap = capAtMedian ? std::min (999999.0f, median) : FLT_MAX;
    for (int k = 0; k <= numHarmonics; ++k)
        if (bins[k] != 0)
            capped[k] = std::min (cap, values[k]);

    // A fundamental that dominates its next two harmonics keeps its level (and so may the second).
    if (values[1] > values[2] && values[1] > values[3])
    {
        capped[1] = values[1];
        if (values[2] > values[3])
            capped[2] = values[2];
    }

    // Harmonics that fall into one peak region share the value of the last of them.
    float slot[FrameAnalysis::maxPeaks] = {};
    for (int k = 0; k <= numHarmonics; ++k)
        if (bins[k] != 0)
            slot[fa.peakOfBin[bins[k]]] = capped[k];
    for (int k = 0; k <= numHarmonics; ++k)
        if (bins[k] != 0)
            resolved[k] = slot[fa.peakOfBin[bins[k]]];
}

void listCandidates (FrameAnalysis& fa) noexcept
{
    Candidate all[lastNote - firstNote + 1];
    int count = 0;
    for (int n = firstNote; n <= lastNote; ++n)
        all[count++] = {fa.noteScore[n], n};
    sortCandidatesBestFirst (all, count);

    for (int i = 0; i < count; ++i)
        if (all[i].score > 0.0f)
            fa.candidates.push_back (all[i]);
    // Keeps the list from being empty, so candidates[0] can be read even when no note scored.
    if (fa.candidates.empty())
        fa.candidates.push_back ({0.0f, 40});
}

void acceptCandidates (FrameAnalysis& fa, float threshold) noexcept
{
    const int count = std::min (11, (int) fa.candidates.size());
    for (int i = 0; i < count; ++i)
    {
        const Candidate c = fa.candidates[(std::size_t) i];
        // The weight runs linearly from 0.7 at note 40 to 1.0 at note 87, so at threshold 7 a note
        // 40 needs a score of about 10 and a note 87 needs 7.
        const float weight = (float) (c.note - 40) / 47.0f * 0.3f + 0.7f;
        if (threshold > weight * fa.noteScore[c.note])
            continue;
        if (acceptCandidate (fa, c.note))
            fa.accepted.push_back (c);
    }
}

// While the older sum is still 0, 0 / 0 gives NaN, which fails the callers' > tests, but a
// positive sum over 0 is infinite and counts as rising.
float ratioOf (const NoteSumRing& ring, int note, int newer, int older) noexcept
{
    return ring.get (note, newer) / ring.get (note, older);
}
} // namespace

const float* scoreCandidates (FrameAnalysis& fa, const TuningRecord& tuning, const float* magnitudes, int baseRate,
                              bool capAtMedian, bool capDownward, int power, float threshold) noexcept
{
    // Has to come first: the later steps leave some entries unwritten, such as harmonics past the
    // last bin, and rely on their reset values.
    fa.reset();
    fa.tuning = tuning;
    for (int i = 0; i < tuning.stringCount && i < Tuning::maxStrings; ++i)
        fa.openStrings.add (tuning.openNote[i]);

    for (int i = 0; i < numBins; ++i)
        fa.sqrtSpectrum[i] = std::sqrt (magnitudes[i]);

    smoothSpectrum (fa);
    findRegions (fa);
    markWeakNeighbours (fa);
    shapeSpectrum (fa, power);

    if (std::abs (baseRate - 48000) <= 199)
        harmonicSum48000 (fa.harmonicSums, fa.shapedSpectrum);
    else if (std::abs (baseRate - 44100) <= 199)
        harmonicSum44100 (fa.harmonicSums, fa.shapedSpectrum);

    for (int n = firstNote; n <= lastNote; ++n)
        fillHarmonicTables (fa, n, capAtMedian, capDownward);

    for (int n = firstNote; n <= lastNote; ++n)
    {
        float score = 0.0f;
        if (fa.harmonicSums.bestSum[n] > 0.0f)
            for (int k = 1; k <= leadingHarmonics (fa, n); ++k)
                score += fa.resolvedValue[n][k];
        fa.noteScore[n] = score;
    }

    listCandidates (fa);
    acceptCandidates (fa, threshold);

    // A missing harmonic has bin 0 and adds nothing, because the caller zeroes magnitudes[0]. The
    // energy is filled after acceptance, so the acceptance tests cannot draw on it.
    for (int n = firstNote; n <= lastNote; ++n)
    {
        float energy = 0.0f;
        for (int k = 1; k <= numHarmonics; ++k)
            energy += fa.shapedSpectrum[fa.harmonicBins[n][k]];
        fa.harmonicEnergy[n] = energy;
    }

    return fa.shapedSpectrum;
}

// The first failed test ends the check. Exactly 0.5 passes the odd-harmonic test, while the other
// limits are strict.
bool acceptCandidate (const FrameAnalysis& fa, int note) noexcept
{
    return twelfthBelowTest (fa, note) > 1.0f && octaveBelowTest (fa, note) > 1.0f &&
           thirdSubharmonicTest (fa, note) > 1.0f && missingOddHarmonicTest (fa, note) >= 0.5f &&
           harmonicPeakiness (fa, note, 1.05f) > 0.7f && upperNotesRatio (fa, note) > 0.9f;
}

float noteRise (const CandidateHistory& history, int note, int back) noexcept
{
    const auto& s = history.sqrtSumRing;
    // A fall of the square-root sum vetoes the rise even when the shaped sum grew; an unchanged
    // one does not.
    if (s.get (note, back) - s.get (note, back + 3) < 0.0f)
        return 0.0f;
    const auto& p = history.shapedSumRing;
    return std::max (0.0f, p.get (note, back) - p.get (note, back + 3));
}

bool onsetRising (const CandidateHistory& history, int note, int back) noexcept
{
    auto risingSteps = [&] (const NoteSumRing& ring)
    {
        int count = 0;
        // The four steps span five frames. The rising ones need not be adjacent, nor fall on the
        // same frames in both rings.
        for (int t = 0; t < 4; ++t)
            if (ratioOf (ring, note, back + t, back + t + 1) > 1.05f)
                ++count;
        return count;
    };
    return risingSteps (history.sqrtSumRing) >= 2 && risingSteps (history.logSumRing) >= 2;
}

bool steadyRise (const CandidateHistory& history, int note, int back) noexcept
{
    const auto& s = history.sqrtSumRing;
    const auto& l = history.logSumRing;
    for (int t = 0; t < 3; ++t)
        if (! (ratioOf (s, note, back + t, back + t + 1) > 1.01f))
            return false;
    // Small steady steps are not enough: three rises of 2 % reach 1.061 and fail, three of 4 %
    // reach 1.125 and pass. The log sum has no such overall limit.
    if (! (ratioOf (s, note, back, back + 3) > 1.1f))
        return false;
    for (int t = 0; t < 3; ++t)
        if (! (ratioOf (l, note, back + t, back + t + 1) > 1.01f))
            return false;
    return true;
}

void findPolyphonicCandidates (CandidateHistory& history, const FrameAnalysis& fa, float* admitWeight,
                               float* admitFlag) noexcept
{
    // Counting down before the checks makes a 10 set in this call last for this one and the next
    // nine.
    for (int n = firstNote; n <= lastNote; ++n)
    {
        if (history.onsetCountdown[n] > 0)
            --history.onsetCountdown[n];
        if (history.riseCountdown[n] > 0)
            --history.riseCountdown[n];
    }
    std::fill (admitWeight, admitWeight + FrameAnalysis::numNotes, 0.0f);
    std::fill (admitFlag, admitFlag + FrameAnalysis::numNotes, 0.0f);

    // Indexed by MIDI note 0..115, so rise[n + 19] exists for every note up to 91.
    float rise[116] = {};
    Candidate rising[lastNote - firstNote + 1];
    int numRising = 0;
    for (int n = firstNote; n <= lastNote; ++n)
    {
        if (fa.harmonicBins[n][1] == 0)
            continue;
        const float r = noteRise (history, n, 0);
        if (r > 0.0f)
        {
            rise[n] = r;
            rising[numRising++] = {r, n};
        }
    }
    sortCandidatesBestFirst (rising, numRising);

    int high = 0;
    int low = 0;
    // Goes through the strongest rises first. high and low hold the two highest notes seen so far,
    // so a note can start its riseCountdown only above the second highest of the notes before it.
    // For 60, 52, 45 the first two qualify on pitch, but 45 does not, as low is then 52.
    for (int i = 0; i < numRising; ++i)
    {
        const float r = rising[i].score;
        const int n = rising[i].note;
        if (onsetRising (history, n, 0))
            history.onsetCountdown[n] = 10;

        // Lower relatives may rise more than the note itself: against a rise of 12 one octave down
        // r must exceed about 9, and against 12 at 19 semitones down it must exceed 6. The upper
        // relatives and both adjacent notes must rise less than r; notes that did not rise read 0.
        if (n > low && r > rise[n + 12] && r > rise[n + 19] && r * 1.334f > rise[n - 12] && 2.0f * r > rise[n - 19] &&
            r * 1.334f > rise[n - 19] / 3.0f + rise[n - 12] * 0.5f && r > rise[n - 1] && r > rise[n + 1])
            history.riseCountdown[n] = 10;

        if (n > high || n > low)
        {
            low = std::min (high, n);
            high = std::max (high, n);
        }
    }

    auto isAccepted = [&fa] (int note)
    {
        for (const auto& c : fa.accepted)
            if (c.note == note)
                return true;
        return false;
    };

    int highest = 0;
    int second = 0;
    for (const auto& c : fa.candidates)
    {
        const int n = c.note;
        // Accepts a steady rise that ended in any of the last 14 frames, which reads sums up to 16
        // frames back.
        for (int back = 0; back <= 13; ++back)
            if (steadyRise (history, n, back))
            {
                admitFlag[n] = 1.0f;
                break;
            }

        // Candidates come best score first, so this compares a note's pitch with the better-placed
        // ones. If 52, 64, 57 and 45 come in that order and all qualify, they get 0.75, 0.75, 0.5
        // and 0.25.
        if (history.riseCountdown[n] > 0 && history.onsetCountdown[n] > 0 && isAccepted (n))
            admitWeight[n] = n > highest ? 0.75f : (n > second ? 0.5f : 0.25f);

        // Candidates that got no weight are tracked too, so they still reduce the weight of lower
        // notes after them.
        if (n > highest)
        {
            second = highest;
            highest = n;
        }
        else
        {
            second = std::max (second, n);
        }
    }
}
