/*
 * Checks how a set of notes is spread over six strings at the lowest cost. A table runs
 * fitNotesToStrings on chosen note sets and compares cost and slots, and further tests price a
 * fixed placement and compare a result with a full search. The costs are measured from the open
 * pitches 40, 45, 50, 55, 59 and 64.
 */
#include "recognition/tracking/StringFit.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

struct FitCase
{
    std::vector<int> notes;
    std::vector<int> slots; // string 0 first, -1 for none
    float cost;
};

class StringFitCases : public ::testing::TestWithParam<FitCase>
{
};

TEST_P (StringFitCases, PlacesNotesOnTheCheapestStrings)
{
    const auto& c = GetParam();
    NoteSet set;
    for (int n : c.notes)
        set.add (n);

    StringFit fit;
    // The 7s are neither a valid result nor the -1 for an empty string, so a slot the fit failed
    // to write would show up.
    std::int32_t slots[6] = {7, 7, 7, 7, 7, 7};
    EXPECT_EQ (fitNotesToStrings (fit, set, slots), c.cost);
    EXPECT_EQ (fit.bestCost, c.cost);
    EXPECT_EQ (std::vector<int> (slots, slots + 6), c.slots);
}

// A note at or above its open string costs the squared distance: 48, 52 and 55 on strings 1 to 3
// cost 9 + 4 + 0 = 13. Below the open string the values fit (distance + 6) squared, so 35 on
// string 0 costs 11 * 11 = 121. In the tie, 0 + 1 + 64 equals 25 + 36 + 4. The last case has eight
// notes, and the two highest are left out.
INSTANTIATE_TEST_SUITE_P (
    Table, StringFitCases,
    ::testing::Values (FitCase{{}, {-1, -1, -1, -1, -1, -1}, 0.0f}, FitCase{{40}, {40, -1, -1, -1, -1, -1}, 0.0f},
                       FitCase{{64}, {-1, -1, -1, -1, -1, 64}, 0.0f}, FitCase{{57}, {-1, -1, -1, 57, -1, -1}, 4.0f},
                       FitCase{{60}, {-1, -1, -1, -1, 60, -1}, 1.0f}, FitCase{{35}, {35, -1, -1, -1, -1, -1}, 121.0f},
                       FitCase{{76}, {-1, -1, -1, -1, -1, 76}, 144.0f},
                       FitCase{{48, 52, 55}, {-1, 48, 52, 55, -1, -1}, 13.0f},
                       // (2,3,4) and (1,2,3) tie at 65; the one tried first stays
                       FitCase{{50, 56, 57}, {-1, -1, 50, 56, 57, -1}, 65.0f},
                       FitCase{{43, 47, 50, 55, 59, 67}, {43, 47, 50, 55, 59, 67}, 22.0f},
                       FitCase{{40, 45, 50, 55, 59, 64, 69, 71}, {40, 45, 50, 55, 59, 64}, 0.0f}));

TEST (StringFit, CostOfAPlacementCountsOnlyPlacedStrings)
{
    StringFit fit;
    const std::int32_t placement[6] = {35, -1, -1, -1, -1, 76};
    EXPECT_EQ (stringFitCost (fit, placement), 121.0f + 144.0f);
}

TEST (StringFit, FourAndFiveNotesSearchAllPlacements)
{
    // An open E major shape: 40 47 52 56 59 64 minus the top string.
    StringFit fit;
    std::int32_t slots[6];
    const float cost = fitNotesToStrings (fit, NoteSet{40, 47, 52, 56, 59}, slots);
    const std::int32_t expected[6] = {40, 47, 52, 56, 59, -1};
    // Check it against a brute-force search of every ascending placement.
    float best = 3.4028235e38f;
    // Strictly rising indices keep the notes in pitch order with one note per string. Five notes
    // on six strings leave six placements to try.
    for (int a = 0; a < 6; ++a)
        for (int b = a + 1; b < 6; ++b)
            for (int c = b + 1; c < 6; ++c)
                for (int d = c + 1; d < 6; ++d)
                    for (int e = d + 1; e < 6; ++e)
                    {
                        std::int32_t p[6] = {-1, -1, -1, -1, -1, -1};
                        p[a] = 40, p[b] = 47, p[c] = 52, p[d] = 56, p[e] = 59;
                        best = std::min (best, stringFitCost (fit, p));
                    }
    EXPECT_EQ (cost, best);
    EXPECT_EQ (std::vector<int> (slots, slots + 6), std::vector<int> (expected, expected + 6));

    // The same StringFit is used again, so the best cost of the earlier search must not leak into
    // this one.
    const float fourCost = fitNotesToStrings (fit, NoteSet{45, 52, 57, 61}, slots);
    EXPECT_EQ (fourCost, 0.0f + 4.0f + 4.0f + 4.0f); // A shape on strings 1..4
    EXPECT_EQ (slots[0], -1);
    EXPECT_EQ (slots[1], 45);
}

} // namespace
