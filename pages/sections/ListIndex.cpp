#include "pages/sections/ListIndex.h"

#include "pages/sections/RowLayout.h"

#include <cmath>

namespace ListIndex
{
int clamped (int numItems, int index) noexcept
{
    if (numItems <= 0)
        return -1;
    return index < 0 ? 0 : (index >= numItems ? numItems - 1 : index);
}

int fromNormalised (int numItems, float normalised) noexcept
{
    // Clamped before rounding: converting an out-of-range float to int is undefined.
    const float x =
        std::isnan (normalised) ? 0.0f : (normalised < 0.0f ? 0.0f : (normalised > 1.0f ? 1.0f : normalised));
    return clamped (numItems, roundHalfToEven ((float) (numItems - 1) * x));
}
} // namespace ListIndex
