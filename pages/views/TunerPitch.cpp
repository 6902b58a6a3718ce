/*
 * Derives a note's pitch from its newest samples, or from its note number while it has too few
 * frames, and checks and rounds pitches for the tuners.
 */
#include "pages/views/TunerPitch.h"

#include "recognition/spectrum/SpectralHelpers.h"

#include <algorithm>
#include <cmath>

float TunerPitch::medianOfNewest (const FrameNote& note) noexcept
{
    float newest[medianLength];
    for (int j = 0; j < medianLength; ++j)
        newest[j] = note.pitchAgo (j);
    return medianOf (newest, medianLength);
}

float TunerPitch::of (const FrameNote& note) noexcept
{
    return note.frames >= measuredFromFrames ? medianOfNewest (note) : (float) note.pitch;
}

bool TunerPitch::isShowable (float pitch) noexcept
{
    return std::isfinite (pitch) && pitch >= 0.0f && pitch < 127.5f;
}

int TunerPitch::nearestNote (float pitch) noexcept
{
    // Must precede the cast, since converting NaN to int is undefined and clamp wouldn't remove
    // it.
    if (! std::isfinite (pitch))
        return 0;
    return (int) std::clamp (std::floor (pitch + 0.5f), 0.0f, 127.0f);
}
