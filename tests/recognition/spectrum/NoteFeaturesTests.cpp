/*
 * Pins per-note spectral measurements to known answers. One test scores a tone at note 57 and
 * checks that fixed thresholds part it from its octave, fifth and semitone relatives. The others
 * fill a FrameAnalysis by hand with harmonic bins, region numbers and shaped values, so the
 * expected results follow by arithmetic. Within a test, later checks rely on the fields that
 * earlier steps wrote.
 */
#include "recognition/recognisers/CandidateScoring.h"
#include "recognition/spectrum/NoteFeatures.h"

#include "support/recognition/FrontEndTestSpectra.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace
{

using frontend_test::scoredTone;

TEST (NoteFeatures, SubharmonicAndSemitoneTestsTellTheSoundingNoteFromItsRelatives)
{
    const auto fa = scoredTone ({57});
    using Feature = float (*) (const FrameAnalysis&, int) noexcept;
    // noexcept belongs to the pointer type, so a feature that may throw would not fit the table
    // and would fail to compile.
    struct Case
    {
        const char* name;
        Feature feature;
        int note;
        float threshold;
        // False also admits a result that equals the threshold or is not a number, since the check
        // below is a plain greater-than.
        bool above;
    };
    const Case cases[] = {
        {"twelfth below, sounding note", twelfthBelowTest, 57, 1.2f, true},
        {"octave below, sounding note", octaveBelowTest, 57, 1.2f, true},
        {"third subharmonic, sounding note", thirdSubharmonicTest, 57, 1.2f, true},
        {"semitone below, sounding note", harmonicStandOutBelow, 57, 1.4f, true},
        {"semitone above, sounding note", harmonicStandOutAbove, 57, 1.4f, true},
        {"upper notes, sounding note", upperNotesRatio, 57, 0.9f, true},
        {"octave below of the octave above", octaveBelowTest, 69, 1.1f, false},
        {"twelfth below of the fifth above", twelfthBelowTest, 64, 1.0f, false},
        {"odd harmonics of the octave below", missingOddHarmonicTest, 45, 0.5f, false},
        {"upper notes of the octave below", upperNotesRatio, 45, 0.9f, false},
        {"semitone below of the upper neighbour", harmonicStandOutBelow, 58, 1.0f, false},
        {"semitone above of the lower neighbour", harmonicStandOutAbove, 56, 1.0f, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ (c.feature (*fa, c.note) > c.threshold, c.above) << c.name << ": " << c.feature (*fa, c.note);

    EXPECT_GT (harmonicPeakiness (*fa, 57, 1.05f), 0.7f);
    EXPECT_LT (harmonicPeakiness (*fa, 58, 1.05f), 0.7f);
    EXPECT_GT (neighbourPeakWins (*fa, 57), 1.5f);
}

TEST (NoteFeatures, NoteWithoutHarmonicsGivesNotANumberWhereTheRuleDividesByZero)
{
    FrameAnalysis fa; // no harmonic bins anywhere
    EXPECT_EQ (noteFundamental (fa, 50), 0.0f);
    EXPECT_TRUE (std::isnan (harmonicPlacement (fa, 50)));
    EXPECT_TRUE (std::isnan (neighbourPeakWins (fa, 50)));
    // Greater-than on NaN gives false, so a rule written this way turns down a note without
    // harmonics.
    EXPECT_FALSE (harmonicPlacement (fa, 50) > 0.5f);
    EXPECT_EQ (harmonicPeakiness (fa, 50, 1.0f), 0.0f);
    EXPECT_TRUE (std::isnan (setExplainedFraction (fa, NoteSet{50})));
}

TEST (NoteFeatures, GridRatiosStandAsideBelowTheirNotes)
{
    FrameAnalysis fa;
    // 51 - 12 and 58 - 19 both come to 39, a semitone under a guitar's open low E at 40.
    EXPECT_EQ (halfGridRatio (fa, 51, 1), 10.0f);
    EXPECT_EQ (thirdGridRatio (fa, 58, 1), 10.0f);
    std::int32_t owner[1024] = {};
    EXPECT_EQ (ownHarmonicProminence (fa, 51, owner), 10.0f);
    EXPECT_EQ (upperNotesRatio (fa, 73), 1.0f); // no twelfth above inside the note range
}

TEST (NoteFeatures, PeakCollectionKeepsTheLargestValuePerPeakAndSkipsWeakRegions)
{
    FrameAnalysis fa;
    // Two notes, three regions; the second region is weak.
    for (int b = 0; b < 1024; ++b)
        fa.peakOfBin[b] = b < 100 ? 0 : (b < 200 ? 1 : 2);
    for (int b = 100; b < 200; ++b)
        fa.weakNeighbour[b] = 1.0f;
    const int bins50[] = {50, 150, 250};
    const int bins62[] = {60, 260};
    for (int k = 0; k < 3; ++k)
    {
        fa.harmonicBins[50][k + 1] = bins50[k];
        fa.resolvedValue[50][k + 1] = (float) (k + 1);
    }
    for (int k = 0; k < 2; ++k)
    {
        fa.harmonicBins[62][k + 1] = bins62[k];
        fa.resolvedValue[62][k + 1] = 2.5f;
    }

    float perPeak[FrameAnalysis::maxPeaks] = {};
    collectSetPeaks (fa, perPeak, NoteSet{50, 62});
    // Region 0 keeps the larger of 1 and 2.5, region 2 the larger of 3 and 2.5. Region 1 stays at
    // 0 although harmonic 2 of note 50 brings a value of 2 there, because its bins are marked
    // weak.
    EXPECT_EQ (perPeak[0], 2.5f);
    EXPECT_EQ (perPeak[1], 0.0f);
    EXPECT_EQ (perPeak[2], 3.0f);

    float none[FrameAnalysis::maxPeaks] = {};
    // Seven notes leave the output at zero, though 50 and 62 alone filled it above.
    collectSetPeaks (fa, none, NoteSet{50, 62, 70, 71, 72, 73, 74});
    for (float v : none)
        ASSERT_EQ (v, 0.0f);

    // addedByNote: 62 adds (2.5 + 3) - (1 + 3) over what 50 (twelve below) put into the peaks.
    EXPECT_FLOAT_EQ (addedByNote (fa, 62, 12), (5.5f - 4.0f) / 4.0f);
    EXPECT_EQ (addedByNote (fa, 50, 12), 1.0f); // nothing below it

    // shapedPeakTotal: the largest shaped value per region, weak bins left out.
    fa.shapedSpectrum[10] = 1.0f;
    fa.shapedSpectrum[120] = 9.0f;
    fa.shapedSpectrum[300] = 2.0f;
    // Regions 0 and 2 give 1 + 2; counting the 9 in weak region 1 would give 12.
    EXPECT_EQ (shapedPeakTotal (fa), 3.0f);
}

TEST (NoteFeatures, WeakHarmonicComparesWithItsNeighbours)
{
    FrameAnalysis fa;
    for (int k = 1; k <= 11; ++k)
    {
        fa.harmonicBins[40][k] = 20 * k;
        fa.shapedSpectrum[20 * k] = 1.0f;
    }
    fa.shapedSpectrum[60] = 0.4f; // harmonic 3
    // The value times the factor is held against the neighbours' 1: 0.4 x 2 = 0.8 is under it, 0.4
    // x 3 = 1.2 is over it. Harmonic 1 is not called weak even though 1 x 0.9 lies under harmonic
    // 2.
    EXPECT_TRUE (isWeakHarmonic (fa, 40, 3, 2.0f));
    EXPECT_FALSE (isWeakHarmonic (fa, 40, 3, 3.0f));
    EXPECT_FALSE (isWeakHarmonic (fa, 40, 1, 0.9f));
    fa.shapedSpectrum[200] = 2.0f; // harmonic 10, the only neighbour of 11
    // 1 x 1.5 stays below the 2 at harmonic 10.
    EXPECT_TRUE (isWeakHarmonic (fa, 40, 11, 1.5f));

    // Harmonic 3 is the one weak harmonic and no other note explains it: 10 strong / (2 x 1).
    EXPECT_EQ (explainedHarmonicRatio (fa, 40, NoteSet{40}), 5.0f);
    // A note with a harmonic within 9 bins of it explains it, and nothing is left unexplained.
    fa.harmonicBins[47][1] = 69;
    EXPECT_TRUE (std::isinf (explainedHarmonicRatio (fa, 40, NoteSet{40, 47})));
    // Ten bins away from harmonic 3 at bin 60, one too many to explain it.
    fa.harmonicBins[47][1] = 70;
    EXPECT_EQ (explainedHarmonicRatio (fa, 40, NoteSet{40, 47}), 5.0f);
}

} // namespace
