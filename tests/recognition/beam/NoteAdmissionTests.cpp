#include "recognition/beam/NoteAdmission.h"
#include "recognition/recognisers/CandidateScoring.h"

#include "support/recognition/FrontEndTestSpectra.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{

const NoteSet standardOpenStrings{40, 45, 50, 55, 59, 64};

TEST (NoteAdmission, TuningSpanOverTheStrings)
{
    struct Case
    {
        int strings;
        int transpose;
        int expected;
    };
    for (const auto c : {Case{6, 0, 24}, Case{7, 0, 29}, Case{0, 0, 1}, Case{6, 5, 24},
                         // 40 - 45 wraps to 251 while the other strings stay below 20.
                         Case{6, -45, 251}})
    {
        TuningRecord t;
        t.stringCount = (std::uint8_t) c.strings;
        t.transpose = (std::int8_t) c.transpose;
        EXPECT_EQ (tuningSpan (t), c.expected) << c.strings << " " << c.transpose;
    }
}

TEST (NoteAdmission, SpanAndStringFits)
{
    FrameAnalysis fa;
    fa.openStrings = standardOpenStrings;
    struct SpanCase
    {
        NoteSet set;
        bool fits;
    };
    const SpanCase spans[] = {
        {{}, true},        {{41, 67}, true},
        {{41, 68}, false}, {{40, 41, 67}, true}, // the open string does not count
        {{40, 68}, true},  {{42, 43, 69}, false},
    };
    for (const auto& c : spans)
        EXPECT_EQ (spanFits (fa, c.set), c.fits) << c.set.mask;

    struct StringCase
    {
        NoteSet set;
        bool fits;
    };
    const StringCase strings[] = {
        {{}, true},           {{39}, false},         {{41}, true}, {{41, 43}, false}, // both below the second string
        {{41, 46}, true},     {{41, 47, 48}, false}, // second and third below the third string
        {{41, 47, 52}, true}, {{45, 47, 48}, true},
    };
    for (const auto& c : strings)
        EXPECT_EQ (stringsFit (TuningRecord(), c.set), c.fits) << c.set.mask;
}

TEST (NoteAdmission, ChordNeighbours)
{
    struct Case
    {
        int note;
        NoteSet set;
        bool expected;
    };
    const Case cases[] = {
        {60, {53, 64}, true}, {60, {53, 66}, false}, // above must be within an octave of the one below
        {60, {52, 64}, true}, {60, {57, 64}, false}, // 57 is only three below
        {60, {53}, false},    {32, {28, 36}, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ (hasChordNeighbours (c.note, c.set), c.expected) << c.note << " " << c.set.mask;
}

TEST (NoteAdmission, BinOwnerRunsStopAtBothEndsOfTheSpectrum)
{
    FrameAnalysis fa; // every bin in region 0
    fa.harmonicBins[50][1] = 1023;
    fa.harmonicBins[60][1] = 0; // no bins: claims nothing
    fa.harmonicBins[70][1] = 1;

    constexpr int guard = 16;
    std::vector<std::int32_t> buffer (1024 + 2 * guard, 12345);
    std::int32_t* owner = buffer.data() + guard;

    const std::int32_t first[] = {50, 60};
    assignBinOwners (fa, first, 2, owner);
    for (int b = 0; b < 1024; ++b)
        ASSERT_EQ (owner[b], 50) << b;

    binOwnersOfSet (fa, NoteSet{50, 70}, owner); // the second claim of region 0 makes it shared
    for (int b = 0; b < 1024; ++b)
        ASSERT_EQ (owner[b], -1) << b;
    for (int g = 0; g < guard; ++g)
    {
        EXPECT_EQ (buffer[(size_t) g], 12345);
        EXPECT_EQ (buffer[buffer.size() - 1 - (size_t) g], 12345);
    }

    // Separate regions are owned separately.
    for (int b = 0; b < 1024; ++b)
        fa.peakOfBin[b] = b < 500 ? 0 : 1;
    binOwnersOfSet (fa, NoteSet{50, 70}, owner);
    EXPECT_EQ (owner[0], 70);
    EXPECT_EQ (owner[499], 70);
    EXPECT_EQ (owner[500], 50);
}

TEST (NoteAdmission, SemitoneDominance)
{
    // Notes 56, 57, 58 with one harmonic each, in regions of their own unless a case shares one.
    struct Case
    {
        const char* name;
        std::vector<int> accepted;
        float v56, v57, v58;
        NoteSet set;
        bool shareRegionWith58;
        bool expected;
    };
    const Case cases[] = {
        {"neighbours not accepted", {57}, 5, 3, 5, {58}, false, true},
        {"accepted lower neighbour is louder", {56, 57}, 5, 3, 1, {}, false, false},
        {"beats both accepted neighbours", {56, 57, 58}, 2, 3, 2.5f, {}, false, true},
        {"not accepted", {56, 58}, 1, 3, 1, {}, false, false},
        {"nothing left once the set owns its bin", {57}, 0, 3, 1, {58}, true, false},
        {"a note of the set counts all its harmonics", {57}, 0, 3, 1, {57, 58}, true, true},
    };
    for (const auto& c : cases)
    {
        FrameAnalysis fa;
        for (int b = 0; b < 1024; ++b)
            fa.peakOfBin[b] = b / 10;
        const float values[] = {c.v56, c.v57, c.v58};
        for (int i = 0; i < 3; ++i)
        {
            fa.harmonicBins[56 + i][1] = 105 + 20 * i;
            fa.harmonicValue[56 + i][1] = values[i];
        }
        if (c.shareRegionWith58)
            fa.harmonicBins[57][1] = 146;
        for (int n : c.accepted)
            fa.accepted.push_back ({1.0f, n});
        EXPECT_EQ (semitoneDominance (fa, 57, c.set), c.expected) << c.name;
    }
}

//==============================================================================
struct AdmissionFrame
{
    std::unique_ptr<FrameAnalysis> fa = std::make_unique<FrameAnalysis>();

    AdmissionFrame (const std::vector<int>& notes, float weight)
    {
        const auto m = frontend_test::toneSpectrum (notes);
        scoreCandidates (*fa, TuningRecord(), m.data(), 44100, true, false, 8, 1.5f);
        for (int n = 28; n <= 91; ++n)
            fa->admitWeight[n] = weight;
    }
};

TEST (NoteAdmissible, CasesOnSyntheticChords)
{
    struct Case
    {
        const char* name;
        std::vector<int> sounding;
        float admitWeight;
        int note;
        NoteSet set;
        bool flagged;
        bool expected;
    };
    const Case cases[] = {
        {"clear leader into an empty set, without onset weight", {57}, 0.0f, 57, {}, false, true},
        {"runner-up without onset weight", {57}, 0.0f, 69, {}, false, false},
        {"re-attack needs the flag", {57}, 0.75f, 57, {}, true, false},
        {"octave above the sounding note", {57}, 0.75f, 69, {57}, false, false},
        {"fifth above the sounding note", {57}, 0.75f, 64, {57}, false, false},
        {"chord note above the others", {45, 52, 57}, 0.75f, 57, {45, 52}, false, true},
        {"chord note below the others", {45, 52, 57}, 0.75f, 45, {52, 57}, false, true},
        {"chord note in the middle", {48, 52, 55, 60}, 0.75f, 52, {48, 55, 60}, false, true},
        {"harmonic of a chord note", {48, 52, 55, 60}, 0.75f, 72, {48, 52, 55, 60}, false, false},
        {"semitone neighbour not sounding", {57, 61, 64}, 0.75f, 65, {57, 61, 64}, false, false},
        {"span of 26 fretted semitones", {41, 67}, 0.75f, 67, {41}, false, true},
        {"span of 27 fretted semitones", {41, 68}, 0.75f, 68, {41}, false, false},
        {"octave pair", {45, 57}, 0.75f, 57, {45}, false, true},
    };
    for (const auto& c : cases)
    {
        AdmissionFrame frame (c.sounding, c.admitWeight);
        EXPECT_EQ (noteAdmissible (*frame.fa, c.note, c.set, c.flagged), c.expected) << c.name;
    }
}

TEST (NoteAdmissible, FlaggedFormAndTheMemo)
{
    AdmissionFrame frame ({57}, 0.0f);
    auto& fa = *frame.fa;
    fa.admitFlag[57] = 1.0f;
    EXPECT_TRUE (noteAdmissible (fa, 57, {}, true));
    EXPECT_EQ (fa.plausibilityMemo[1][57], 1); // above the (empty) set, not a chord shape

    // A stored answer is used as it stands.
    fa.plausibilityMemo[1][57] = -1;
    EXPECT_FALSE (noteAdmissible (fa, 57, {}, true));
    EXPECT_FALSE (plausibleMemo (fa, 57, true, false));
    EXPECT_TRUE (singleNotePlausible (fa, 57, true, false));

    EXPECT_EQ (explainedShare (fa, {}, 57), 1.0f);
}

} // namespace
