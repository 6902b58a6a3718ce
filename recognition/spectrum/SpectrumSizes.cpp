/*
 * Derives window, transform and hop sizes from the sample rate; the public functions differ only
 * in the main window's base length.
 */
#include "recognition/spectrum/SpectrumSizes.h"

#include <cmath>

namespace
{
bool isNearMultipleOf (double rate, double base)
{
    // A factor of 3 is missing on purpose of the check: 132300 Hz matches neither family and gets
    // no sizes.
    for (double m : {1.0, 2.0, 4.0})
        if (std::abs (rate - base * m) <= 200.0)
            return true;
    return false;
}
} // namespace

std::optional<SpectrumSizes> SpectrumSizes::forSampleRate (double sampleRate, int windowOption) noexcept
{
    return forMainWindow (sampleRate, windowOption == shortWindowOption ? 1024 : 2048);
}

std::optional<SpectrumSizes> SpectrumSizes::forMonophonicRate (double sampleRate) noexcept
{
    return forMainWindow (sampleRate, 1152);
}

std::optional<SpectrumSizes> SpectrumSizes::forMainWindow (double sampleRate, int mainWindowBase) noexcept
{
    SpectrumSizes s;
    double stretch;
    if (isNearMultipleOf (sampleRate, 44100.0))
    {
        s.baseRate = 44100;
        // Rounding matters for rates just under the base: 44000 / 44100 would truncate to 0 and
        // make every size 0.
        s.multiple = (int) std::floor (sampleRate / 44100.0 + 0.5);
        stretch = s.multiple;
    }
    else if (isNearMultipleOf (sampleRate, 48000.0))
    {
        s.baseRate = 48000;
        s.multiple = (int) std::floor (sampleRate / 48000.0 + 0.5);
        stretch = s.multiple * 1.08843537414966;
    }
    else
    {
        return std::nullopt;
    }

    // The cast drops the fraction: at 48 kHz 2048 becomes 2229 and 1152 becomes 1253.
    s.mainWindowLength = (int) (mainWindowBase * stretch);
    s.wideWindowLength = (int) (8192 * stretch);
    s.mainFftSize = 8192 * s.multiple;
    s.wideFftSize = 16384 * s.multiple;
    s.hopSize = 256 * s.multiple;
    return s;
}
