#pragma once

#include <cstdint>

/** A candidate note of a frame with its score; lists of candidates run best first. */
struct Candidate
{
    float score = 0.0f;
    std::int32_t note = 0;
};

/** Sorts candidates by score, higher first, keeping the order of equal scores; allocates nothing. */
inline void sortCandidatesBestFirst (Candidate* items, int count) noexcept
{
    for (int i = 1; i < count; ++i)
    {
        const Candidate item = items[i];
        int j = i;
        for (; j > 0 && items[j - 1].score < item.score; --j)
            items[j] = items[j - 1];
        items[j] = item;
    }
}
