/*
 * Tests the harmonic summation routines of the 44.1 and 48 kHz families against their
 * HarmonicSumPlan and against a second, plainly written form of the same rule. ReferenceSummation
 * works out the evaluation order of the quarter-bin candidates and adds spectrum bins in the order
 * the plan is expected to use, so that results can be compared bit for bit. families() ties each
 * rate to its plan and routine, and runRoutine applies one routine to a spectrum of 1024 values.
 * Other tests use spectra whose winners can be worked out by hand: zeros, ones and a single bin at
 * the top.
 */
#include "recognition/harmonics/HarmonicSumPlan.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <random>
#include <vector>

namespace
{

// A plain reading of the summation rule, kept apart from the plan: candidates, chains of halves, the two
// forms of addition and the strict comparison.
struct ReferenceSummation
{
    // Sample rate in Hz. Positions are counted in quarter bins q of an 8192-point transform, so
    // the frequency is q / 4 * rate / 8192.
    int rate;

    int noteOf (int q) const
    {
        // Rounds to the nearest MIDI note, with 440 Hz as 69. At 44100, q = 320 is bin 80 or 430.7
        // Hz, which gives 68.63 and so note 69.
        return (int) std::floor (69.0 + 12.0 * std::log2 (q / 4.0 * rate / (8192.0 * 440.0)) + 0.5);
    }
    bool isCandidate (int q) const
    {
        // Keeps zero away from the logarithm and ends the range at bin 230.0. At 44.1 kHz this
        // limit cuts note 87 short; at 48 kHz the note limit below is reached first, at bin 218.5.
        if (q < 1 || q > 920)
            return false;
        const int n = noteOf (q);
        return n >= 36 && n <= 87;
    }
    // Rounds halves up: q = 459 (bin 114.75) has its second harmonic at 229.5, which reads bin
    // 230. Doubling q gives the same bin as doubling k, and the reuse form depends on that.
    static int binOf (int q, int k) { return (int) std::floor (k * q / 4.0 + 0.5); }
    static int harmonicsOf (int q)
    {
        int k = 0;
        // Bin 1022 is the last one that may be read. For q = 920 the fourth harmonic is bin 920
        // and the fifth would be 1150, so the count is 4; low candidates stop at 11.
        while (k < 11 && binOf (q, k + 1) <= 1022)
            ++k;
        return k;
    }

    // Quarter-bin values in evaluation order, each with its form (true = reuse).
    std::vector<std::pair<int, bool>> order() const
    {
        std::vector<std::pair<int, bool>> out;
        std::map<int, bool> plain;
        for (int q = 920; q >= 1; --q)
        {
            // A chain starts only at a candidate whose double is not a candidate. The others are
            // reached by halving from above, so each candidate is listed exactly once and after
            // its double.
            if (! isCandidate (q) || isCandidate (2 * q))
                continue;
            for (int c = q;; c /= 2)
            {
                // Reuse needs a double that was itself summed plainly, because only then were its
                // harmonics 1 to 4 added first and in order. The forms therefore alternate down a
                // chain: 230.0 plain, 115.0 reuse, 57.5 plain, 28.75 reuse.
                const bool reuse = isCandidate (2 * c) && plain[2 * c];
                plain[c] = ! reuse;
                out.push_back ({c, reuse});
                // An odd q has no half on the quarter-bin grid, so the chain ends there, as it
                // does when the half falls below note 36.
                if (c % 2 != 0 || ! isCandidate (c / 2))
                    break;
            }
        }
        return out;
    }

    void run (HarmonicSumTable& t, const float* x) const
    {
        for (int n = 0; n < 92; ++n)
        {
            // The start value lies below the sums the tests produce, so a note's first candidate
            // replaces it. Notes without candidates keep -10000 and bin 0.
            t.bestSum[n] = -10000.0f;
            t.bestFundamentalBin[n] = 0.0f;
        }
        for (auto [q, reuse] : order())
        {
            const int K = harmonicsOf (q);
            float s;
            if (reuse)
            {
                // Harmonics 2, 4, 6 and 8 of q are harmonics 1 to 4 of its double, so these four
                // form the partial sum the double already has. Float addition is not associative:
                // adding them in another order could change the last bits and break the exact
                // comparison.
                s = x[binOf (q, 2)];
                s = s + x[binOf (q, 4)];
                s = s + x[binOf (q, 6)];
                s = s + x[binOf (q, 8)];
                // The remaining harmonics follow in this fixed order. The first four need no check
                // against K, since a reused q is at most 460 and then has at least 8 harmonics.
                for (int k : {1, 3, 5, 7, 9, 10, 11})
                    if (k <= K)
                        s = s + x[binOf (q, k)];
            }
            else
            {
                s = x[binOf (q, 1)];
                for (int k = 2; k <= K; ++k)
                    s = s + x[binOf (q, k)];
            }
            const int n = noteOf (q);
            // Strictly greater, so the candidate evaluated first wins a tie. A NaN sum fails the
            // comparison and is never stored.
            if (s > t.bestSum[n])
            {
                t.bestSum[n] = s;
                t.bestFundamentalBin[n] = (float) (q / 4.0);
            }
        }
    }
};

struct Family
{
    int rate;
    // Held by reference, so the plan has to outlive the row.
    const HarmonicSumPlan& plan;
    void (*routine) (HarmonicSumTable&, const float*) noexcept;
};

std::vector<Family> families()
{
    return {{44100, HarmonicSumPlan::forFamily44100(), harmonicSum44100},
            {48000, HarmonicSumPlan::forFamily48000(), harmonicSum48000}};
}

// The plan's candidates of one note, in evaluation order.
std::vector<HarmonicSumPlan::Candidate> candidatesOf (const HarmonicSumPlan& plan, int note)
{
    std::vector<HarmonicSumPlan::Candidate> out;
    for (int i = 0; i < plan.getNumCandidates(); ++i)
        if (plan.getCandidate (i).note == note)
            out.push_back (plan.getCandidate (i));
    return out;
}

bool sameBits (const HarmonicSumTable& a, const HarmonicSumTable& b)
{
    // Compares bytes, not values: 0.0 and -0.0 count as different, and equal NaN patterns as the
    // same. It covers the whole table, including notes that have no candidates.
    return std::memcmp (&a, &b, sizeof (HarmonicSumTable)) == 0;
}

HarmonicSumTable runRoutine (const Family& f, const std::vector<float>& x)
{
    HarmonicSumTable t;
    // The pattern reads as about 1.47e13 in a float, so an entry the routine failed to reset would
    // both show up in a comparison and beat any real sum.
    std::memset (&t, 0x55, sizeof (t)); // the routine overwrites everything
    f.routine (t, x.data());
    return t;
}

TEST (HarmonicSummation, CountsOfCandidatesReuseAndAdditions)
{
    struct Expected
    {
        int candidates, reused, additions;
    };
    // Rows follow the order of families(). Additions are the sum of (harmonics - 1) over the
    // candidates, less 3 for each reuse, which takes over a finished sum of four. At 44.1 kHz that
    // is 6989 harmonics - 873 - 3 * 288 = 5252.
    const Expected expected[] = {{873, 288, 5252}, {831, 274, 5196}};
    int i = 0;
    for (const auto& f : families())
    {
        const auto& e = expected[i++];
        EXPECT_EQ (f.plan.getNumCandidates(), e.candidates) << f.rate;
        EXPECT_EQ (f.plan.getNumReused(), e.reused) << f.rate;
        EXPECT_EQ (f.plan.getNumAdditions(), e.additions) << f.rate;

        const auto order = ReferenceSummation{f.rate}.order();
        ASSERT_EQ ((int) order.size(), e.candidates);
        for (int c = 0; c < f.plan.getNumCandidates(); ++c)
        {
            const auto& cand = f.plan.getCandidate (c);
            // Exact comparison is sound here, as quarters of small integers have exact float
            // values.
            EXPECT_EQ (cand.fundamentalBin, order[(size_t) c].first / 4.0f);
            EXPECT_EQ (cand.reusesDouble, order[(size_t) c].second);
            if (cand.reusesDouble)
            {
                EXPECT_GE (cand.numHarmonics, 8);
            }
        }
    }
}

TEST (HarmonicSummation, EvaluationOrderBeginsAndEndsAsTheChainsGo)
{
    auto fundamentals = [] (const HarmonicSumPlan& plan, int first, int count)
    {
        std::vector<float> out;
        for (int i = first; i < first + count; ++i)
            out.push_back (plan.getCandidate (i).fundamentalBin);
        return out;
    };
    const auto& p44 = HarmonicSumPlan::forFamily44100();
    // 230.0 is q = 920, which halves to 460, 230 and 115 and stops because 115 is odd. 229.75 is q
    // = 919, odd at once, so it forms a chain of its own.
    EXPECT_EQ (fundamentals (p44, 0, 12), (std::vector<float>{230.0f, 115.0f, 57.5f, 28.75f, 229.75f, 229.5f, 114.75f,
                                                              229.25f, 229.0f, 114.5f, 57.25f, 228.75f}));
    // The last chain starts at q = 461, the lowest candidate whose double, 922, lies beyond the
    // limit of 920.
    EXPECT_EQ (p44.getCandidate (p44.getNumCandidates() - 1).fundamentalBin, 115.25f);
    const auto& p48 = HarmonicSumPlan::forFamily48000();
    EXPECT_EQ (fundamentals (p48, 0, 8),
               (std::vector<float>{218.5f, 109.25f, 218.25f, 218.0f, 109.0f, 54.5f, 27.25f, 217.75f}));
}

TEST (HarmonicSummation, TellingRowsOfCandidatesPerNote)
{
    struct Row
    {
        int rate, note, count;
        float lowest, highest;
        int harmonicsAtLowest, harmonicsAtHighest;
    };
    // Candidates of a note are contiguous, so count is 4 * (highest - lowest) + 1: note 69 at 44.1
    // kHz gives 4 * 4.5 + 1 = 19. Note 87 has only 22 there because the range ends at bin 230.0.
    const Row rows[] = {
        {44100, 36, 3, 12.0f, 12.5f, 11, 11},   {44100, 40, 4, 15.0f, 15.75f, 11, 11},
        {44100, 57, 10, 39.75f, 42.0f, 11, 11}, {44100, 69, 19, 79.5f, 84.0f, 11, 11},
        {44100, 76, 29, 119.0f, 126.0f, 8, 8},  {44100, 81, 38, 159.0f, 168.25f, 6, 6},
        {44100, 86, 51, 212.0f, 224.5f, 4, 4},  {44100, 87, 22, 224.75f, 230.0f, 4, 4},
        {48000, 36, 2, 11.0f, 11.25f, 11, 11},  {48000, 40, 3, 13.75f, 14.25f, 11, 11},
        {48000, 57, 9, 36.5f, 38.5f, 11, 11},   {48000, 69, 18, 73.0f, 77.25f, 11, 11},
        {48000, 76, 26, 109.5f, 115.75f, 9, 8}, {48000, 81, 35, 146.0f, 154.5f, 7, 6},
        {48000, 86, 46, 195.0f, 206.25f, 5, 4}, {48000, 87, 49, 206.5f, 218.5f, 4, 4},
    };
    for (const auto& row : rows)
    {
        const auto& plan = row.rate == 44100 ? HarmonicSumPlan::forFamily44100() : HarmonicSumPlan::forFamily48000();
        const auto candidates = candidatesOf (plan, row.note);
        const int count = (int) candidates.size();
        float lowest = 1e9f, highest = 0.0f;
        int kLowest = 0, kHighest = 0;
        for (const auto& c : candidates)
        {
            if (c.fundamentalBin < lowest)
            {
                lowest = c.fundamentalBin;
                kLowest = c.numHarmonics;
            }
            if (c.fundamentalBin > highest)
            {
                highest = c.fundamentalBin;
                kHighest = c.numHarmonics;
            }
        }
        SCOPED_TRACE (testing::Message() << row.rate << " note " << row.note);
        EXPECT_EQ (count, row.count);
        EXPECT_EQ (lowest, row.lowest);
        EXPECT_EQ (highest, row.highest);
        EXPECT_EQ (kLowest, row.harmonicsAtLowest);
        EXPECT_EQ (kHighest, row.harmonicsAtHighest);
    }
}

TEST (HarmonicSummation, MatchesThePlainRuleBitForBit)
{
    std::mt19937 rng (7);
    for (const auto& f : families())
    {
        const ReferenceSummation reference{f.rate};
        for (int trial = 0; trial < 12; ++trial)
        {
            std::vector<float> x (1024);
            // Wide dynamic range (rounding matters), small integers (ties decide by order), the odd NaN.
            for (auto& v : x)
            {
                // Magnitudes spread over some forty powers of two, so small terms lose bits when
                // added to large ones and a different order of addition gives a different result.
                if (trial % 3 == 0)
                    v = std::ldexp (std::uniform_real_distribution<float> (0.0f, 1.0f) (rng),
                                    std::uniform_int_distribution<int> (-20, 20) (rng));
                else if (trial % 3 == 1)
                    v = (float) std::uniform_int_distribution<int> (0, 3) (rng);
                else
                    v = std::uniform_real_distribution<float> (-1.0f, 1.0f) (rng);
            }
            if (trial == 2)
                x[230] = std::numeric_limits<float>::quiet_NaN();

            HarmonicSumTable expected;
            reference.run (expected, x.data());
            EXPECT_TRUE (sameBits (runRoutine (f, x), expected)) << f.rate << " trial " << trial;
        }
    }
}

TEST (HarmonicSummation, ZeroSpectrumKeepsEachNotesFirstCandidate)
{
    const std::vector<float> zeros (1024, 0.0f);
    // These notes are first reached by halving a higher candidate, before their own top candidate
    // has its turn. For note 39 the path is 228.0, 114.0, 57.0, 28.5, 14.25. At 48 kHz the range
    // ends on a note boundary, so chains arrive at the top candidate first.
    const std::map<int, float> reachedByChains44100{{75, 115.0f}, {63, 57.5f}, {51, 28.75f}, {39, 14.25f}};

    for (const auto& f : families())
    {
        const auto t = runRoutine (f, zeros);
        for (int n = 36; n <= 87; ++n)
        {
            float top = 0.0f;
            for (const auto& c : candidatesOf (f.plan, n))
                top = std::max (top, c.fundamentalBin);
            float expected = top;
            if (f.rate == 44100 && reachedByChains44100.count (n) != 0)
                expected = reachedByChains44100.at (n);
            EXPECT_EQ (t.bestSum[n], 0.0f) << n;
            EXPECT_EQ (t.bestFundamentalBin[n], expected) << f.rate << " note " << n;
        }
    }
}

TEST (HarmonicSummation, OnesSpectrumKeepsTheCandidateWithMostHarmonics)
{
    const std::vector<float> ones (1024, 1.0f);
    for (const auto& f : families())
    {
        const auto t = runRoutine (f, ones);
        for (int n = 36; n <= 87; ++n)
        {
            int most = 0;
            for (const auto& c : candidatesOf (f.plan, n))
                most = std::max (most, (int) c.numHarmonics);
            // With ones in every bin, a sum equals its number of harmonics, and the count is small
            // enough to be exact.
            EXPECT_EQ (t.bestSum[n], (float) most) << f.rate << " note " << n;
        }
        if (f.rate == 44100)
        {
            // 113.5 is the highest candidate of note 75 with nine harmonics, since 9 * 113.5 =
            // 1021.5 rounds to 1022. The next one, 113.75, has eight. Of those with nine, 113.5
            // comes first in the order and so wins the tie.
            EXPECT_EQ (t.bestFundamentalBin[75], 113.5f);
            EXPECT_EQ (t.bestFundamentalBin[87], 230.0f);
        }
    }
}

TEST (HarmonicSummation, ReadsOnlyTheCandidateBinsAndLeavesOtherNotesEmpty)
{
    std::mt19937 rng (3);
    for (const auto& f : families())
    {
        std::vector<float> x (1024);
        for (auto& v : x)
            v = std::uniform_real_distribution<float> (0.0f, 1.0f) (rng);
        const auto base = runRoutine (f, x);

        auto changed = x;
        changed[1023] = 1.0e6f;
        // The lowest candidates are 12.0 bins at 44.1 kHz and 11.0 at 48 kHz, and their first
        // harmonics are the lowest reads. A stray read below these bins, or of bin 1023, would
        // bring in a million and change the table.
        const int lowestRead = f.rate == 44100 ? 12 : 11;
        for (int b = 0; b < lowestRead; ++b)
            changed[(size_t) b] = 1.0e6f;
        EXPECT_TRUE (sameBits (runRoutine (f, changed), base)) << f.rate;

        for (int n : {0, 20, 35, 88, 91})
        {
            EXPECT_EQ (base.bestSum[n], -10000.0f);
            EXPECT_EQ (base.bestFundamentalBin[n], 0.0f);
        }
    }

    // Bin 1022 is the last one read: 146.0 bins at 48 kHz has its seventh harmonic there.
    std::vector<float> top (1024, 0.0f);
    top[1022] = 1.0f;
    const auto t = runRoutine (families()[1], top);
    EXPECT_EQ (t.bestSum[81], 1.0f);
    EXPECT_EQ (t.bestFundamentalBin[81], 146.0f);
}

} // namespace
