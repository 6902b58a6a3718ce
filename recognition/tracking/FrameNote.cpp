/*
 * Keeps one note's running history: init fills both rings with starting values, addPitchSample
 * pushes each pitch and judges it by means over the newest entries, and computeBrightness weighs
 * the harmonic peaks. The frame counter decides whether a sample still shapes the reference pitch
 * or is tested against it, so init has to come first.
 */
#include "recognition/tracking/FrameNote.h"

#include <cmath>

void FrameNote::init (std::int32_t channelToUse, std::int32_t pitchToUse, std::int32_t velocityToUse, float startPitch,
                      std::int32_t stringToUse) noexcept
{
    for (int i = 0; i < ringLength; ++i)
    {
        pitchRing[i] = 0.0f;
        loudnessRing[i] = 0.0f;
    }
    pitchIndex = 0;
    loudnessIndex = 0;
    brightness = 0.0f;
    loudness = 0.0f;

    frames = 1;
    bent = false;
    channel = channelToUse;
    pitch = pitchToUse;
    string = stringToUse;
    referencePitch = startPitch;
    velocity = (float) velocityToUse;

    // Needs the indexes reset above; at a 10 ms period the first reference mean then covers one
    // sample and four copies of the start pitch, not zeros.
    for (int i = 0; i < 16; ++i)
    {
        pushPitch (startPitch);
        pushLoudness ((float) velocityToUse);
    }

    harmonics = makeHarmonics();
}

float FrameNote::meanOfNewestPitches (int count) const noexcept
{
    // Short frame periods ask for more samples than the ring holds; only its 20 entries are read.
    if (count > ringLength)
        count = ringLength;
    float sum = 0.0f;
    for (int age = 0; age < count; ++age)
        sum += pitchAgo (age);
    return sum / (float) count;
}

void FrameNote::addPitchSample (float sample, float periodMs) noexcept
{
    pushPitch (sample);

    // At 10 ms these are 5 and 2 samples: calls with frames up to 5 move the reference, later ones
    // test for a bend.
    const int referenceCount = (int) std::floor (50.0f / periodMs + 0.5f);
    const int bendCount = (int) std::floor (20.0f / periodMs + 0.5f);

    // Blocks over 100 ms give an empty reference window; the reference then stays as it was.
    if (frames <= referenceCount && referenceCount > 0)
    {
        referencePitch = meanOfNewestPitches (referenceCount);
    }
    else if (pitch >= 46 && bendCount > 0)
    {
        const float mean = meanOfNewestPitches (bendCount);
        if (std::fabs (mean - referencePitch) > 0.33f)
            bent = true;
    }

    ++frames;
}

float FrameNote::computeBrightness() const noexcept
{
    const float k = (float) numHarmonics;
    float weighted = 0.0f;
    float total = 0.0f;
    for (const auto& h : harmonics)
    {
        const float share = (float) h.number / k;
        weighted += share * share * h.peakAmplitude;
        total += h.peakAmplitude;
    }
    if (total <= 0.0f)
        return 0.0f;
    // The levels are not normalised: a lone 11th harmonic at 2 gives 2 / 5 - 0.2 = 0.2.
    const float b = weighted / 5.0f - 0.2f;
    return b > 0.0f ? b : 0.0f;
}
