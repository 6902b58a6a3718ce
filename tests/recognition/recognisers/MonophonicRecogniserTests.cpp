/*
 * Tests the monophonic guitar recogniser, from its parts up to whole signals. The first group
 * checks how GuitarMonoRecognitionProcessor sets itself up for a sample rate and what its setters
 * rebuild. The MonophonicFilter tests drive the filter by hand, either through beginStep,
 * addHypothesis and finishStep or through step, and read the outcome with bestNoteSet.
 * findOnsetCandidates and holdDoubtfulMonoNotes are tested alone, on pushed sums and on scored
 * tones. The last group sends signals through the recogniser hop by hop and checks pitches,
 * timing, measurements and allocations.
 */
#include "recognition/beam/FrameDecision.h"
#include "recognition/recognisers/CandidateScoring.h"
#include "recognition/recognisers/GuitarMonoRecognitionProcessor.h"
#include "recognition/recognisers/GuitarRecognitionProcessor7.h"
#include "recognition/records/AnalysisFrame.h"
#include "recognition/spectrum/SpectrumSizes.h"

#include "support/TestSignals.h"
#include "support/recognition/FrontEndTestSpectra.h"
#include "support/recognition/RecogniserRuns.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <vector>

namespace
{
using korvane::test::TestSignals;
using recogniser_test::Recognition;

constexpr int rate44 = 44100;
constexpr int hop44 = 256;
constexpr int onsetSamples = rate44 / 10;
// 4410 / 256 is 17.2, so frame 17, counted from 0 and covering samples 4352 to 4607, holds the
// first plucked sample.
constexpr int onsetFrame = onsetSamples / hop44; // the first frame that sees the onset

/** The notes recognised in a signal, checking that no frame ever holds more than one. */
Recognition recognise (GuitarMonoRecognitionProcessor& recogniser, const std::vector<float>& signal)
{
    // The namespace is needed: a plain recognise would name this very overload and call itself
    // without end.
    auto result = recogniser_test::recognise (recogniser, signal);
    EXPECT_LE (result.mostNotesInAFrame, 1);
    return result;
}

Recognition recognise (const std::vector<float>& signal, int sampleRate = rate44)
{
    // Each call gets a new recogniser, so no ring, filter state or sounding note carries over from
    // an earlier signal.
    GuitarMonoRecognitionProcessor recogniser (10, sampleRate);
    return recognise (recogniser, signal);
}

/** A tenth of a second of silence, then each note plucked in turn for `seconds`. */
std::vector<float> plucked (const std::vector<int>& notes, double seconds, int sampleRate = rate44)
{
    // At 44.1 kHz this silence is onsetSamples long, which is what the timing checks count from.
    // The notes follow end to end without overlap: at 0.3 s each, the first starts at 0.1 s and
    // the second at 0.4 s.
    auto signal = TestSignals::silence (sampleRate / 10);
    for (int note : notes)
        TestSignals::append (
            signal, TestSignals::pluck (TestSignals::midiToHz (note), sampleRate, (int) (seconds * sampleRate)));
    return signal;
}

/** A frame scored from steady tones as the monophonic recogniser scores it (power 12, threshold 1.5). */
std::unique_ptr<FrameAnalysis> monoScoredTone (const std::vector<int>& notes)
{
    auto fa = std::make_unique<FrameAnalysis>();
    const auto m = frontend_test::toneSpectrum (notes);
    scoreCandidates (*fa, TuningRecord(), m.data(), rate44, true, false, 12, 1.5f);
    return fa;
}

// Builds a survivor of an earlier step that has no parent itself, for use as the first argument of
// addHypothesis. All its notes get the same age.
NoteSetHypothesis hypothesis (NoteSet notes, double score, std::uint8_t age = 0)
{
    NoteSetHypothesis h;
    initHypothesis (h, 0, NoteSet(), notes, score, nullptr, 0);
    notes.forEach ([&] (int n) { h.noteAges.setAge (n, age); });
    return h;
}

/** A ratio table (92 entries by note) with one value everywhere. */
std::vector<float> ratios (float value)
{
    return std::vector<float> (FrameAnalysis::numNotes, value);
}

//==============================================================================
TEST (MonophonicRecogniser, RateTable)
{
    struct Case
    {
        int rate, baseRate, mainWindow, wideWindow, mainFft, wideFft, hop;
    };
    // Window lengths keep their duration, about 26.1 ms and 185.8 ms, and are cut to whole
    // samples: 1152 * 48000 / 44100 = 1253.9 gives 1253. FFT size and hop double with each
    // doubling of the base rate. 44050 is close enough to be handled as 44100.
    const Case cases[] = {
        {44100, 44100, 1152, 8192, 8192, 16384, 256},     {44050, 44100, 1152, 8192, 8192, 16384, 256},
        {48000, 48000, 1253, 8916, 8192, 16384, 256},     {88200, 44100, 2304, 16384, 16384, 32768, 512},
        {96000, 48000, 2507, 17832, 16384, 32768, 512},   {176400, 44100, 4608, 32768, 32768, 65536, 1024},
        {192000, 48000, 5015, 35665, 32768, 65536, 1024},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.rate);
        GuitarMonoRecognitionProcessor recogniser (10, c.rate);
        // An unsupported rate leaves the spectrum null, so the test must stop here before the
        // pointers are used.
        ASSERT_NE (recogniser.getMainSpectrum(), nullptr);
        EXPECT_EQ (recogniser.getBaseRate(), c.baseRate);
        EXPECT_EQ (recogniser.getMainSpectrum()->getStft().getWindowLength(), c.mainWindow);
        EXPECT_EQ (recogniser.getWideSpectrum()->getStft().getWindowLength(), c.wideWindow);
        EXPECT_EQ (recogniser.getMainSpectrum()->getFftSize(), c.mainFft);
        EXPECT_EQ (recogniser.getWideSpectrum()->getFftSize(), c.wideFft);
        EXPECT_EQ (recogniser.getMainSpectrum()->getHopSize(), c.hop);
        EXPECT_EQ (recogniser.getWideSpectrum()->getHopSize(), c.hop);
        // The period follows the real rate and not the base rate: 44050 Hz gives 256 / 44050 =
        // 5.811 ms, where 44100 Hz would give 5.805.
        EXPECT_FLOAT_EQ (recogniser.getFramePeriodMs(), (float) c.hop / (float) c.rate * 1000.0f);
    }
}

TEST (MonophonicRecogniser, UnsupportedRateGivesNoFramesAndKeepsOldSpectra)
{
    GuitarMonoRecognitionProcessor recogniser (10, 32000);
    EXPECT_EQ (recogniser.getMainSpectrum(), nullptr);
    EXPECT_EQ (recogniser.getFramePeriodMs(), 0.0f);
    const auto signal = TestSignals::pluck (110.0, 32000, 16000);
    AnalysisFrame frame;
    // Only whole hops are passed on; the condition stops before a remainder shorter than a hop
    // would be read past the end.
    for (size_t start = 0; start + hop44 <= signal.size(); start += hop44)
        ASSERT_FALSE (recogniser.process (signal.data() + start, hop44, 0, 0, frame));
    EXPECT_TRUE (frame.notes.notes.empty());

    GuitarMonoRecognitionProcessor working (10, rate44);
    const auto* mainBefore = working.getMainSpectrum();
    const auto* wideBefore = working.getWideSpectrum();
    // Changing to a rate without a table entry leaves the old spectra and base rate in place but
    // still records the new rate. After such a call, getSampleRate and getBaseRate no longer
    // belong together.
    working.reinitialise (32000);
    EXPECT_EQ (working.getMainSpectrum(), mainBefore);
    EXPECT_EQ (working.getWideSpectrum(), wideBefore);
    EXPECT_EQ (working.getBaseRate(), 44100);
    EXPECT_EQ (working.getSampleRate(), 32000);
}

TEST (MonophonicRecogniser, DefaultsAndStoredValues)
{
    GuitarMonoRecognitionProcessor recogniser (10, rate44);
    EXPECT_EQ (recogniser.getInputGain(), 0.33f);
    EXPECT_EQ (recogniser.getNoiseGate(), 0.15f);
    EXPECT_EQ (recogniser.getDetectionLevel(), 0.0f);
    EXPECT_EQ (recogniser.getWindowOption(), 6);
    EXPECT_EQ (recogniser.getMode(), 1);
    EXPECT_TRUE (recogniser.getAuxFlag());
    EXPECT_EQ (recogniser.getAuxValue(), 3);
    EXPECT_EQ (recogniser.getLevel(), 0.0f);
    EXPECT_EQ (recogniser.getNoteLevel (45), 0.0f);
    EXPECT_EQ (recogniser.reservedB(), 0);
    EXPECT_NEAR (recogniser.getFramePeriodMs(), 5.805f, 0.001f);
    EXPECT_EQ (recogniser.getEagerFilter().getSteps(), 0);
    EXPECT_TRUE (recogniser.getPreviousIntersection().isEmpty());

    // The vector starts with other contents to show that the call replaces them and does not
    // append. Only the lowest string follows the argument, here 38 for a low D; the other five
    // keep standard tuning.
    std::vector<int> open = {1, 2};
    recogniser.getOpenStringNotes (38, open);
    EXPECT_EQ (open, std::vector<int> ({38, 45, 50, 55, 59, 64}));

    recogniser.setNoiseGate (0.3f);
    recogniser.setInputGain (0.5f);
    recogniser.setAuxFlag (false);
    recogniser.setAuxValue (7);
    EXPECT_EQ (recogniser.getNoiseGate(), 0.3f);
    EXPECT_EQ (recogniser.getInputGain(), 0.5f);
    EXPECT_FALSE (recogniser.getAuxFlag());
    EXPECT_EQ (recogniser.getAuxValue(), 7);
}

TEST (MonophonicRecogniser, NoteThresholdTableAndBounds)
{
    GuitarMonoRecognitionProcessor recogniser (10, rate44);
    // The threshold is 0.7 up to note 40, rises in a straight line and reaches 1.0 at note 87,
    // which is 40 + 47. Note 69 lies 29 steps up: 29 / 47 * 0.3 + 0.7 = 0.885.
    for (const auto& [note, threshold] : std::vector<std::pair<int, float>>{{0, 0.7f},
                                                                            {39, 0.7f},
                                                                            {40, 0.7f},
                                                                            {69, 29.0f / 47.0f * 0.3f + 0.7f},
                                                                            {86, 46.0f / 47.0f * 0.3f + 0.7f},
                                                                            {87, 1.0f},
                                                                            {127, 1.0f}})
        EXPECT_EQ (recogniser.getNoteThreshold (note), threshold) << note;

    recogniser.setNoteThreshold (60, 0.2f);
    EXPECT_EQ (recogniser.getNoteThreshold (60), 0.2f);
    for (int outside : {-1, 128, 100000}) // ignored, nothing written beside the table
    {
        recogniser.setNoteThreshold (outside, 0.5f);
        // Reading outside the table gives 0, a value none of the default entries has.
        EXPECT_EQ (recogniser.getNoteThreshold (outside), 0.0f);
    }
    EXPECT_EQ (recogniser.getNoteThreshold (0), 0.7f);
    EXPECT_EQ (recogniser.getNoteThreshold (127), 1.0f);
}

TEST (MonophonicRecogniser, ModeAndWindowOptionReinitialise)
{
    GuitarMonoRecognitionProcessor recogniser (10, rate44);
    // Fills the rings and advances the filters first; otherwise the checks for cleared sums and
    // kept steps below would prove nothing.
    recognise (recogniser, plucked ({45}, 0.1));
    EXPECT_GT (recogniser.getRawSumRing().get (45, 0), 0.0f);
    const int steps = recogniser.getEagerFilter().getSteps();

    const auto* spectrum = recogniser.getMainSpectrum();
    // The same pointer afterwards shows that setting the current mode again rebuilds nothing and
    // leaves the history alone.
    recogniser.setMode (1); // unchanged: nothing happens
    EXPECT_EQ (recogniser.getMainSpectrum(), spectrum);
    EXPECT_GT (recogniser.getRawSumRing().get (45, 0), 0.0f);

    recogniser.setMode (2);
    EXPECT_EQ (recogniser.getMode(), 2);
    EXPECT_NE (recogniser.getMainSpectrum(), spectrum);
    // Goes through all frames of the ring, since a stale sum further back could later be taken for
    // part of a rise.
    for (int t = 0; t < NoteSumRing::numFrames; ++t)
    {
        EXPECT_EQ (recogniser.getRawSumRing().get (45, t), 0.0f);
        EXPECT_EQ (recogniser.getLogSumRing().get (45, t), 0.0f);
        EXPECT_EQ (recogniser.getShapedSumRing().get (45, t), 0.0f);
    }
    EXPECT_EQ (recogniser.getEagerFilter().getSteps(), steps); // the filters carry on

    spectrum = recogniser.getMainSpectrum();
    // The option differs from the default of 6, so the setter does rebuild, yet the length stays
    // at the 1152 samples of the rate table.
    recogniser.setWindowOption (1); // rebuilt, but the main window stays the monophonic one
    EXPECT_NE (recogniser.getMainSpectrum(), spectrum);
    EXPECT_EQ (recogniser.getMainSpectrum()->getStft().getWindowLength(), 1152);
}

//==============================================================================
TEST (MonophonicFilter, NewFilterHoldsTheEmptyHypothesisInEveryBlock)
{
    MonophonicFilter filter;
    EXPECT_EQ (filter.getCurrent(), 0);
    EXPECT_EQ (filter.getSteps(), 0);
    EXPECT_EQ (filter.getAnalysis(), nullptr);
    const auto& block = filter.getNewestBlock();
    ASSERT_EQ (block.count, 1);
    // The empty set with score 1 gives the first step a survivor to continue from, and makes
    // bestNoteSet valid before any frame was seen.
    EXPECT_TRUE (block.hypotheses[0].notes.isEmpty());
    EXPECT_EQ (block.hypotheses[0].score, 1.0);

    NoteAgeTable ages;
    HarmonicLevelTable levels;
    EXPECT_TRUE (filter.bestNoteSet (ages, levels).isEmpty());
}

TEST (MonophonicFilter, EqualScoreKeepsTheFirstStrictlyGreaterReplaces)
{
    FrameAnalysis fa; // no peaks: every continuation explains nothing and keeps its survivor's score
    MonophonicFilter filter;
    filter.beginStep (fa);
    // All continuations here lead to the same empty set, so they compete for one entry.
    // parentNotes is the only way to see which survivor won: 50 stays against an equal 52, gives
    // way to 55 at 1.5, and 57 at 1.2 comes too late.
    filter.addHypothesis (hypothesis ({50}, 1.0), NoteSet());
    filter.addHypothesis (hypothesis ({52}, 1.0), NoteSet());
    ASSERT_EQ (filter.getScratchBlock().count, 1);
    EXPECT_EQ (filter.getScratchBlock().hypotheses[0].parentNotes, NoteSet ({50}));

    filter.addHypothesis (hypothesis ({55}, 1.5), NoteSet());
    ASSERT_EQ (filter.getScratchBlock().count, 1);
    EXPECT_EQ (filter.getScratchBlock().hypotheses[0].parentNotes, NoteSet ({55}));
    EXPECT_EQ (filter.getScratchBlock().hypotheses[0].score, 1.5);

    filter.addHypothesis (hypothesis ({57}, 1.2), NoteSet());
    EXPECT_EQ (filter.getScratchBlock().hypotheses[0].parentNotes, NoteSet ({55}));
}

TEST (MonophonicFilter, ScratchBlockTakesAtMost150)
{
    FrameAnalysis fa;
    MonophonicFilter filter;
    filter.beginStep (fa);
    const auto parent = hypothesis ({}, 1.0);
    // Each mask is read as a set of note bits, so the masks 1 to 151 are 151 different sets and
    // none can merge with another. With equal scores the first 150 fill the block and the last
    // finds no place.
    for (std::uint64_t mask = 1; mask <= 151; ++mask)
        filter.addHypothesis (parent, NoteSet (mask));
    const auto& scratch = filter.getScratchBlock();
    ASSERT_EQ (scratch.count, StepBlock::capacity);
    EXPECT_EQ (scratch.hypotheses[149].notes, NoteSet (150));
    for (int i = 0; i < scratch.count; ++i)
        EXPECT_NE (scratch.hypotheses[i].notes, NoteSet (151));

    filter.finishStep();
    EXPECT_EQ (filter.getNewestBlock().count, StepBlock::capacity);
    EXPECT_EQ (filter.getSteps(), 1);
}

TEST (MonophonicFilter, AgesAndEnvelopes)
{
    FrameAnalysis fa; // an empty spectrum: every attributed level is 0
    MonophonicFilter filter;
    filter.beginStep (fa);

    // The three ages stand for a note still in its attack, a settled one, and one at the limit of
    // the 8-bit age, which stays at 255 and does not wrap to 0.
    auto young = hypothesis ({50}, 1.0, 3);
    auto old = hypothesis ({52}, 1.0, 20);
    auto ancient = hypothesis ({55}, 1.0, 255);
    // The parents start with all harmonic values at 1, while the empty spectrum offers 0. Whether
    // a child holds 1 or 0 then tells if it kept the parent's value or took the new one.
    for (auto* h : {&young, &old, &ancient})
        for (float& v : h->noteValues[0])
            v = 1.0f;
    filter.addHypothesis (young, {50});
    filter.addHypothesis (old, {52});
    filter.addHypothesis (ancient, {55});

    const auto& block = filter.getScratchBlock();
    ASSERT_EQ (block.count, 3);
    EXPECT_EQ (block.hypotheses[0].noteAges.ageOf (50), 4);
    EXPECT_EQ (block.hypotheses[0].noteValues[0][0], 1.0f); // a young note keeps what its parent heard
    EXPECT_EQ (block.hypotheses[1].noteAges.ageOf (52), 21);
    EXPECT_EQ (block.hypotheses[1].noteValues[0][0], 0.0f); // an old one follows the level down
    EXPECT_EQ (block.hypotheses[2].noteAges.ageOf (55), 255);
    // Hypotheses carry the number of the step they belong to, counted from 0; finishStep raises
    // the count afterwards.
    EXPECT_EQ (block.hypotheses[0].step, 0);
    EXPECT_EQ (block.hypotheses[0].parentNotes, NoteSet ({50}));

    filter.finishStep();
    NoteAgeTable ages;
    HarmonicLevelTable levels;
    levels.level[50][3] = 9.0f;
    EXPECT_EQ (filter.bestNoteSet (ages, levels), NoteSet ({50})); // the first among equal scores
    EXPECT_EQ (ages.ageOf (50), 4);
    EXPECT_EQ (levels.level[50][1], 1.0f);
    EXPECT_EQ (levels.level[50][11], 1.0f);
    EXPECT_EQ (levels.level[52][1], 0.0f);
}

TEST (MonophonicFilter, LimitedNotes)
{
    // Two things limit a note: a ratio that has fallen too low, or a semitone neighbour with
    // clearly more energy. The energies not set below are 0, and a zero beside zeros is not
    // masked, as notes 41 and 42 show.
    FrameAnalysis fa;
    auto ratio = ratios (1.0f);
    ratio[40] = 0.35f; // fading: limited here, though the polyphonic decoder (0.3) would keep it
    // NaN fails every ordered comparison and infinity is not below any limit, so neither value
    // counts as fading. A limit test turned round to ask for a ratio that is high enough would
    // wrongly limit the NaN case.
    ratio[41] = std::numeric_limits<float>::quiet_NaN(); // 0 / 0 early after re-initialisation
    ratio[42] = std::numeric_limits<float>::infinity();  // x / 0
    fa.harmonicEnergy[60] = 1.0f;
    fa.harmonicEnergy[61] = 2.5f; // masks 60 from above
    fa.harmonicEnergy[70] = 3.0f;
    fa.harmonicEnergy[71] = 1.0f; // masked from below
    fa.harmonicEnergy[28] = 1.0f; // the neighbour below 28 counts as 0
    fa.harmonicEnergy[91] = 1.0f;
    const NoteSet limited = MonophonicFilter::limitedNotes (fa, ratio.data());
    for (int n : {40, 60, 71})
        EXPECT_TRUE (limited.contains (n)) << n;
    for (int n : {28, 41, 42, 61, 70, 91})
        EXPECT_FALSE (limited.contains (n)) << n;
    // Notes with no energy beside a note with some are masked too.
    EXPECT_TRUE (limited.contains (29));
    EXPECT_TRUE (limited.contains (59));
}

TEST (MonophonicFilter, BelowTheGateOnlyKeepsOrDropsTheSurvivorsNote)
{
    auto fa = monoScoredTone ({45});
    ASSERT_EQ (fa->candidates[0].note, 45);
    const auto ratio = ratios (1.0f);

    MonophonicFilter filter;
    // The third argument says that the frame is below the gate. The steps in this test build on
    // each other, since each starts from the survivors the one before it left.
    filter.step (*fa, ratio.data(), true, MonophonicFilter::eagerMode);
    const auto& block = filter.getNewestBlock();
    ASSERT_EQ (block.count, 1); // the empty set; the survivor's pruned set is the same set
    EXPECT_TRUE (block.hypotheses[0].notes.isEmpty());
    EXPECT_EQ (filter.getSteps(), 1);
    EXPECT_EQ (filter.getCurrent(), 1);
    // The filter holds a pointer to the analysis, not a copy, so the analysis has to stay alive as
    // long as the filter may read it.
    EXPECT_EQ (filter.getAnalysis(), fa.get());

    // With the gate open, the leading candidate may enter. The note starts at age 1, and the next
    // step brings it to 2.
    filter.step (*fa, ratio.data(), false, MonophonicFilter::eagerMode);
    NoteAgeTable ages;
    HarmonicLevelTable levels;
    EXPECT_EQ (filter.bestNoteSet (ages, levels), NoteSet ({45}));
    EXPECT_EQ (ages.ageOf (45), 1);
    EXPECT_GT (levels.level[45][1], 0.0f);

    // Below the gate now: the note may stay, but nothing new comes.
    filter.step (*fa, ratio.data(), true, MonophonicFilter::eagerMode);
    EXPECT_EQ (filter.bestNoteSet (ages, levels), NoteSet ({45}));
    EXPECT_EQ (ages.ageOf (45), 2);
    // Two sets survive: the empty one and the one that keeps note 45.
    EXPECT_EQ (filter.getNewestBlock().count, 2);

    // A fading note is dropped.
    auto fading = ratios (1.0f);
    // Only the ratio changes; the spectrum still contains the tone. The drop therefore comes from
    // the fading limit and not from missing harmonics.
    fading[45] = 0.2f;
    filter.step (*fa, fading.data(), true, MonophonicFilter::eagerMode);
    EXPECT_TRUE (filter.bestNoteSet (ages, levels).isEmpty());
}

TEST (MonophonicFilter, OnsetModeOffersOnlyAnAdmissibleCandidate)
{
    const auto ratio = ratios (1.0f);
    NoteAgeTable ages;
    HarmonicLevelTable levels;
    auto best = [&] (FrameAnalysis& fa, int mode)
    {
        // A new filter for each try, so that a note admitted earlier cannot return as a survivor.
        MonophonicFilter filter;
        filter.step (fa, ratio.data(), false, mode);
        return filter.bestNoteSet (ages, levels);
    };

    auto clear = monoScoredTone ({45}); // a clear leader is admitted on its own
    EXPECT_EQ (best (*clear, MonophonicFilter::onsetMode), NoteSet ({45}));

    auto close = monoScoredTone ({45, 52}); // two close candidates: no clear leader
    // Which of the two tones leads is left to the scoring, and the checks below follow it.
    const int leader = close->candidates[0].note;
    EXPECT_EQ (best (*close, MonophonicFilter::eagerMode), NoteSet ({leader}));
    EXPECT_TRUE (best (*close, MonophonicFilter::onsetMode).isEmpty());
    // The weight is small but not zero, and that is enough to admit the note although its lead is
    // unchanged. Eager mode took the same candidate without it.
    close->admitWeight[leader] = 0.1f; // ... unless an onset weight vouches for it
    EXPECT_EQ (best (*close, MonophonicFilter::onsetMode), NoteSet ({leader}));
}

TEST (MonophonicFilter, RingWrapsAfter100Steps)
{
    FrameAnalysis fa;
    const auto ratio = ratios (1.0f);
    MonophonicFilter filter;
    // As many steps as there are blocks bring the index back to where it began, while the step
    // count goes on. The newest hypothesis then has step number 99 for the 100 blocks.
    for (int i = 0; i < MonophonicFilter::numBlocks; ++i)
        filter.step (fa, ratio.data(), true, MonophonicFilter::eagerMode);
    EXPECT_EQ (filter.getCurrent(), 0);
    EXPECT_EQ (filter.getSteps(), MonophonicFilter::numBlocks);
    EXPECT_EQ (filter.getNewestBlock().hypotheses[0].step, MonophonicFilter::numBlocks - 1);
}

//==============================================================================
struct OnsetCase
{
    const char* name;
    // Values left out become 0, so an empty list means a sum that stays silent.
    float log[4];    // oldest first
    float shaped[4]; // oldest first
};

class OnsetCandidates : public ::testing::Test
{
protected:
    /** Pushes four frames of sums for the notes given (others stay 0). */
    void pushFrames (const std::vector<std::pair<int, OnsetCase>>& notes)
    {
        // The newest frame must be pushed last, since the search measures the rises backwards from
        // it. Four frames are just enough for three rises.
        for (int t = 0; t < 4; ++t)
        {
            float raw[FrameAnalysis::numNotes] = {}, log[FrameAnalysis::numNotes] = {},
                  shaped[FrameAnalysis::numNotes] = {};
            for (const auto& [note, c] : notes)
            {
                log[note] = c.log[t];
                shaped[note] = c.shaped[t];
            }
            recogniser.pushNoteSums (raw, log, shaped);
        }
        // Runs once, after all four frames; an earlier call would measure rises against the empty
        // ring.
        findOnsetCandidates (recogniser, onsets, bonus);
    }

    GuitarMonoRecognitionProcessor recogniser{10, rate44};
    OnsetCandidateList onsets;
    // Has no initial values, so findOnsetCandidates must write the zeros too, and the tests that
    // expect 0 rely on this.
    float bonus[FrameAnalysis::numNotes];
};

TEST_F (OnsetCandidates, StrengthIsTheProductOfThreeRisesStrongestFirst)
{
    pushFrames ({{50, {"", {1, 2, 4, 7}, {}}},       // rises 2, 3, 1 -> strength 6
                 {60, {"", {1, 1.5f, 2, 2.5f}, {}}}, // 0.125
                 {70, {"", {1, 2, 2, 3}, {}}},       // one flat frame: no onset
                 {80, {"", {3, 2, 3, 4}, {}}},       // fell before: no onset
                 {40, {"", {0, 1, 3, 6}, {}}}});     // 1 x 2 x 3 = 6
    ASSERT_EQ (onsets.size(), 3u);
    // Notes 40 and 50 tie at strength 6, so the test checks the strengths of the first two entries
    // and leaves their order open. Note 60 has three rises of 0.5, and 0.5 cubed is 0.125.
    EXPECT_FLOAT_EQ (onsets[0].strength, 6.0f);
    EXPECT_FLOAT_EQ (onsets[1].strength, 6.0f);
    EXPECT_EQ (onsets[2].note, 60);
    EXPECT_FLOAT_EQ (onsets[2].strength, 0.125f);
    for (int n : {40, 50, 60})
        EXPECT_FLOAT_EQ (bonus[n], 0.1f) << n;
    EXPECT_EQ (bonus[70], 0.0f);
    EXPECT_EQ (bonus[80], 0.0f);
}

TEST_F (OnsetCandidates, OnlyTheThreeStrongestGetTheOnsetBonus)
{
    // The strengths are 1, 8, 27 and 64. All four notes are listed, strongest first, but the bonus
    // stops after three, so note 40 gets none.
    pushFrames ({{40, {"", {0, 1, 2, 3}, {}}},
                 {50, {"", {0, 2, 4, 6}, {}}},
                 {60, {"", {0, 3, 6, 9}, {}}},
                 {70, {"", {0, 4, 8, 12}, {}}}});
    ASSERT_EQ (onsets.size(), 4u);
    EXPECT_EQ (onsets[0].note, 70);
    EXPECT_EQ (onsets[3].note, 40);
    EXPECT_EQ (bonus[40], 0.0f);
    for (int n : {50, 60, 70})
        EXPECT_FLOAT_EQ (bonus[n], 0.1f) << n;
}

TEST_F (OnsetCandidates, RisingShapedSumBonus)
{
    // The bonus needs a rise on each of the three steps and a newest value more than 1.2 times the
    // oldest. The first case reaches 1.3 and passes, the third only 1.15. The fourth reaches 1.5
    // but stands still once, so it fails.
    const OnsetCase cases[] = {
        {"steady rise by more than a fifth", {}, {1.0f, 1.1f, 1.2f, 1.3f}},
        {"rise out of zero (x / 0 passes)", {}, {0.0f, 1.0f, 2.0f, 3.0f}},
        {"rise of only 15 %", {}, {1.0f, 1.05f, 1.1f, 1.15f}},
        {"a flat frame", {}, {1.0f, 1.2f, 1.2f, 1.5f}},
        {"silence (0 / 0 fails)", {}, {0.0f, 0.0f, 0.0f, 0.0f}},
    };
    const float expected[] = {0.5f, 0.5f, 0.0f, 0.0f, 0.0f};
    std::vector<std::pair<int, OnsetCase>> notes;
    for (int i = 0; i < 5; ++i)
        notes.push_back ({40 + i * 5, cases[i]});
    pushFrames (notes);
    // The log sums stay at 0 throughout, so the bonus of 0.5 is seen here without the onset bonus
    // mixed in.
    EXPECT_TRUE (onsets.empty());
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (bonus[40 + i * 5], expected[i]) << cases[i].name;
}

TEST_F (OnsetCandidates, ReadsAcrossTheRingsWrap)
{
    // 22 frames leave the newest at index 2, so the rises read indices 2, 1, 0 and 19.
    for (int t = 1; t <= 22; ++t)
    {
        float raw[FrameAnalysis::numNotes] = {}, log[FrameAnalysis::numNotes] = {},
              shaped[FrameAnalysis::numNotes] = {};
        // Squares grow by a different amount on each frame, so reading a wrong index would change
        // the product.
        log[50] = (float) (t * t);
        shaped[50] = (float) (t * t);
        recogniser.pushNoteSums (raw, log, shaped);
    }
    ASSERT_EQ (recogniser.getLogSumRing().getIndex(), 2);
    findOnsetCandidates (recogniser, onsets, bonus);
    ASSERT_EQ (onsets.size(), 1u);
    EXPECT_EQ (onsets[0].strength, 43.0f * 41.0f * 39.0f); // 484 - 441, 441 - 400, 400 - 361
    EXPECT_FLOAT_EQ (bonus[50], 0.6f);                     // the shaped sum rose by 484 / 361 over the same frames
    for (int t = 0; t < NoteSumRing::numFrames; ++t)
        EXPECT_EQ (recogniser.getLogSumRing().get (50, t), (float) ((22 - t) * (22 - t))) << t;
}

TEST_F (OnsetCandidates, BothBonusesAdd)
{
    // Rises of 1, 1 and 1 make a strength of 1, which earns 0.1, and the shaped sum grows
    // fourfold, which earns 0.5.
    pushFrames ({{52, {"", {1, 2, 3, 4}, {1, 2, 3, 4}}}});
    ASSERT_EQ (onsets.size(), 1u);
    EXPECT_FLOAT_EQ (bonus[52], 0.6f);
}

//==============================================================================
TEST (MonophonicHolds, EachDoubtfulTestHoldsANewNote)
{
    struct Case
    {
        const char* name;
        std::vector<int> sounding;
        int note;
        bool held;
    };
    // Each case claims a note for a spectrum made from other or additional tones. In the third,
    // note 57 sounds along with 45 and strengthens every second harmonic, which note 45 alone does
    // not explain.
    const Case cases[] = {
        {"a clean tone", {45}, 45, false},
        {"set explains too little of the peaks", {45}, 46, true},
        {"weak harmonics unexplained", {45, 57}, 45, true},
        {"harmonics on rising flanks", {45}, 57, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto fa = monoScoredTone (c.sounding);
        std::int32_t holdCount[FrameAnalysis::numNotes] = {};
        // The third argument is the set from the previous frame. It is empty here, so the claimed
        // note counts as new.
        holdDoubtfulMonoNotes (*fa, {c.note}, NoteSet(), holdCount);
        EXPECT_EQ (holdCount[c.note], c.held ? 1 : 0);

        // A note that sounded before is not new, and is never held.
        std::int32_t unchanged[FrameAnalysis::numNotes] = {};
        holdDoubtfulMonoNotes (*fa, {c.note}, {c.note}, unchanged);
        EXPECT_EQ (unchanged[c.note], 0);
    }
}

TEST (MonophonicHolds, AHoldIsNeverShortened)
{
    auto fa = monoScoredTone ({45});
    std::int32_t holdCount[FrameAnalysis::numNotes] = {};
    // The table above shows that note 46 against a tone at 45 asks for a hold of 1. The count
    // keeps the longer hold of 3 that is already running.
    holdCount[46] = 3;
    holdDoubtfulMonoNotes (*fa, {46}, NoteSet(), holdCount);
    EXPECT_EQ (holdCount[46], 3);
}

//==============================================================================
TEST (MonophonicRecogniser, PluckedA2GivesA2)
{
    const auto result = recognise (plucked ({45}, 0.5));
    ASSERT_EQ (result.pitchesInOrder(), std::vector<int> ({45}));
    EXPECT_GE (result.notes[0].startFrame, onsetFrame);
    // Ten frames at 44.1 kHz are about 58 ms, the longest delay accepted between the pluck and the
    // recognised start.
    EXPECT_LE (result.notes[0].startFrame, onsetFrame + 10);
}

TEST (MonophonicRecogniser, MelodyGivesItsNotesInOrder)
{
    const std::vector<int> melody = {45, 52, 57, 60, 64, 59};
    EXPECT_EQ (recognise (plucked (melody, 0.3)).pitchesInOrder(), melody);
}
TEST (MonophonicRecogniser, LegatoNotesFollowOneAnother)
{
    // Each note rings on under the next one, so a new note rarely leads the candidates clearly at once.
    // The eager filter may chase a transient of the attack for a frame, ending the old note and starting it
    // again just before the new one; the tolerance below allows for that.
    const std::vector<int> melody = {48, 52, 55, 60};
    const int step = (int) (0.3 * rate44);
    // Each tone lasts two steps and the last one starts size - 1 steps in, so size + 1 steps after
    // the silence hold all of them and the mixing loop stays within the signal.
    auto signal = TestSignals::silence (onsetSamples + step * (int) melody.size() + step);
    for (size_t i = 0; i < melody.size(); ++i)
    {
        const auto tone = TestSignals::pluck (TestSignals::midiToHz (melody[i]), rate44, 2 * step, 0.4f);
        for (size_t j = 0; j < tone.size(); ++j)
            signal[(size_t) onsetSamples + i * (size_t) step + j] += tone[j];
    }

    const auto result = recognise (signal);
    std::vector<int> merged;
    // Joins neighbouring runs of the same pitch, so 48, 52, 52, 55 counts as 48, 52, 55. A wrong
    // pitch between two runs still shows up.
    for (int pitch : result.pitchesInOrder())
        if (merged.empty() || merged.back() != pitch)
            merged.push_back (pitch);
    // Must stop the test on failure: only a full match guarantees that the searches below find
    // every pitch and do not return the end iterator that is then dereferenced.
    ASSERT_EQ (merged, melody);
    for (size_t i = 0; i < melody.size(); ++i)
    {
        const int onset = (onsetSamples + (int) i * step) / hop44;
        // Takes the first run of the pitch, because a note split by a transient has a later run
        // that would look like a late start.
        const auto first = std::find_if (result.notes.begin(), result.notes.end(),
                                         [&] (const auto& run) { return run.pitch == melody[i]; });
        EXPECT_GE (first->startFrame, onset) << melody[i];
        EXPECT_LE (first->startFrame, onset + 10) << melody[i];
    }
}

TEST (MonophonicRecogniser, SilenceGivesNothing)
{
    GuitarMonoRecognitionProcessor recogniser (10, rate44);
    const auto silence = TestSignals::silence (rate44 / 4);
    AnalysisFrame frame;
    int frames = 0;
    for (size_t start = 0; start + hop44 <= silence.size(); start += hop44)
    {
        // Every hop gives a frame from the very first call on, silent or not, so the frame count
        // below equals the number of whole hops: 11025 / 256 gives 43.
        ASSERT_TRUE (recogniser.process (silence.data() + start, hop44, 0, 0, frame));
        EXPECT_TRUE (frame.summary.notes.isEmpty());
        EXPECT_FALSE (frame.summary.changed);
        EXPECT_EQ (frame.summary.rmsLevel, 0.0f);
        EXPECT_TRUE (frame.notes.notes.empty());
        EXPECT_EQ (recogniser.getDetectionLevel(), 0.0f);
        ++frames;
    }
    EXPECT_EQ (frames, (int) silence.size() / hop44);
    // Both filters step on silent frames as well, which keeps their step counts in line with the
    // frames.
    EXPECT_EQ (recogniser.getEagerFilter().getSteps(), frames);
    EXPECT_EQ (recogniser.getOnsetFilter().getSteps(), frames);
}

TEST (MonophonicRecogniser, NoteIsTrackedAndMeasuredAndEndsWhenItStops)
{
    GuitarMonoRecognitionProcessor recogniser (10, rate44);
    auto signal = plucked ({50}, 0.3);
    const int stopFrame = (int) signal.size() / hop44;
    AnalysisFrame frame;
    // Presets a note and a summary the recogniser could not produce from this signal, so any write
    // to the raw side is noticed at the end.
    frame.rawNotes.startNote (1, 77, 100); // the raw side is not this recogniser's to touch
    frame.rawSummary.notes = {77};

    bool sawChange = false;
    for (size_t start = 0; start + hop44 <= signal.size(); start += hop44)
        if (recogniser.process (signal.data() + start, hop44, 0, 0, frame))
            sawChange = sawChange || frame.summary.changed;
    EXPECT_TRUE (sawChange);
    ASSERT_EQ (frame.notes.notes.size(), 1u);
    const auto& note = frame.notes.notes[0];
    EXPECT_EQ (note.pitch, 50);
    EXPECT_NEAR (note.newestPitch(), 50.0f, 0.2f);
    EXPECT_GT (note.newestLoudness(), 0.0f);
    // Measured harmonics are counted from 0 and the bin table from 1, so the fundamental is entry
    // 0 here and entry 1 there.
    EXPECT_EQ (note.harmonics[0].bin, recogniser.getAnalysis().harmonicBins[50][1]);
    EXPECT_EQ (frame.summary.notes, NoteSet ({50}));
    EXPECT_GT (frame.summary.rmsLevel, 0.0f);
    EXPECT_NEAR (frame.summary.framePeriodMs, 256 / 44.1, 0.001);
    EXPECT_GT (recogniser.getDetectionLevel(), 0.0f);
    ASSERT_EQ (frame.rawNotes.notes.size(), 1u);
    EXPECT_EQ (frame.rawNotes.notes[0].pitch, 77);
    EXPECT_EQ (frame.rawSummary.notes, NoteSet ({77}));

    TestSignals::append (signal, TestSignals::silence (rate44 / 5));
    // The first recogniser still has the note sounding. A new one hears pluck and silence from the
    // beginning, so that its frame numbers match stopFrame.
    GuitarMonoRecognitionProcessor fresh (10, rate44);
    const auto ended = recognise (fresh, signal);
    ASSERT_EQ (ended.pitchesInOrder(), std::vector<int> ({50}));
    // The end may come up to two frames before the signal stops or up to twelve after it, as the
    // analysis windows reach over more than one hop.
    EXPECT_GE (ended.notes[0].endFrame, stopFrame - 2);
    EXPECT_LE (ended.notes[0].endFrame, stopFrame + 12);
}

TEST (MonophonicRecogniser, RecognisesAtTheOtherRateFamiliesToo)
{
    // 48000 is a base rate of its own, while 96000 belongs to the same family with a hop of 512
    // and windows twice as long.
    for (int rate : {48000, 96000})
    {
        SCOPED_TRACE (rate);
        EXPECT_EQ (recognise (plucked ({52}, 0.3, rate), rate).pitchesInOrder(), std::vector<int> ({52}));
    }
}

TEST (MonophonicRecogniser, HighNoiseGateHidesANote)
{
    GuitarMonoRecognitionProcessor recogniser (10, rate44);
    // The default gate of 0.15 stands for a scoring threshold of 1.5; by the same factor of ten
    // this one asks for 500, which the plucked note does not reach.
    recogniser.setNoiseGate (50.0f);
    EXPECT_TRUE (recognise (recogniser, plucked ({52}, 0.3)).notes.empty());
}

TEST (MonophonicRecogniser, ProcessAllocatesNothingAfterWarmUp)
{
    GuitarMonoRecognitionProcessor recogniser (10, rate44);
    auto signal = plucked ({45, 57, 64}, 0.25);
    // The closing silence lets the last note end inside the run, so releasing notes is covered by
    // the count as well as starting them.
    TestSignals::append (signal, TestSignals::silence (rate44 / 10));
    const auto run = recogniser_test::countAllocations (recogniser, signal, hop44);
    EXPECT_EQ (run.allocations, 0u);
    EXPECT_EQ (run.notesStarted, 3); // the counted stretch started and ended notes
    EXPECT_TRUE (run.endsSilent);
}
} // namespace
