/*
 * Chooses a string for each note by exhaustive search over small constant tables.
 * fitNotesToStrings resets the fit, lists the pitches and picks the routine for their count; that
 * routine hands its table to fitWithChoices, which prices each row with stringFitCost and copies
 * every improvement into the caller's slots. The best cost and the slot pointer in StringFit are
 * the shared state, so both must be set before a routine for one to five notes is called directly.
 */
#include "recognition/tracking/StringFit.h"

namespace
{

// The string choices for k notes, in the order they are tried: descending lexicographic order, so
// the highest strings come first. Written out, so no permutation is generated on the audio thread.
constexpr std::int8_t oneNoteChoices[6][1] = {{5}, {4}, {3}, {2}, {1}, {0}};

// Column i names the string of the i-th lowest pitch, so each row must ascend: {2, 5} puts the
// lower note on string 2 and the higher on string 5.
constexpr std::int8_t twoNoteChoices[15][2] = {{4, 5}, {3, 5}, {3, 4}, {2, 5}, {2, 4}, {2, 3}, {1, 5}, {1, 4},
                                               {1, 3}, {1, 2}, {0, 5}, {0, 4}, {0, 3}, {0, 2}, {0, 1}};

constexpr std::int8_t threeNoteChoices[20][3] = {
    {3, 4, 5}, {2, 4, 5}, {2, 3, 5}, {2, 3, 4}, {1, 4, 5}, {1, 3, 5}, {1, 3, 4}, {1, 2, 5}, {1, 2, 4}, {1, 2, 3},
    {0, 4, 5}, {0, 3, 5}, {0, 3, 4}, {0, 2, 5}, {0, 2, 4}, {0, 2, 3}, {0, 1, 5}, {0, 1, 4}, {0, 1, 3}, {0, 1, 2}};

constexpr std::int8_t fourNoteChoices[15][4] = {{2, 3, 4, 5}, {1, 3, 4, 5}, {1, 2, 4, 5}, {1, 2, 3, 5}, {1, 2, 3, 4},
                                                {0, 3, 4, 5}, {0, 2, 4, 5}, {0, 2, 3, 5}, {0, 2, 3, 4}, {0, 1, 4, 5},
                                                {0, 1, 3, 5}, {0, 1, 3, 4}, {0, 1, 2, 5}, {0, 1, 2, 4}, {0, 1, 2, 3}};

constexpr std::int8_t fiveNoteChoices[6][5] = {{1, 2, 3, 4, 5}, {0, 2, 3, 4, 5}, {0, 1, 3, 4, 5},
                                               {0, 1, 2, 4, 5}, {0, 1, 2, 3, 5}, {0, 1, 2, 3, 4}};

inline float noteCost (std::int32_t pitch, int stringIndex) noexcept
{
    // An empty string costs nothing, so placements differ only by the notes they hold.
    if (pitch < 0)
        return 0.0f;
    float d = (float) (pitch - StringFit::openNotes[stringIndex]);
    // A pitch below the open note is penalised, not forbidden: 44 costs (-1 - 6) squared = 49 on
    // string 1 but 4 squared = 16 on string 0, so string 0 wins.
    if (d < 0.0f)
        d = d - 6.0f;
    return d * d;
}

template <int K, int N>
float fitWithChoices (StringFit& fit, const std::int32_t* pitches, const std::int8_t (&choices)[N][K]) noexcept
{
    for (const auto& choice : choices)
    {
        // Rebuilt for each row, so strings the row does not name stay at -1.
        std::int32_t placement[StringFit::numStrings] = {-1, -1, -1, -1, -1, -1};
        for (int i = 0; i < K; ++i)
            placement[choice[i]] = pitches[i];

        const float cost = stringFitCost (fit, placement);
        // On a tie the earlier row stays, which favours the higher strings. A bestCost left over
        // from another fit could reject every row and leave the slots unwritten.
        if (cost < fit.bestCost)
        {
            fit.bestCost = cost;
            for (int s = 0; s < StringFit::numStrings; ++s)
                fit.slots[s] = placement[s];
        }
    }
    return fit.bestCost;
}

} // namespace

float stringFitCost (const StringFit&, const std::int32_t placement[StringFit::numStrings]) noexcept
{
    float sum = 0.0f;
    for (int s = 0; s < StringFit::numStrings; ++s)
        sum += noteCost (placement[s], s);
    return sum;
}

float fitOneNote (StringFit& fit, const std::int32_t* p) noexcept
{
    return fitWithChoices (fit, p, oneNoteChoices);
}
float fitTwoNotes (StringFit& fit, const std::int32_t* p) noexcept
{
    return fitWithChoices (fit, p, twoNoteChoices);
}
float fitThreeNotes (StringFit& fit, const std::int32_t* p) noexcept
{
    return fitWithChoices (fit, p, threeNoteChoices);
}
float fitFourNotes (StringFit& fit, const std::int32_t* p) noexcept
{
    return fitWithChoices (fit, p, fourNoteChoices);
}
float fitFiveNotes (StringFit& fit, const std::int32_t* p) noexcept
{
    return fitWithChoices (fit, p, fiveNoteChoices);
}

float fitNotesToStrings (StringFit& fit, NoteSet pitches, std::int32_t slots[StringFit::numStrings]) noexcept
{
    fit.bestCost = 3.4028235e38f;
    fit.slots = slots;

    std::int32_t ascending[64];
    int n = 0;
    // The tables rely on this order: the first pitch listed goes to the lowest string of a row.
    pitches.forEach ([&] (int note) { ascending[n++] = note; });

    switch (n)
    {
    case 0:
        fit.bestCost = 0.0f;
        for (int s = 0; s < StringFit::numStrings; ++s)
            slots[s] = -1;
        return 0.0f;
    case 1:
        return fitOneNote (fit, ascending);
    case 2:
        return fitTwoNotes (fit, ascending);
    case 3:
        return fitThreeNotes (fit, ascending);
    case 4:
        return fitFourNotes (fit, ascending);
    case 5:
        return fitFiveNotes (fit, ascending);
    default:
        // At least six pitches are present here, so all six reads are filled; pitches after the
        // sixth are dropped.
        for (int s = 0; s < StringFit::numStrings; ++s)
            slots[s] = ascending[s];
        fit.bestCost = stringFitCost (fit, slots);
        return fit.bestCost;
    }
}
