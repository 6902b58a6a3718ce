#pragma once

#include "recognition/beam/NoteSetHypothesis.h"
#include "recognition/harmonics/HarmonicAttribution.h"
#include "recognition/recognisers/Candidate.h"
#include "recognition/records/HarmonicLevelTable.h"
#include "recognition/records/Tuning.h"
#include "recognition/spectrum/FrameAnalysis.h"

/** The hypotheses of one decoder step. */
struct HypothesisBlock
{
    static constexpr int capacity = 25;

    NoteSetHypothesis hypotheses[capacity];
    std::int32_t count = 0;
};

/** The polyphonic beam decoder: keeps up to 25 note-set hypotheses from frame to frame. Each step continues
    the best six viable hypotheses with no notes, with their still-supported notes and with each accepted
    candidate added, and scores every continuation by how much of the spectrum its notes explain.

    Everything a step needs (the block, the survivors, the attribution tables) lives in the filter, which is
    made on the message thread; a step allocates nothing.

    @code
    filter.step (analysis, accepted, numAccepted, ratio, noveltyMax);
    NoteAgeTable ages;
    const NoteSet best = filter.bestNoteSet (ages);
    @endcode
*/
class NonRealTimeFilter
{
public:
    static constexpr int maxSurvivors = 6;
    static constexpr int maxAcceptedUsed = 8;
    static constexpr int maxNotesPerHypothesis = 6;

    explicit NonRealTimeFilter (const TuningRecord& tuning) noexcept;
    virtual ~NonRealTimeFilter() = default;

    /** One decoder step on a filled frame: accepted holds the frame's accepted candidates (the first eight
        are used), ratio (92 entries by note) each note's raw harmonic sum now over eleven frames earlier and
        noveltyMax the largest recent spectral novelty. */
    void step (FrameAnalysis& fa, const Candidate* accepted, int numAccepted, const float* ratio,
               float noveltyMax) noexcept;

    /** The notes of the best hypothesis of the latest step (the first on equal scores), with its ages;
        the empty set with all ages 0 when the block holds no hypothesis. */
    NoteSet bestNoteSet (NoteAgeTable& ages) const noexcept;

    /** Keeps only the notes of keep in every hypothesis of the block (the low-score restriction). */
    void restrictTo (NoteSet keep) noexcept;

    /** Replaces the latest block, e.g. to resume from a known decoder state. */
    void setBlock (const HypothesisBlock& newBlock) noexcept { block = newBlock; }

    //==============================================================================
    const HypothesisBlock& getBlock() const noexcept { return block; }
    std::int32_t getStepCount() const noexcept { return stepCount; }
    FrameAnalysis* getAnalysis() const noexcept { return analysis; }
    const TuningRecord& getTuning() const noexcept { return tuning; }

    /** The notes a step drops from every continuation: a harmonic sum that fell below 0.3 of its level
        eleven frames ago, or an energy below half that of a semitone neighbour. */
    static NoteSet excludedNotes (const FrameAnalysis& fa, const float* ratio) noexcept;

private:
    bool isViable (const NoteSetHypothesis& h) noexcept;
    void expand (const NoteSetHypothesis& survivor) noexcept;
    void makeHypothesis (const NoteSetHypothesis& parent, NoteSet notes, int markNote) noexcept;

    HypothesisBlock block;
    std::int32_t stepCount = 0;
    FrameAnalysis* analysis = nullptr;
    TuningRecord tuning;

    // Per-step working state.
    HypothesisBlock next;
    NoteSetHypothesis survivors[maxSurvivors];
    int numSurvivors = 0;
    NoteSet excluded;
    const Candidate* stepAccepted = nullptr;
    int numStepAccepted = 0;
    float stepNoveltyMax = 0.0f;
    float peakTotal = 0.0f;
    OwnBinTable ownBins = {};
    HarmonicLevelTable levels;
    HarmonicLevelTable attributed;
    AttributionScratch scratch;

    NonRealTimeFilter (const NonRealTimeFilter&) = delete;
    NonRealTimeFilter& operator= (const NonRealTimeFilter&) = delete;
};
