#pragma once

#include "recognition/tracking/FrameNote.h"

/** What the tuners read of a tracked note, and the rules they share for it. */
struct TunerPitch
{
    /** How many of the newest pitch samples the median is taken over. */
    static constexpr int medianLength = 16;
    /** From this age on (in frames) a note shows its measured pitch instead of its note number. */
    static constexpr int measuredFromFrames = 17;

    /** The median of the note's sixteen newest pitch samples, newest first. */
    static float medianOfNewest (const FrameNote& note) noexcept;

    /** The pitch a tuner shows for a note: its integer note number while it is young (its ring is still
        primed with the start pitch), the median of the newest samples from then on. Not finite when the
        measurements are not. */
    static float of (const FrameNote& note) noexcept;

    /** True for a pitch a dial can show: finite and inside the MIDI range (anything else, such as an
        infinite measurement, would never settle the dial's scale). */
    static bool isShowable (float pitch) noexcept;

    /** The nearest note of a pitch (halves round up), held to 0..127. */
    static int nearestNote (float pitch) noexcept;
};
