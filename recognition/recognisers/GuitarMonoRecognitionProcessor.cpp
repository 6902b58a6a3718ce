/*
 * Decodes audio into the sounding notes of a frame by requiring two filters to agree. process
 * pulls a pair of spectra, scores candidates, pushes per-note sums into the rings, derives onset
 * weights from them and steps both filters on the same analysis; the notes common to both, less
 * those with a running hold count, go to the tracker and the summary. Each stage reads what
 * earlier ones left in the members, so their order matters. The rings, filters, hold counts and
 * previous sets carry state from frame to frame.
 */
#include "recognition/recognisers/GuitarMonoRecognitionProcessor.h"

#include "recognition/beam/FrameDecision.h"
#include "recognition/recognisers/CandidateScoring.h"
#include "recognition/records/AnalysisFrame.h"
#include "recognition/spectrum/SpectrumSizes.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
constexpr int firstNote = 28;
constexpr int lastNote = 91;
constexpr int numHarmonics = 11;
constexpr int ratioSpan = 11; // frames between the two raw sums of a note's ratio
constexpr int shapingPower = 12;
constexpr int strongestOnsets = 3;
constexpr float risingBonus = 0.5f;
constexpr float strongOnsetBonus = 0.1f;
} // namespace

GuitarMonoRecognitionProcessor::GuitarMonoRecognitionProcessor (int /*instrument*/, int rate)
{
    // A virtual call in a constructor runs this class's version, so an override in a derived class
    // is not reached from here.
    reinitialise (rate);
}

GuitarMonoRecognitionProcessor::~GuitarMonoRecognitionProcessor()
{
    mainSpectrum = nullptr;
    wideSpectrum = nullptr;
}

void GuitarMonoRecognitionProcessor::reinitialise (int rate)
{
    sampleRate = rate;
    std::memset (holdCount, 0, sizeof (holdCount));
    rawSumRing.clear();
    logSumRing.clear();
    shapedSumRing.clear();
    pullState.samplesSinceFrame = 0;

    // An unsupported rate keeps whatever spectra there are: none at construction.
    if (const auto sizes = SpectrumSizes::forMonophonicRate (rate))
    {
        // Changes only together with the spectra, so scoring keeps the harmonic summation that
        // belongs to the ones in use.
        baseRate = sizes->baseRate;
        mainSpectrum = new GuitarSpectrumProcessor (sizes->mainWindowLength, sizes->mainFftSize, sizes->hopSize,
                                                    SpectrumSizes::mainWindowKind);
        wideSpectrum = new GuitarSpectrumProcessor (sizes->wideWindowLength, sizes->wideFftSize, sizes->hopSize,
                                                    SpectrumSizes::wideWindowKind);
    }
}

void GuitarMonoRecognitionProcessor::getOpenStringNotes (int lowestNote, std::vector<int>& out)
{
    out.clear();
    // Only the lowest string varies: 38 gives 38, 45, 50, 55, 59, 64.
    for (int note : {lowestNote, 45, 50, 55, 59, 64})
        out.push_back (note);
}

bool GuitarMonoRecognitionProcessor::pullSpectrumFrames (const float* samples, int n, float* mainOut, float* wideOut,
                                                         double& mainHz, double& wideHz) noexcept
{
    return pullState.pull (mainSpectrum, wideSpectrum, sampleRate, inputGain * 2.0f, samples, n, mainOut, wideOut,
                           mainHz, wideHz);
}

// The three rings advance together, so the same offset means the same frame in each.
void GuitarMonoRecognitionProcessor::pushNoteSums (const float* raw, const float* log, const float* shaped) noexcept
{
    rawSumRing.push (raw);
    logSumRing.push (log);
    shapedSumRing.push (shaped);
}

void GuitarMonoRecognitionProcessor::updateNoteSums() noexcept
{
    float raw[numNotes] = {}, logSum[numNotes] = {}, shaped[numNotes] = {};
    for (int n = firstNote; n <= lastNote; ++n)
    {
        for (int k = 1; k <= numHarmonics; ++k)
        {
            const int b = analysis.harmonicBins[n][k];
            // Bin 0 marks a harmonic the note does not have.
            if (b <= 0)
                continue;
            raw[n] += mainFrame[b];
            logSum[n] += logMagnitudes[b];
            shaped[n] += analysis.shapedSpectrum[b];
        }
    }
    pushNoteSums (raw, logSum, shaped);
}

void GuitarMonoRecognitionProcessor::updateAdmitWeights() noexcept
{
    float bonus[numNotes];
    findOnsetCandidates (*this, onsets, bonus);
    admitWeightRing.push (bonus);

    // A weight keeps a note admissible for the next ten frames too.
    for (int n = firstNote; n <= lastNote; ++n)
    {
        float weight = 0.0f;
        // Takes the maximum, not the sum: 0.5 in one frame and 0.1 in another give 0.5.
        for (int t = 0; t < admitWindow; ++t)
            weight = std::max (weight, admitWeightRing.get (n, t));
        analysis.admitWeight[n] = weight;
    }
}

bool GuitarMonoRecognitionProcessor::process (const float* samples, int numSamples, int, int,
                                              AnalysisFrame& out) noexcept
{
    // Until a new frame is ready, out, the rings and the filters stay as they were.
    if (! pullSpectrumFrames (samples, numSamples, mainFrame, wideFrame, mainBinHz, wideBinHz))
        return false;

    // The added constant is 1/e, so silence maps to (ln(1/e) + 1) / 1.5 = 0 and a magnitude of 3
    // to about 0.88. The max removes a result that rounding pushes just below 0.
    for (int i = 0; i < numBins; ++i)
        logMagnitudes[i] =
            (float) std::max (0.0, (std::log ((double) (mainFrame[i] / 3.0f) + 0.3678794411713131) + 1.0) / 1.5);
    // Bin 0 must be silent before scoring, because the harmonic tables also use it for a missing
    // harmonic.
    logMagnitudes[0] = 0.0f;
    mainFrame[0] = 0.0f;

    // The player's tuning does not reach this recogniser: it always scores for standard tuning.
    const float gate = noiseGate.load (std::memory_order_relaxed) * 10.0f;
    scoreCandidates (analysis, TuningRecord (Tuning(), 0), mainFrame, baseRate, true, false, shapingPower, gate);
    const float bestScore = analysis.candidates[0].score;
    // Undoes the factor of 10 applied to the gate, so detectionLevel and noiseGate share one
    // scale: a best score of 5 reads as 0.5.
    detectionLevel.store (bestScore / 10.0f, std::memory_order_relaxed);

    updateNoteSums();
    float ratio[numNotes] = {};
    for (int n = firstNote; n <= lastNote; ++n)
        ratio[n] = rawSumRing.get (n, 0) / rawSumRing.get (n, ratioSpan);
    // Needs the sums just pushed and must finish before the filters step, since the onset weights
    // reach them through analysis.
    updateAdmitWeights();

    const bool belowGate = gate > bestScore;
    eagerFilter.step (analysis, ratio, belowGate, MonophonicFilter::eagerMode);
    onsetFilter.step (analysis, ratio, belowGate, MonophonicFilter::onsetMode);

    const NoteSet eagerBest = eagerFilter.bestNoteSet (eagerAges, eagerLevels);
    const NoteSet onsetBest = onsetFilter.bestNoteSet (onsetAges, onsetLevels);
    const NoteSet intersection = eagerBest.intersection (onsetBest);

    holdDoubtfulMonoNotes (analysis, intersection, previousIntersection, holdCount);
    NoteSet finalSet = intersection;
    // Removes notes from the copy only, so a note held back here still counts as present in
    // previousIntersection on the next frame.
    intersection.forEach (
        [&] (int n)
        {
            if (holdCount[n] > 0)
                finalSet.remove (n);
        });

    out.notes.update (finalSet, eagerAges, wideFrame, wideBinHz);
    // The last field tells whether the set changed since the previous analysed frame, so
    // previousFinal may be overwritten only after this.
    out.summary = {finalSet, pullState.rmsLevel, (double) pullState.msSinceFrame, finalSet != previousFinal};
    attributeHarmonics (analysis, finalSet, frameBins, frameLevels, scratch);
    assignHarmonicBins (analysis, out.notes);
    NoteTracker::updateLoudness (out, frameLevels);

    previousFinal = finalSet;
    previousIntersection = intersection;
    // Counting down after use makes a count of 3 keep its note out for three frames, this one
    // included, if holdDoubtfulMonoNotes leaves it alone.
    for (int n = firstNote; n <= lastNote; ++n)
        if (holdCount[n] > 0)
            --holdCount[n];
    return true;
}

void findOnsetCandidates (const GuitarMonoRecognitionProcessor& recogniser, OnsetCandidateList& out,
                          float* bonus) noexcept
{
    const NoteSumRing& logSums = recogniser.getLogSumRing();
    const NoteSumRing& shapedSums = recogniser.getShapedSumRing();
    std::fill (bonus, bonus + FrameAnalysis::numNotes, 0.0f);

    // Onset candidates: the log sum rose in each of the last three frames.
    out.clear();
    for (int n = firstNote; n <= lastNote; ++n)
    {
        float rise[3];
        // Index 0 is the newest step: sums of 4, 3, 1 and 0.5, newest first, give rises of 1, 2
        // and 0.5 and so a strength of 1.
        for (int i = 0; i < 3; ++i)
            rise[i] = logSums.get (n, i) - logSums.get (n, i + 1);
        if (rise[0] > 0.0f && rise[1] > 0.0f && rise[2] > 0.0f)
            out.push_back ({n, rise[0] * rise[1] * rise[2]});
    }
    std::sort (out.begin(), out.end(),
               [] (const OnsetCandidate& a, const OnsetCandidate& b) { return a.strength > b.strength; });

    for (int n = firstNote; n <= lastNote; ++n)
    {
        const float c = shapedSums.get (n, 0), d = shapedSums.get (n, 1);
        const float e = shapedSums.get (n, 2), f = shapedSums.get (n, 3);
        // The overall limit rejects slow growth: three steps of 5 % reach 1.158 and fail, three of
        // 7 % reach 1.225 and pass.
        if (c / d > 1.0f && d / e > 1.0f && e / f > 1.0f && c / f > 1.2f)
            bonus[n] += risingBonus;
    }
    // Applies whether or not the shaped sum rose, so a note's bonus ends up as 0, 0.1, 0.5 or 0.6.
    for (std::size_t i = 0; i < out.size() && i < (std::size_t) strongestOnsets; ++i)
        bonus[out[i].note] += strongOnsetBonus;
}
