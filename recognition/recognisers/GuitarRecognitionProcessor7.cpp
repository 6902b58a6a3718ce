/*
 * Turns blocks of samples into note decisions, one analysed frame at a time. A pull yields a main
 * and a wide spectrum; the main one is scored into candidates and summed per note into the
 * history, and both feed one decoder step. The decoder's best set is then narrowed in turn by
 * score, hold countdowns and onset novelty before it reaches the output record. Each narrowing
 * compares against rings and sets saved from earlier frames, so those are updated only after they
 * have been read.
 */
#include "recognition/recognisers/GuitarRecognitionProcessor7.h"

#include "recognition/beam/FrameDecision.h"
#include "recognition/recognisers/CandidateScoring.h"
#include "recognition/records/AnalysisFrame.h"
#include "recognition/spectrum/SpectrumSizes.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// The range matches the 64 entries of NoteAgeTable (91 - 28 + 1) and the rows HarmonicLevelTable
// clears, and the 11 harmonics match its columns 1..11, so these limits must change together.
constexpr int firstNote = 28;
constexpr int lastNote = 91;
constexpr int numHarmonics = 11;
constexpr int ratioSpan = 11;          // frames between the two raw sums of a note's ratio
constexpr float lowScoreLimit = 0.55f; // a set scoring at most this keeps only notes of the last frames
constexpr int steadyFrames = 6;        // ... that sounded in each of these final sets
} // namespace

GuitarRecognitionProcessor7::GuitarRecognitionProcessor7 (const Tuning& tuningToUse, int rate)
    : tuning (tuningToUse)
    , filter (TuningRecord (tuningToUse, 0))
{
    // Called last, once every member exists; inside a constructor the virtual call resolves to
    // this class's own version.
    reinitialise (rate);
}

GuitarRecognitionProcessor7::~GuitarRecognitionProcessor7()
{
    mainSpectrum = nullptr;
    wideSpectrum = nullptr;
}

void GuitarRecognitionProcessor7::reinitialise (int rate)
{
    sampleRate = rate;
    std::memset (holdCount, 0, sizeof (holdCount));
    history.clear();
    // Restarts the hop count so that samples gathered before the change do not count towards the
    // first new frame.
    pullState.samplesSinceFrame = 0;

    if (auto sizes = SpectrumSizes::forSampleRate (rate, windowOption))
    {
        baseRate = sizes->baseRate;
        mainSpectrum = new GuitarSpectrumProcessor (sizes->mainWindowLength, sizes->mainFftSize, sizes->hopSize,
                                                    SpectrumSizes::mainWindowKind);
        wideSpectrum = new GuitarSpectrumProcessor (sizes->wideWindowLength, sizes->wideFftSize, sizes->hopSize,
                                                    SpectrumSizes::wideWindowKind);
    }
    else
    {
        // With no spectra the recogniser stays idle; baseRate keeps the value of the last
        // supported rate.
        mainSpectrum = nullptr;
        wideSpectrum = nullptr;
    }
}

bool GuitarRecognitionProcessor7::pullSpectrumFrames (const float* samples, int n, float* mainOut, float* wideOut,
                                                      double& mainHz, double& wideHz) noexcept
{
    return pullState.pull (mainSpectrum, wideSpectrum, sampleRate, inputGain * 2.0f, samples, n, mainOut, wideOut,
                           mainHz, wideHz);
}

void GuitarRecognitionProcessor7::prepareSpectra() noexcept
{
    for (int i = 0; i < numBins; ++i)
    {
        const float m = mainFrame[i];
        // Keeps the sign, so -4 becomes -2 instead of NaN.
        sqrtMagnitudes[i] = m >= 0.0f ? std::sqrt (m) : -std::sqrt (-m);
        // Magnitude 0 makes the logarithm about -1 and the result about 0; magnitude 3 gives about
        // 0.88. Keep 0.0f as the first argument: if a strongly negative magnitude makes the
        // logarithm NaN, std::max then returns 0.
        logMagnitudes[i] = std::max (0.0f, (float) ((std::log ((double) m / 3.0 + 0.3678794411713131) + 1.0) / 1.5));
    }
    logMagnitudes[0] = 0.0f;
    sqrtMagnitudes[0] = 0.0f;
    mainFrame[0] = 0.0f;
}

void GuitarRecognitionProcessor7::updateNoteSums() noexcept
{
    float raw[numNotes] = {}, shaped[numNotes] = {}, logSum[numNotes] = {}, sqrtSum[numNotes] = {};
    const float* shapedSpectrum = analysis.shapedSpectrum;
    for (int n = firstNote; n <= lastNote; ++n)
    {
        for (int k = 1; k <= numHarmonics; ++k)
        {
            const int b = analysis.harmonicBins[n][k];
            // Bin 0 or below adds nothing, so a note with fewer usable harmonics gets a smaller
            // sum.
            if (b <= 0)
                continue;
            raw[n] += mainFrame[b];
            shaped[n] += shapedSpectrum[b];
            logSum[n] += logMagnitudes[b];
            sqrtSum[n] += sqrtMagnitudes[b];
        }
    }
    history.rawSumRing.push (raw);
    history.shapedSumRing.push (shaped);
    history.logSumRing.push (logSum);
    history.sqrtSumRing.push (sqrtSum);
}

bool GuitarRecognitionProcessor7::process (const float* samples, int numSamples, int, int, AnalysisFrame& out) noexcept
{
    // Returning here leaves the histories, countdowns and out untouched, so they advance per
    // analysed frame, not per audio block.
    if (! pullSpectrumFrames (samples, numSamples, mainFrame, wideFrame, mainBinHz, wideBinHz))
        return false;

    prepareSpectra();
    scoreCandidates (analysis, TuningRecord (tuning, 0), mainFrame, baseRate, true, false, 8,
                     noiseGate.load (std::memory_order_relaxed) * 10.0f);

    const int numAccepted = std::min ((int) analysis.accepted.size(), NonRealTimeFilter::maxAcceptedUsed);
    Candidate accepted[NonRealTimeFilter::maxAcceptedUsed];
    std::copy (analysis.accepted.begin(), analysis.accepted.begin() + numAccepted, accepted);
    // Dividing by 10 puts the level on the gate's scale: a gate of 0.15 means a threshold of 1.5,
    // and a score of 1.5 reads as 0.15.
    detectionLevel.store (analysis.candidates.empty() ? 0.0f : analysis.candidates[0].score / 10.0f,
                          std::memory_order_relaxed);

    // Must precede the ratios, whose entry 0 has to be this frame's sum.
    updateNoteSums();

    float ratio[numNotes] = {};
    for (int n = firstNote; n <= lastNote; ++n)
        ratio[n] = history.rawSumRing.get (n, 0) / history.rawSumRing.get (n, ratioSpan);

    float admitWeight[numNotes], admitFlag[numNotes];
    findPolyphonicCandidates (history, analysis, admitWeight, admitFlag);
    // decideFrame reads the weights from the workspace when it adds holds.
    std::memcpy (analysis.admitWeight, admitWeight, sizeof (admitWeight));
    std::memcpy (analysis.admitFlag, admitFlag, sizeof (admitFlag));

    // Covers the ten preceding frames; this frame's novelty is pushed later, in decideFrame.
    float noveltyMax = noveltyRing.newest();
    for (int t = 1; t < 10; ++t)
        noveltyMax = std::max (noveltyMax, noveltyRing.get (t));

    filter.step (analysis, accepted, numAccepted, ratio, noveltyMax);
    decideFrame (out);
    return true;
}

void GuitarRecognitionProcessor7::decideFrame (AnalysisFrame& out) noexcept
{
    // The raw decision: the decoder's best set as it stands.
    NoteAgeTable ages;
    const NoteSet raw = filter.bestNoteSet (ages);
    out.rawNotes.update (raw, ages, nullptr, 0.0);
    out.rawSummary = {raw, 0.0f, (double) pullState.msSinceFrame, raw != previousRawSet};
    previousRawSet = raw;

    // Low-score restriction: a doubtful set keeps only what sounded throughout the last frames.
    const NoteSet previousFinal = finalSetRing.newest();
    NoteSet finalSet = raw;
    if (analysis.scoreNoteSet (finalSet) <= lowScoreLimit)
    {
        NoteSet steady = finalSet;
        // This frame is not in the ring yet, so a note must appear in all six preceding final
        // sets; missing from one is enough to drop it.
        for (int t = 0; t < steadyFrames; ++t)
            steady = steady.intersection (finalSetRing.get (t));
        filter.restrictTo (steady);
        finalSet = finalSet.intersection (steady);
    }

    // Holds: doubtful new notes wait, and so do those whose onset weighting was low.
    const NoteSet decoded = finalSet;
    // Compares with the decoded set rather than the final one, so a note still being held does not
    // count as new again on each frame.
    const NoteSet newNotes = decoded.difference (previousDecodedSet).lowestNotes (6);
    holdDoubtfulNewNotes (filter, decoded, previousDecodedSet, holdCount);
    addAdmitWeightHolds (newNotes, analysis.admitWeight, holdCount);
    decoded.forEach (
        [&finalSet, this] (int n)
        {
            if (holdCount[n] > 0)
                finalSet.remove (n);
        });

    // Onset gate: without enough spectral novelty no note may start.
    const float novelty = spectralNovelty (analysis, previousSpread, currentSpread);
    // Stores a decaying peak: after 1.0, frames without novelty store 0.92, then about 0.85.
    noveltyRing.push (std::max (noveltyRing.newest() * 0.92f, novelty));
    std::memcpy (previousSpread, currentSpread, sizeof (previousSpread));
    const float setScore = analysis.scoreNoteSet (finalSet);
    float recentNovelty = 0.0f;
    // Skips this frame and the two before it.
    for (int t = 3; t <= 9; ++t)
        recentNovelty = std::max (recentNovelty, noveltyRing.get (t));
    // Refusal lets notes continue or end but not start: previous {40, 45} and current {45, 52}
    // leave {45}.
    if (! onsetAllowed (setScore, recentNovelty, onsetThreshold (finalSetRing)))
        finalSet = finalSet.intersection (previousFinal);

    // Takes the decoded set, so notes withheld by a hold or the onset gate still take part in the
    // attribution.
    attributeHarmonics (analysis, decoded, frameBins, frameLevels, scratch);

    out.summary = {finalSet, pullState.rmsLevel, (double) pullState.msSinceFrame, finalSet != previousFinal};
    out.notes.update (finalSet, ages, wideFrame, wideBinHz);
    assignHarmonicBins (analysis, out.notes);
    NoteTracker::updateLoudness (out, frameLevels);

    // Pushed last because the steady-note check and onset threshold above expect earlier frames
    // only.
    finalSetRing.push (finalSet);
    previousDecodedSet = decoded;
    // Counting down after the test makes a count of 3 silence this frame and the next two, unless
    // it is set again.
    for (auto& count : holdCount)
        if (count > 0)
            --count;
}
