#pragma once

#include "recognition/beam/NoteSetHypothesis.h"
#include "recognition/harmonics/HarmonicAttribution.h"
#include "recognition/records/HarmonicLevelTable.h"
#include "recognition/records/NoteAgeTable.h"
#include "recognition/spectrum/FrameAnalysis.h"

#include <memory>

/** The hypotheses of one monophonic decoder step. */
struct StepBlock
{
    static constexpr int capacity = 150;

    NoteSetHypothesis hypotheses[capacity];
    std::int32_t count = 0;
};

/** The monophonic beam decoder: a ring of 100 steps of hypotheses that each hold at most one note.

    Each step continues the best hypothesis of the newest block with no note, with its note unless that one
    is fading or masked by a neighbour, and (unless the frame is below the noise gate) with the frame's best
    candidate; mode 1 offers that candidate always, mode 2 only when the admission test lets it start a set.
    Every continuation scores how much of the frame's peaks its note explains.

    The ring (about 5.4 MB) is allocated by the constructor, on the message thread; a step allocates
    nothing.

    @code
    filter.step (analysis, ratio, belowGate, MonophonicFilter::eagerMode);
    NoteAgeTable ages;
    HarmonicLevelTable levels;
    const NoteSet best = filter.bestNoteSet (ages, levels);
    @endcode
*/
class MonophonicFilter
{
public:
    static constexpr int numBlocks = 100;
    static constexpr int eagerMode = 1; ///< the best candidate is always offered
    static constexpr int onsetMode = 2; ///< the best candidate is offered only when admissible on its own

    /** Every block starts with one hypothesis: no notes, score 1. Throws std::bad_alloc when the ring cannot
        be had. */
    MonophonicFilter();
    virtual ~MonophonicFilter() = default;

    /** One decoder step on a filled frame: ratio (92 entries by note) is each note's raw harmonic sum now over
        eleven frames earlier; belowGate says the best candidate scored below the noise gate. */
    void step (FrameAnalysis& analysis, const float* ratio, bool belowGate, int mode) noexcept;

    /** The notes of the newest block's best hypothesis (the first among equals), with its ages, and its
        enveloped levels in the rows of its notes (rows 28..91 otherwise zero). */
    NoteSet bestNoteSet (NoteAgeTable& ages, HarmonicLevelTable& levels) const noexcept;

    //==============================================================================
    /** The block at the newest position of the ring. */
    const StepBlock& getNewestBlock() const noexcept { return blocks[(std::size_t) current]; }
    std::int32_t getCurrent() const noexcept { return current; }
    std::int32_t getSteps() const noexcept { return steps; }
    FrameAnalysis* getAnalysis() const noexcept { return analysis; }

    /** The notes a step drops from the survivor: those whose raw sum fell below 0.4 of its level eleven frames
        ago, or whose energy is below half that of a semitone neighbour. */
    static NoteSet limitedNotes (const FrameAnalysis& fa, const float* ratio) noexcept;

    //==============================================================================
    /** The parts of a step, public so that they can be driven one at a time. beginStep stores the analysis
        and empties the scratch block; addHypothesis continues survivor with notes into it (nothing once it
        holds 150; a set already there is replaced only by a strictly higher score); finishStep makes the
        scratch block the newest of the ring. */
    void beginStep (FrameAnalysis& fa) noexcept;
    const NoteSetHypothesis& bestSurvivor() const noexcept;
    void expandSurvivor (const NoteSetHypothesis& survivor, const float* ratio, bool belowGate, int mode) noexcept;
    void addHypothesis (const NoteSetHypothesis& survivor, NoteSet notes) noexcept;
    void finishStep() noexcept;
    const StepBlock& getScratchBlock() const noexcept { return scratch; }

private:
    std::unique_ptr<StepBlock[]> blocks;
    std::int32_t current = 0;
    std::int32_t steps = 0;
    FrameAnalysis* analysis = nullptr;

    // Working memory of one step, kept here so the audio thread never allocates it.
    StepBlock scratch;
    NoteSetHypothesis survivor;
    float peakTotal = 0.0f;
    OwnBinTable ownBins = {};
    HarmonicLevelTable levels;
    AttributionScratch attribution;

    MonophonicFilter (const MonophonicFilter&) = delete;
    MonophonicFilter& operator= (const MonophonicFilter&) = delete;
};
