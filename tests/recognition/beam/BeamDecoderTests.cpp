#include "recognition/beam/FrameDecision.h"
#include "recognition/beam/NonRealTimeFilter.h"
#include "recognition/harmonics/HarmonicAttribution.h"
#include "recognition/recognisers/CandidateScoring.h"

#include "support/recognition/FrontEndTestSpectra.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
using frontend_test::scoredTone;

NoteSetHypothesis hypothesis (NoteSet notes, double score, std::uint8_t age)
{
    NoteSetHypothesis h;
    initHypothesis (h, 0, NoteSet(), notes, score, nullptr, 0);
    notes.forEach ([&] (int n) { h.noteAges.setAge (n, age); });
    return h;
}

/** Raw-sum ratios of 1 for every note: nothing faded, so the ratio excludes nothing. */
const float* unchangedRatios()
{
    static const std::vector<float> ratios (FrameAnalysis::numNotes, 1.0f);
    return ratios.data();
}

TEST (NoteSetHypothesis, AgesFollowTheParentAndTheMark)
{
    NoteAgeTable parent;
    parent.setAge (40, 4);
    parent.setAge (45, 255);
    NoteSetHypothesis h;
    initHypothesis (h, 7, NoteSet{40}, NoteSet{40, 45, 52}, 2.0, &parent, 0);
    EXPECT_EQ (h.step, 7);
    EXPECT_EQ (h.noteAges.ageOf (40), 5);
    EXPECT_EQ (h.noteAges.ageOf (45), 255);
    EXPECT_EQ (h.noteAges.ageOf (52), 1);
    EXPECT_EQ (h.noteAges.ageOf (60), 0);

    initHypothesis (h, 7, NoteSet{40}, NoteSet{40, 45}, 2.0, &parent, 40);
    EXPECT_EQ (h.noteAges.ageOf (40), 3);
    initHypothesis (h, 0, NoteSet(), NoteSet{40}, 1.0, nullptr, 0);
    EXPECT_EQ (h.noteAges.ageOf (40), 0);
}

TEST (NoteSetHypothesis, EnvelopesTakeTheParentsValuesOfTheSameNote)
{
    NoteSetHypothesis parent = hypothesis (NoteSet{40, 47}, 1.0, 5);
    for (int k = 0; k < 11; ++k)
        parent.noteValues[1][k] = 2.0f; // note 47 is the second lowest
    float row[12] = {0, 1, 3, 1, 3, 1, 3, 1, 3, 1, 3, 1};

    float raised[12], lowered[12], untouched[12];
    std::copy (row, row + 12, raised);
    std::copy (row, row + 12, lowered);
    std::copy (row, row + 12, untouched);
    EXPECT_TRUE (raiseToParent (parent, 47, raised));
    EXPECT_TRUE (lowerToParent (parent, 47, lowered));
    EXPECT_FALSE (raiseToParent (parent, 52, untouched));
    for (int k = 1; k <= 11; ++k)
    {
        EXPECT_EQ (raised[k], std::max (row[k], 2.0f));
        EXPECT_EQ (lowered[k], std::min (row[k], 2.0f));
        EXPECT_EQ (untouched[k], row[k]);
    }
}

// The restriction must move the remaining notes' envelopes to their new rows and forget the removed notes'
// ages; otherwise the next frame reads another note's envelope.
TEST (NoteSetHypothesis, RestrictionRepacksValueRowsAndClearsRemovedAges)
{
    NoteSetHypothesis h = hypothesis (NoteSet{40, 45, 52, 57}, 1.0, 8);
    for (int row = 0; row < 4; ++row)
        for (int k = 0; k < 11; ++k)
            h.noteValues[row][k] = (float) (10 * row + k);

    h.restrictTo (NoteSet{45, 57, 64});
    EXPECT_EQ (h.notes, (NoteSet{45, 57}));
    EXPECT_EQ (h.noteAges.ageOf (40), 0);
    EXPECT_EQ (h.noteAges.ageOf (52), 0);
    EXPECT_EQ (h.noteAges.ageOf (45), 8);
    for (int k = 0; k < 11; ++k)
    {
        EXPECT_EQ (h.noteValues[0][k], (float) (10 + k));
        EXPECT_EQ (h.noteValues[1][k], (float) (30 + k));
        EXPECT_EQ (h.noteValues[2][k], 0.0f);
    }
}

TEST (NonRealTimeFilter, StartsWithTheEmptyHypothesisAndAnEmptyBlockGivesTheEmptySet)
{
    NonRealTimeFilter filter ((TuningRecord()));
    ASSERT_EQ (filter.getBlock().count, 1);
    EXPECT_EQ (filter.getBlock().hypotheses[0].score, 1.0);
    NoteAgeTable ages;
    ages.setAge (50, 9);
    EXPECT_TRUE (filter.bestNoteSet (ages).isEmpty());

    HypothesisBlock empty;
    filter.setBlock (empty);
    ages.setAge (50, 9);
    EXPECT_TRUE (filter.bestNoteSet (ages).isEmpty());
    EXPECT_EQ (ages.ageOf (50), 0);
}

TEST (NonRealTimeFilter, Exclusions)
{
    FrameAnalysis fa;
    float ratio[FrameAnalysis::numNotes];
    std::copy (unchangedRatios(), unchangedRatios() + FrameAnalysis::numNotes, ratio);
    for (int n = 28; n <= 91; ++n)
        fa.harmonicEnergy[n] = 1.0f;
    ratio[50] = 0.29f;            // faded since eleven frames ago
    ratio[52] = 0.3f;             // just not
    fa.harmonicEnergy[60] = 3.0f; // its neighbours 59 and 61 fall below half of it
    fa.harmonicEnergy[28] = 0.1f; // below its upper neighbour; the missing lower one counts as 0
    fa.harmonicEnergy[91] = 2.5f; // 90 falls below half of it; the missing upper one counts as 0
    EXPECT_EQ (NonRealTimeFilter::excludedNotes (fa, ratio), (NoteSet{28, 50, 59, 61, 90}));
}

TEST (NonRealTimeFilter, BestSixViableSurvivorsContinueWithLoweredScores)
{
    // A silent frame: nothing is admissible, so only old notes survive and no candidate joins.
    FrameAnalysis fa;
    HypothesisBlock block;
    for (int i = 0; i < 8; ++i)
        block.hypotheses[block.count++] = hypothesis (NoteSet{40 + i}, 1.0 + i, 10);
    block.hypotheses[block.count++] = hypothesis (NoteSet{70}, 100.0, 1); // young and unsupported

    NonRealTimeFilter filter ((TuningRecord()));
    filter.setBlock (block);
    filter.step (fa, nullptr, 0, unchangedRatios(), 0.0f);

    // The best six (notes 47 down to 42, scores 8..3) are lowered by half the lowest (1.5) and continue as
    // the empty set (kept once, from the best) and as themselves.
    const HypothesisBlock& next = filter.getBlock();
    ASSERT_EQ (next.count, 7);
    EXPECT_TRUE (next.hypotheses[0].notes.isEmpty());
    EXPECT_EQ (next.hypotheses[0].score, 6.5);
    for (int i = 1; i < 7; ++i)
    {
        EXPECT_EQ (next.hypotheses[i].notes, (NoteSet{48 - i}));
        EXPECT_EQ (next.hypotheses[i].score, 8.0 - i - 1.5 + 1.0);
        EXPECT_EQ (next.hypotheses[i].noteAges.ageOf (48 - i), 11);
        EXPECT_EQ (next.hypotheses[i].step, 0);
    }
    EXPECT_EQ (filter.getStepCount(), 1);
    NoteAgeTable ages;
    EXPECT_TRUE (filter.bestNoteSet (ages).isEmpty()); // ties with {47}: the first one wins
}

TEST (NonRealTimeFilter, DuplicateSetsKeepTheBetterScore)
{
    FrameAnalysis fa;
    float ratio[FrameAnalysis::numNotes];
    std::copy (unchangedRatios(), unchangedRatios() + FrameAnalysis::numNotes, ratio);
    ratio[52] = 0.1f; // excluded: {45, 52} continues as {45}, like {45} itself

    HypothesisBlock block;
    block.hypotheses[block.count++] = hypothesis (NoteSet{45}, 2.0, 10);
    block.hypotheses[block.count++] = hypothesis (NoteSet{45, 52}, 4.0, 10);
    NonRealTimeFilter filter ((TuningRecord()));
    filter.setBlock (block);
    filter.step (fa, nullptr, 0, ratio, 0.0f);

    const HypothesisBlock& next = filter.getBlock();
    ASSERT_EQ (next.count, 2);
    EXPECT_EQ (next.hypotheses[1].notes, (NoteSet{45}));
    EXPECT_EQ (next.hypotheses[1].parentNotes, (NoteSet{45, 52})); // from the better parent
    EXPECT_EQ (next.hypotheses[1].score, 3.0);
}

TEST (NonRealTimeFilter, CandidatesJoinOnARealChordAndTheBlockStopsAt25)
{
    // Eight sounding notes, all accepted: six survivors could make far more than 25 continuations.
    const NoteSet sounding{40, 45, 50, 55, 59, 64, 69, 74};
    auto fa = scoredTone ({40, 45, 50, 55, 59, 64, 69, 74});
    ASSERT_EQ (fa->accepted.size(), 8u);
    for (int n = 28; n <= 91; ++n)
        fa->admitWeight[n] = 1.0f;

    // From the single empty hypothesis the accepted candidates join one at a time.
    NonRealTimeFilter filter ((TuningRecord()));
    filter.step (*fa, fa->accepted.begin(), (int) fa->accepted.size(), unchangedRatios(), 1.0f);
    const HypothesisBlock& block = filter.getBlock();
    ASSERT_GT (block.count, NonRealTimeFilter::maxSurvivors);
    EXPECT_TRUE (block.hypotheses[0].notes.isEmpty());
    for (int i = 1; i < block.count; ++i)
        EXPECT_EQ (block.hypotheses[i].notes.count(), 1);

    filter.step (*fa, fa->accepted.begin(), (int) fa->accepted.size(), unchangedRatios(), 1.0f);
    ASSERT_EQ (block.count, HypothesisBlock::capacity);
    for (int i = 0; i < block.count; ++i)
    {
        EXPECT_LE (block.hypotheses[i].notes.count(), 2);
        for (int j = 0; j < i; ++j)
            EXPECT_NE (block.hypotheses[i].notes, block.hypotheses[j].notes) << i << " " << j; // no duplicates
    }

    // The survivors keep growing towards the chord, never beyond six notes.
    for (int step = 0; step < 4; ++step)
    {
        filter.step (*fa, fa->accepted.begin(), (int) fa->accepted.size(), unchangedRatios(), 1.0f);
        EXPECT_LE (block.count, HypothesisBlock::capacity);
        for (int i = 0; i < block.count; ++i)
            EXPECT_LE (block.hypotheses[i].notes.count(), NonRealTimeFilter::maxNotesPerHypothesis);
    }
    NoteAgeTable ages;
    const NoteSet best = filter.bestNoteSet (ages);
    EXPECT_GE (best.count(), 3);
    EXPECT_EQ (best.difference (sounding), NoteSet());
    best.forEach ([&] (int n) { EXPECT_GE (ages.ageOf (n), 1) << n; });
}

TEST (NonRealTimeFilter, AWeakNoteIsDroppedFromItsHypothesis)
{
    // Only note 45 sounds. The old hypothesis {45, 50} carries a strong envelope for 45 and none for 50;
    // 50's levels peak far below a sixth of 45's, so the continuation is {45} alone.
    auto fa = scoredTone ({45});
    for (int candidate : {40, 50, 52})
    {
        SCOPED_TRACE (candidate);
        ASSERT_FALSE (NonRealTimeFilter::excludedNotes (*fa, unchangedRatios()).contains (candidate));
        HypothesisBlock block;
        NoteSetHypothesis h = hypothesis (NoteSet{45, candidate}, 2.0, 20);
        const int row45 = h.valueRowOf (45);
        for (int k = 0; k < 11; ++k)
            h.noteValues[row45][k] = 100.0f;
        block.hypotheses[block.count++] = h;

        NonRealTimeFilter filter ((TuningRecord()));
        filter.setBlock (block);
        filter.step (*fa, nullptr, 0, unchangedRatios(), 0.0f);
        ASSERT_EQ (filter.getBlock().count, 2);
        EXPECT_EQ (filter.getBlock().hypotheses[1].notes, (NoteSet{45}));
        EXPECT_EQ (filter.getBlock().hypotheses[1].parentNotes, (NoteSet{45, candidate}));
    }
}

TEST (NonRealTimeFilter, WithoutCandidatesTheBestSetOnlyShrinks)
{
    auto fa = scoredTone ({45, 52});
    HypothesisBlock block;
    block.hypotheses[block.count++] = hypothesis (NoteSet{45, 52}, 3.0, 20);
    NonRealTimeFilter filter ((TuningRecord()));
    filter.setBlock (block);
    for (int step = 0; step < 3; ++step)
    {
        filter.step (*fa, nullptr, 0, unchangedRatios(), 1.0f);
        for (int i = 0; i < filter.getBlock().count; ++i)
            EXPECT_EQ (filter.getBlock().hypotheses[i].notes.difference (NoteSet{45, 52}), NoteSet());
    }
}

TEST (FrameDecision, AdmitWeightHolds)
{
    struct Case
    {
        float weight;
        int addedFrames;
    };
    for (const Case c : {Case{0.0f, 0}, Case{0.25f, 0}, Case{0.5f, 1}, Case{0.75f, 0}, Case{1.0f, 0}})
    {
        std::int32_t holdCount[92] = {};
        holdCount[50] = 1;
        float weight[92] = {};
        weight[50] = c.weight;
        weight[51] = 0.5f; // not new: untouched
        addAdmitWeightHolds (NoteSet{50}, weight, holdCount);
        EXPECT_EQ (holdCount[50], 1 + c.addedFrames) << c.weight;
        EXPECT_EQ (holdCount[51], 0);
    }
}

TEST (FrameDecision, OnsetThresholdDependsOnTheLastTenFinalSets)
{
    FrameRing<NoteSet, 20> sets;
    EXPECT_EQ (onsetThreshold (sets), 0.0272f);
    sets.push (NoteSet{45});
    EXPECT_EQ (onsetThreshold (sets), 0.0204f);
    for (int i = 0; i < 9; ++i)
        sets.push (NoteSet());
    EXPECT_EQ (onsetThreshold (sets), 0.0204f); // the note is the tenth newest
    sets.push (NoteSet());
    EXPECT_EQ (onsetThreshold (sets), 0.0272f);

    // score^2 x sqrt (novelty) must exceed the threshold: 0.5^2 x sqrt (0.01) = 0.025.
    EXPECT_TRUE (onsetAllowed (0.5f, 0.01f, 0.0204f));
    EXPECT_FALSE (onsetAllowed (0.5f, 0.01f, 0.0272f));
    EXPECT_FALSE (onsetAllowed (0.0f, 1.0f, 0.0204f));
}

TEST (FrameDecision, DoubtfulNewNotesAreHeld)
{
    auto fa = scoredTone ({45});
    NonRealTimeFilter filter ((TuningRecord()));
    filter.step (*fa, nullptr, 0, unchangedRatios(), 0.0f); // the filter's current frame

    std::int32_t holdCount[92] = {};
    holdDoubtfulNewNotes (filter, NoteSet{45, 70}, NoteSet(), holdCount);
    EXPECT_GE (holdCount[70], 1); // nothing sounds there
    const int held45 = holdCount[45];

    std::int32_t again[92] = {};
    holdDoubtfulNewNotes (filter, NoteSet{45, 70}, NoteSet{45, 70}, again); // nothing new
    for (int n = 0; n < 92; ++n)
        EXPECT_EQ (again[n], 0);

    std::int32_t longer[92] = {};
    longer[45] = 5;
    holdDoubtfulNewNotes (filter, NoteSet{45}, NoteSet(), longer);
    EXPECT_EQ (longer[45], std::max (5, held45)); // a hold never shortens
}

TEST (FrameDecision, ScoreAndNoveltyOfFrames)
{
    auto fa = scoredTone ({45});
    EXPECT_EQ (fa->scoreNoteSet (NoteSet()), 0.0f);
    EXPECT_GT (fa->scoreNoteSet (NoteSet{45}), 0.55f);
    EXPECT_LT (fa->scoreNoteSet (NoteSet{46}), fa->scoreNoteSet (NoteSet{45}));

    std::vector<float> first (1024), second (1024), zero (1024, 0.0f);
    EXPECT_EQ (spectralNovelty (*fa, zero.data(), first.data()), 0.0f);
    EXPECT_NEAR (spectralNovelty (*fa, first.data(), second.data()), 0.0f, 1e-6f);
    auto other = scoredTone ({57});
    const float novelty = spectralNovelty (*other, first.data(), second.data());
    EXPECT_GT (novelty, 0.1f);
    EXPECT_LE (novelty, 1.0f);
}

TEST (HarmonicAttribution, HigherNoteOwnsSharedPeaksAndLevelsStayBelowTheSpectrum)
{
    auto fa = scoredTone ({45, 57});
    OwnBinTable ownBins;
    HarmonicLevelTable levels;
    levels.level[60][3] = 5.0f; // a row outside the set is cleared
    AttributionScratch scratch;
    attributeHarmonics (*fa, NoteSet{45, 57}, ownBins, levels, scratch);

    EXPECT_EQ (levels.level[60][3], 0.0f);
    EXPECT_EQ (ownBins[57][1], fa->harmonicBins[57][1]);
    EXPECT_EQ (ownBins[45][1], fa->harmonicBins[45][1]);
    EXPECT_EQ (ownBins[45][2], 0); // the octave above claimed it with its fundamental
    EXPECT_EQ (levels.level[45][1], fa->sqrtSpectrum[fa->harmonicBins[45][1]]);
    for (int note : {45, 57})
        for (int k = 1; k <= 11; ++k)
        {
            EXPECT_LE (levels.level[note][k], fa->sqrtSpectrum[fa->harmonicBins[note][k]]) << note << " " << k;
            EXPECT_GE (levels.level[note][k], 0.0f);
        }
}
} // namespace
