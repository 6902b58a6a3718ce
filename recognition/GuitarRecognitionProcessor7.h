#pragma once

#include "recognition/CandidateHistory.h"
#include "recognition/FrameAnalysis.h"
#include "recognition/FrameRing.h"
#include "recognition/GuitarSpectrumProcessor.h"
#include "recognition/HarmonicAttribution.h"
#include "recognition/HarmonicLevelTable.h"
#include "recognition/NonRealTimeFilter.h"
#include "recognition/NoteAgeTable.h"
#include "recognition/NoteThresholdTable.h"
#include "recognition/RecognitionProcessor.h"
#include "recognition/SpectrumPullState.h"
#include "recognition/Tuning.h"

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
class GuitarRecognitionProcessor7 : public RecognitionProcessor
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
    void reinitialise (int sampleRate);

    //==============================================================================
    bool process (const float* samples, int numSamples, int unusedA, int unusedB, AnalysisFrame& out) noexcept override;
    float getFramePeriodMs() const noexcept override;
    void setMode (int newMode) override;
    void setWindowOption (int option) override;
    void setNoiseGate (float gate) noexcept override { noiseGate.store (gate, std::memory_order_relaxed); }
    float getDetectionLevel() const noexcept override { return detectionLevel.load (std::memory_order_relaxed); }
    void setInputGain (float gain) noexcept override { inputGain = gain; }
    /** Notes outside 0..127 are ignored. */
    void setNoteThreshold (int note, float value) noexcept override { noteThreshold.set (note, value); }
    void setAuxFlag (bool flag) noexcept override { auxFlag = flag; }
    bool pullSpectrumFrames (const float* samples, int n, float* mainFrame, float* wideFrame, double& mainBinHz,
                             double& wideBinHz) noexcept override;

    /** Stores a value (default 3) that recognition does not consult. */
    virtual void setAuxValue (int value) noexcept { auxValue = value; }

    //==============================================================================
    int getSampleRate() const noexcept { return sampleRate; }
    /** 44100 or 48000 for the rate family; 0 before the first supported rate. */
    int getBaseRate() const noexcept { return baseRate; }
    int getMode() const noexcept { return mode; }
    int getWindowOption() const noexcept { return windowOption; }
    float getNoiseGate() const noexcept { return noiseGate.load (std::memory_order_relaxed); }
    /** The stored value of a note 0..127; 0 for other notes. */
    float getNoteThreshold (int note) const noexcept { return noteThreshold.get (note); }
    bool getAuxFlag() const noexcept { return auxFlag; }
    int getAuxValue() const noexcept { return auxValue; }
    const GuitarSpectrumProcessor* getMainSpectrum() const noexcept { return mainSpectrum.get(); }
    const GuitarSpectrumProcessor* getWideSpectrum() const noexcept { return wideSpectrum.get(); }
    const CandidateHistory& getHistory() const noexcept { return history; }
    const NonRealTimeFilter& getFilter() const noexcept { return filter; }
    /** The workspace of the latest analysed frame. */
    const FrameAnalysis& getAnalysis() const noexcept { return analysis; }
    const std::int32_t* getHoldCounts() const noexcept { return holdCount; }

private:
    void prepareSpectra() noexcept;
    void updateNoteSums() noexcept;
    void decideFrame (AnalysisFrame& out) noexcept;

    int sampleRate = 0;
    int baseRate = 0;
    GuitarSpectrumProcessor::Ptr mainSpectrum, wideSpectrum;
    float inputGain = 0.33f;
    std::atomic<float> noiseGate{0.15f};
    std::atomic<float> detectionLevel{0.0f};
    int windowOption = 6;
    int mode = 1;
    Tuning tuning;
    NonRealTimeFilter filter;
    SpectrumPullState pullState;
    NoteThresholdTable noteThreshold;
    bool auxFlag = true;
    int auxValue = 3;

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
