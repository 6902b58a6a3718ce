/*
 * Tests the scoring of one spectrum frame into note candidates, and the search for rising notes
 * that builds on it. Scored runs scoreCandidates on a magnitude spectrum of 1024 bins and keeps
 * the resulting FrameAnalysis, whose candidates, accepted notes, peaks and regions the tests then
 * read. RisingHistory supplies the second input, the sums of recent frames, which
 * findPolyphonicCandidates combines with a scored frame to fill the weight and flag tables. Its
 * countdowns live in the history, so calls on the same history affect each other.
 */
#include "recognition/recognisers/CandidateScoring.h"
#include "recognition/spectrum/NoteFeatures.h"
#include "recognition/spectrum/SpectralHelpers.h"

#include "support/recognition/FrontEndTestSpectra.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace
{

constexpr float noiseGateThreshold = 1.5f; // the default noise gate 0.15 times 10

struct Scored
{
    std::unique_ptr<FrameAnalysis> fa = std::make_unique<FrameAnalysis>();

    // The analysis is complete once the constructor returns. A test that needs another threshold
    // builds another Scored.
    explicit Scored (const std::vector<float>& magnitudes, float threshold = noiseGateThreshold)
    {
        scoreCandidates (*fa, TuningRecord(), magnitudes.data(), 44100, true, false, 8, threshold);
    }

    bool accepts (int note) const
    {
        return std::any_of (fa->accepted.begin(), fa->accepted.end(),
                            [note] (const Candidate& c) { return c.note == note; });
    }
    int rankOf (int note) const
    {
        for (size_t i = 0; i < fa->candidates.size(); ++i)
            if (fa->candidates[i].note == note)
                return (int) i;
        return -1;
    }
};

TEST (ScoreCandidates, SilentFrameHasOnlyTheFallbackCandidate)
{
    const std::vector<float> silence (1024, 0.0f);
    Scored s (silence);
    const auto& fa = *s.fa;
    EXPECT_EQ (fa.getNumPeaks(), 0);
    // ASSERT, because the lines below index the first candidate.
    ASSERT_EQ (fa.candidates.size(), 1u);
    // Even silence yields one candidate, note 40 with score 0, so the detection level can be read
    // from the first entry without a check for an empty list. It is not an accepted note.
    EXPECT_EQ (fa.candidates[0].note, 40);
    EXPECT_EQ (fa.candidates[0].score, 0.0f);
    EXPECT_EQ (fa.candidates[0].score / 10.0f, 0.0f); // the detection level
    EXPECT_TRUE (fa.accepted.empty());
    for (int n = 28; n <= 91; ++n)
        EXPECT_EQ (fa.noteScore[n], 0.0f);
    // The default TuningRecord gives the six strings of standard tuning, E2 A2 D3 G3 B3 E4.
    EXPECT_EQ (fa.openStrings, (NoteSet{40, 45, 50, 55, 59, 64}));
}

TEST (ScoreCandidates, SingleToneIsTheTopCandidateAndAccepted)
{
    for (int note : {45, 52, 57, 64, 69})
    {
        Scored s (frontend_test::toneSpectrum ({note}));
        ASSERT_FALSE (s.fa->candidates.empty());
        EXPECT_EQ (s.fa->candidates[0].note, note);
        EXPECT_TRUE (s.accepts (note)) << note;
        // The octave below has its even harmonics on the tone's partials and so collects some
        // score, yet it must not be accepted.
        EXPECT_FALSE (s.accepts (note - 12)) << note;
        ASSERT_GT (s.fa->candidates.size(), 1u);
        EXPECT_GT (s.fa->candidates[0].score, 1.5f * s.fa->candidates[1].score) << note;

        // Candidates run best first, and harmonics that share a peak region share the later one's value.
        const auto& fa = *s.fa;
        for (size_t i = 1; i < fa.candidates.size(); ++i)
            EXPECT_GE (fa.candidates[i - 1].score, fa.candidates[i].score);
        const auto* bins = fa.harmonicBins[note];
        // Harmonics are numbered from 1 to 11 and bin 0 marks the end of the list. The bound k <
        // 11 keeps k + 1 inside the table.
        for (int k = 1; k < 11 && bins[k + 1] != 0; ++k)
            if (fa.peakOfBin[bins[k]] == fa.peakOfBin[bins[k + 1]])
            {
                EXPECT_EQ (fa.resolvedValue[note][k], fa.resolvedValue[note][k + 1]);
            }
    }
}

TEST (AcceptCandidate, CasesAroundASoundingNote)
{
    Scored s (frontend_test::toneSpectrum ({57}));
    struct Case
    {
        int note;
        bool accepted;
    };
    // The octave above passes this first filter; the admission test is what turns it away.
    for (const auto c : {Case{57, true}, Case{69, true}, Case{45, false}, Case{64, false}, Case{58, false},
                         Case{56, false}, Case{52, false}})
        EXPECT_EQ (acceptCandidate (*s.fa, c.note), c.accepted) << c.note;
}

TEST (ScoreCandidates, OctavePairYieldsBothNotes)
{
    for (int low : {45, 52})
    {
        // The upper note's partials all coincide with even harmonics of the lower one, so it has
        // no partial of its own to give it away.
        Scored s (frontend_test::toneSpectrum ({low, low + 12}));
        EXPECT_TRUE (s.accepts (low)) << low;
        EXPECT_TRUE (s.accepts (low + 12)) << low;
    }
}

TEST (ScoreCandidates, ThresholdIsWeightedByNote)
{
    // Weight 0.7 at note 40, 0.7 + 0.3 x 29 / 47 = 0.885 at note 69.
    struct Case
    {
        int note;
        float weight;
    };
    for (const Case c : {Case{40, 0.7f}, Case{69, (float) (69 - 40) / 47.0f * 0.3f + 0.7f}})
    {
        const auto spectrum = frontend_test::toneSpectrum ({c.note});
        // A first run with threshold 0 finds the note's score. The two runs below then set the
        // threshold exactly to the weighted score and one float step above it.
        const float score = Scored (spectrum, 0.0f).fa->noteScore[c.note];
        ASSERT_GT (score, 0.0f);
        // A weighted score equal to the threshold is still accepted. The weight has to be computed
        // with the same float operations as in the scorer, since a difference in the last bit
        // would upset this test.
        const float atThreshold = c.weight * score;
        EXPECT_TRUE (Scored (spectrum, atThreshold).accepts (c.note)) << c.note;
        EXPECT_FALSE (Scored (spectrum, std::nextafter (atThreshold, 1e30f)).accepts (c.note)) << c.note;
    }
    EXPECT_NEAR ((float) (69 - 40) / 47.0f * 0.3f + 0.7f, 0.885f, 1e-3f);
}

TEST (ScoreCandidates, OnlyTheLowest200PeaksAreAnalysed)
{
    std::vector<float> comb (1024, 0.0f);
    // Peaks stand at bins 2, 5, 8 and so on, 341 in all, and grow with frequency. The ones dropped
    // are thus the loudest, which shows that the limit of 200 goes by position and not by height.
    for (size_t i = 2; i < comb.size(); i += 3)
        comb[i] = 1.0f + 0.001f * (float) i;
    Scored s (comb);
    const auto& fa = *s.fa;
    ASSERT_EQ (fa.getNumPeaks(), 200);
    EXPECT_EQ (fa.peaks[199], 2 + 3 * 199);
    // The last kept region ends where the 201st began (just after the minimum before its peak); the
    // bins from there on belong to no region.
    EXPECT_EQ (fa.regionEnd[199], 2 + 3 * 200);
    EXPECT_EQ (fa.peakOfBin[fa.regionEnd[199] - 1], 199);
    // 0 is also the index of the first peak, so peakOfBin alone cannot tell a bin of the first
    // region from a bin that has none.
    EXPECT_EQ (fa.peakOfBin[fa.regionEnd[199]], 0);
}

TEST (ScoreCandidates, LoudBinsOutsideRegionsStayFinite)
{
    // Bins outside every region are not normalised: sqrt (m)^9 of a loud plateau would overflow a float.
    std::vector<float> loud (1024, 1.0e10f);
    Scored s (loud);
    for (int i = 1; i < 1024; ++i)
        ASSERT_TRUE (std::isfinite (s.fa->shapedSpectrum[i])) << i;
    EXPECT_EQ (s.fa->shapedSpectrum[500], FLT_MAX);
}

TEST (ScoreCandidates, WorkspaceIsResetBetweenFrames)
{
    Scored s (frontend_test::toneSpectrum ({57}));
    // Values left behind by later stages are imitated by hand, because scoring alone might not set
    // them. The next scoring call has to clear both.
    s.fa->admitWeight[57] = 0.75f;
    s.fa->plausibilityMemo[1][57] = 1;
    const std::vector<float> silence (1024, 0.0f);
    scoreCandidates (*s.fa, TuningRecord(), silence.data(), 44100, true, false, 8, noiseGateThreshold);

    // A new workspace given the same silent frame shows what a reused one must look like.
    const auto fresh = std::make_unique<FrameAnalysis>();
    scoreCandidates (*fresh, TuningRecord(), silence.data(), 44100, true, false, 8, noiseGateThreshold);
    EXPECT_EQ (std::memcmp (s.fa->harmonicBins, fresh->harmonicBins, sizeof (fresh->harmonicBins)), 0);
    EXPECT_EQ (s.fa->admitWeight[57], 0.0f);
    EXPECT_EQ (s.fa->plausibilityMemo[1][57], 0);
    EXPECT_EQ (s.fa->candidates.size(), 1u);
}

//==============================================================================
struct RisingHistory
{
    // Holds both the rings of sums and the countdowns that findPolyphonicCandidates changes.
    CandidateHistory history;

    // Pushes one frame in which every listed note's sums are `level` (others 1).
    void push (const std::vector<int>& notes, float level)
    {
        float sums[92];
        std::fill (sums, sums + 92, 1.0f);
        for (int n : notes)
            sums[n] = level;
        history.sqrtSumRing.push (sums);
        history.logSumRing.push (sums);
        history.shapedSumRing.push (sums);
        history.rawSumRing.push (sums);
    }
};

TEST (FindPolyphonicCandidates, RisingAcceptedNoteIsWeightedAndFlagged)
{
    Scored s (frontend_test::toneSpectrum ({57}));
    ASSERT_TRUE (s.accepts (57));
    ASSERT_EQ (s.fa->candidates[0].note, 57);

    RisingHistory h;
    float level = 1.0f;
    // The level grows by a fifth on each frame, from 1.2 to about 2.99, while the other notes stay
    // at 1.
    for (int frame = 0; frame < 6; ++frame)
        h.push ({57}, level *= 1.2f);
    EXPECT_GT (noteRise (h.history, 57, 0), 0.0f);
    EXPECT_TRUE (onsetRising (h.history, 57, 0));
    EXPECT_TRUE (steadyRise (h.history, 57, 0));

    float weight[92], flag[92];
    findPolyphonicCandidates (h.history, *s.fa, weight, flag);
    EXPECT_EQ (h.history.onsetCountdown[57], 10);
    EXPECT_EQ (h.history.riseCountdown[57], 10);
    EXPECT_EQ (weight[57], 0.75f); // the highest candidate walked so far
    EXPECT_EQ (flag[57], 1.0f);

    // The countdowns run down frame by frame; a note that stops rising keeps its weight while they last.
    for (int frame = 0; frame < 4; ++frame)
        h.push ({57}, level);
    findPolyphonicCandidates (h.history, *s.fa, weight, flag);
    // Countdowns move once per call, not per pushed frame: four frames were pushed but only one
    // call was made, so 10 becomes 9.
    EXPECT_EQ (h.history.onsetCountdown[57], 9);
    EXPECT_EQ (noteRise (h.history, 57, 0), 0.0f);
    EXPECT_EQ (weight[57], 0.75f);
    // The steady rise is still seen a few frames back.
    EXPECT_EQ (flag[57], 1.0f);
}

TEST (FindPolyphonicCandidates, StrongerRiseAnOctaveAboveBlocksTheRiseCountdown)
{
    Scored s (frontend_test::toneSpectrum ({57}));
    RisingHistory h;
    for (int frame = 0; frame < 6; ++frame)
    {
        // A flat stretch first, so the rises measured afterwards come only from the four frames
        // below.
        h.push ({}, 1.0f);
    }
    float sums[92];
    for (int frame = 1; frame <= 4; ++frame)
    {
        std::fill (sums, sums + 92, 1.0f);
        sums[57] = 1.0f + 0.2f * (float) frame;
        // Note 69 gains 0.5 a frame against 0.2 for note 57. The onset countdown of 57 still
        // starts, but its rise countdown does not, and the note gets no weight.
        sums[69] = 1.0f + 0.5f * (float) frame;
        for (auto* ring : {&h.history.sqrtSumRing, &h.history.logSumRing, &h.history.shapedSumRing})
            ring->push (sums);
    }
    float weight[92], flag[92];
    findPolyphonicCandidates (h.history, *s.fa, weight, flag);
    EXPECT_EQ (h.history.onsetCountdown[57], 10);
    EXPECT_EQ (h.history.riseCountdown[57], 0);
    EXPECT_EQ (weight[57], 0.0f);
}

} // namespace
