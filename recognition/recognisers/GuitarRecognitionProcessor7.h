#pragma once

#include "recognition/beam/NonRealTimeFilter.h"
#include "recognition/harmonics/HarmonicAttribution.h"
#include "recognition/recognisers/CandidateHistory.h"
#include "recognition/recognisers/NoteThresholdTable.h"
#include "recognition/recognisers/SpectrumRecogniser.h"
#include "recognition/records/FrameRing.h"
#include "recognition/records/HarmonicLevelTable.h"
#include "recognition/records/NoteAgeTable.h"
#include "recognition/records/Tuning.h"
#include "recognition/spectrum/FrameAnalysis.h"
#include "recognition/spectrum/GuitarSpectrumProcessor.h"
#include "recognition/spectrum/SpectrumPullState.h"

#include <atomic>

struct AnalysisFrame;

/** The polyphonic recogniser: up to six notes at once.

    Every hop (256 samples at 44.1 kHz) it analyses one frame: candidate scoring on the main spectrum,
    per-note harmonic-sum histories, the onset checks, one step of the beam decoder, then the frame decision
    (the low-score restriction, holds for doubtful new notes, the onset gate and the harmonic attribution) and
    the updates of the frame's final and raw note trackers.

    Build it on the message thread (it allocates its spectra and workspaces there) and then hand it to the
    audio thread; process allocates nothing. At an unsupported sample rate it makes no frames.
*/
class GuitarRecognitionProcessor7 : public SpectrumRecogniser
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<GuitarRecognitionProcessor7>;

    static constexpr int numBins = FrameAnalysis::numBins;
    static constexpr int numNotes = FrameAnalysis::numNotes;
    static constexpr int historyFrames = 20;
    static constexpr int noveltyFrames = 50;

    /** Throws std::bad_alloc when the spectra cannot be had. */
    GuitarRecognitionProcessor7 (const Tuning& tuning, int sampleRate);
    ~GuitarRecognitionProcessor7() override;

    /** Clears the histories and countdowns and makes the spectra for a sample rate (none for an unsupported
        one). The decoder and the frame-decision memory carry on. Message thread only. */
    void reinitialise (int sampleRate) override;

    //==============================================================================
    bool process (const float* samples, int numSamples, int unusedA, int unusedB, AnalysisFrame& out) noexcept override;
    bool pullSpectrumFrames (const float* samples, int n, float* mainFrame, float* wideFrame, double& mainBinHz,
                             double& wideBinHz) noexcept override;

    //==============================================================================
    const CandidateHistory& getHistory() const noexcept { return history; }
    const NonRealTimeFilter& getFilter() const noexcept { return filter; }
    /** The workspace of the latest analysed frame. */
    const FrameAnalysis& getAnalysis() const noexcept { return analysis; }
    const std::int32_t* getHoldCounts() const noexcept { return holdCount; }

private:
    void prepareSpectra() noexcept;
    void updateNoteSums() noexcept;
    void decideFrame (AnalysisFrame& out) noexcept;

    Tuning tuning;
    NonRealTimeFilter filter;

    CandidateHistory history;
    std::int32_t holdCount[numNotes] = {};
    FrameRing<NoteSet, historyFrames> finalSetRing;
    NoteSet previousRawSet, previousDecodedSet;
    FrameRing<float, noveltyFrames> noveltyRing;
    float previousSpread[numBins] = {};

    // Working memory of one frame, kept here so the audio thread never allocates it.
    FrameAnalysis analysis;
    float mainFrame[numBins] = {};
    float wideFrame[numBins] = {};
    float sqrtMagnitudes[numBins] = {};
    float logMagnitudes[numBins] = {};
    float currentSpread[numBins] = {};
    double mainBinHz = 0.0, wideBinHz = 0.0;
    OwnBinTable frameBins = {};
    HarmonicLevelTable frameLevels;
    AttributionScratch scratch;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GuitarRecognitionProcessor7)
};
