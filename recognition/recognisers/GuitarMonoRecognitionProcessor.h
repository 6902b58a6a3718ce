#pragma once

#include "recognition/beam/MonophonicFilter.h"
#include "recognition/harmonics/HarmonicAttribution.h"
#include "recognition/harmonics/NoteSumRing.h"
#include "recognition/recognisers/NoteThresholdTable.h"
#include "recognition/recognisers/SpectrumRecogniser.h"
#include "recognition/records/FixedVector.h"
#include "recognition/records/HarmonicLevelTable.h"
#include "recognition/spectrum/FrameAnalysis.h"
#include "recognition/spectrum/GuitarSpectrumProcessor.h"
#include "recognition/spectrum/SpectrumPullState.h"

#include <atomic>
#include <vector>

struct AnalysisFrame;

/** A note whose log harmonic sum rose in each of the last three frames, with the product of the rises. */
struct OnsetCandidate
{
    std::int32_t note = 0;
    float strength = 0.0f;
};

/** The onset candidates of one frame: at most one per note 28..91, strongest first. */
using OnsetCandidateList = FixedVector<OnsetCandidate, 64>;

/** The monophonic recogniser: at most one note at a time, for a player whose polyphony is 1.

    It shares the polyphonic recogniser's front end (main and wide spectra, candidate scoring, per-note
    harmonic-sum histories), but with a shorter main window and sharper peak shaping, and decodes with two
    monophonic beam filters stepped on the same frame: an eager one that follows the best candidate at once,
    and one that takes a new note only when the admission test lets it start on its own, which leans on the
    onset weights of findOnsetCandidates. A note sounds only while both filters' best sets hold it and no hold
    count keeps it back. Only the final tracker and summary of the frame are written.

    Build it on the message thread: the two filters' rings (about 11 MB) and the spectra are allocated
    there. process allocates nothing.

    @code
    RecognitionProcessor::Ptr recogniser = new GuitarMonoRecognitionProcessor (10, sampleRate);
    if (recogniser->process (mono, numSamples, 0, 0, frame))
        frameToMidi (frame, midi, tuning, velocity, 1);
    @endcode
*/
class GuitarMonoRecognitionProcessor : public SpectrumRecogniser
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<GuitarMonoRecognitionProcessor>;

    static constexpr int numBins = FrameAnalysis::numBins;
    static constexpr int numNotes = FrameAnalysis::numNotes;
    static constexpr int admitWindow = 11; ///< frames over which an onset weight keeps a note admissible

    /** The instrument is not used (the player passes 10). Throws std::bad_alloc when the filters or spectra
        cannot be had. */
    GuitarMonoRecognitionProcessor (int instrument, int sampleRate);
    ~GuitarMonoRecognitionProcessor() override;

    /** Clears the hold counts and the three sum rings and, for a supported rate, makes new spectra; an
        unsupported rate keeps the old ones (none at construction). The filters, the onset-weight ring and the
        previous sets carry on. Message thread only. */
    void reinitialise (int sampleRate) override;

    //==============================================================================
    bool process (const float* samples, int numSamples, int unusedA, int unusedB, AnalysisFrame& out) noexcept override;
    bool pullSpectrumFrames (const float* samples, int n, float* mainFrame, float* wideFrame, double& mainBinHz,
                             double& wideBinHz) noexcept override;

    /** Clears out and appends lowestNote and the other five open strings of standard tuning. */
    virtual void getOpenStringNotes (int lowestNote, std::vector<int>& out);

    //==============================================================================
    const MonophonicFilter& getEagerFilter() const noexcept { return eagerFilter; }
    const MonophonicFilter& getOnsetFilter() const noexcept { return onsetFilter; }
    /** The workspace of the latest analysed frame. */
    const FrameAnalysis& getAnalysis() const noexcept { return analysis; }
    const std::int32_t* getHoldCounts() const noexcept { return holdCount; }
    NoteSet getPreviousIntersection() const noexcept { return previousIntersection; }

    /** The per-note sums of the latest frames: raw, log-compressed and shaped spectrum over each note's
        harmonic bins, and each note's onset weight. */
    const NoteSumRing& getRawSumRing() const noexcept { return rawSumRing; }
    const NoteSumRing& getLogSumRing() const noexcept { return logSumRing; }
    const NoteSumRing& getShapedSumRing() const noexcept { return shapedSumRing; }
    const NoteSumRing& getAdmitWeightRing() const noexcept { return admitWeightRing; }

    /** Stores one frame of per-note sums (indexed by MIDI note, 92 entries each) as process does, so the
        onset rules can be driven by hand. */
    void pushNoteSums (const float* raw, const float* log, const float* shaped) noexcept;

private:
    void updateNoteSums() noexcept;
    void updateAdmitWeights() noexcept;

    NoteSumRing rawSumRing, logSumRing, shapedSumRing, admitWeightRing;
    MonophonicFilter eagerFilter, onsetFilter;
    NoteSet previousIntersection;
    NoteSet previousFinal;
    std::int32_t holdCount[numNotes] = {};

    // Working memory of one frame, kept here so the audio thread never allocates it.
    FrameAnalysis analysis;
    float mainFrame[numBins] = {};
    float wideFrame[numBins] = {};
    float logMagnitudes[numBins] = {};
    double mainBinHz = 0.0, wideBinHz = 0.0;
    OnsetCandidateList onsets;
    NoteAgeTable eagerAges, onsetAges;
    HarmonicLevelTable eagerLevels, onsetLevels, frameLevels;
    OwnBinTable frameBins = {};
    AttributionScratch scratch;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GuitarMonoRecognitionProcessor)
};

/** Fills out with the frame's onset candidates, strongest first, and bonus (92 entries by note) with each
    note's onset weight: 0.5 for a shaped sum that rose over each of the last three frames and by more than a
    fifth overall, plus 0.1 for one of the three strongest onset candidates. */
void findOnsetCandidates (const GuitarMonoRecognitionProcessor& recogniser, OnsetCandidateList& out,
                          float* bonus) noexcept;
