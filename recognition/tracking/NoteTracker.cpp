#include "recognition/tracking/NoteTracker.h"

#include "recognition/records/AnalysisFrame.h"
#include "recognition/records/HarmonicLevelTable.h"
#include "recognition/records/NoteAgeTable.h"
#include "recognition/tracking/StringFit.h"

#include <algorithm>
#include <cmath>

bool NoteTracker::startNote (std::int32_t channel, std::int32_t pitch, std::int32_t velocity) noexcept
{
    if (contains (pitch) || notes.full())
        return false;

    FrameNote note;
    note.init (channel, pitch, velocity, (float) pitch, 0);
    return notes.push_back (note);
}

bool NoteTracker::endNote (std::int32_t channel, std::int32_t pitch) noexcept
{
    for (std::size_t i = 0; i < notes.size(); ++i)
    {
        if (notes[i].pitch == pitch && (channel == 0 || notes[i].channel == channel))
        {
            notes.erase (i);
            return true;
        }
    }
    return false;
}

void NoteTracker::applyBend (const std::uint8_t* data, int numBytes) noexcept
{
    if (numBytes < 3 || (data[0] & 0xF0) != 0xE0)
        return;

    const int channel = (data[0] & 0x0F) + 1;
    const int value = (data[1] & 0x7F) | ((data[2] & 0x7F) << 7);

    for (const auto& note : notes)
        if (note.channel == channel && channel <= 16)
            channelBend[channel] = (float) ((value * (1.0 / 16384.0) * 2.0 - 1.0) * 12.0);
}

void NoteTracker::applyNoteMessage (const std::uint8_t* data, int numBytes, bool restartOnRepeat) noexcept
{
    if (numBytes < 1)
        return;

    const int type = data[0] & 0xF0;

    if ((type == 0x90 || type == 0x80) && numBytes >= 3)
    {
        const int channel = (data[0] & 0x0F) + 1;
        const int pitch = data[1] & 0x7F;
        const int velocity = data[2] & 0x7F;

        if (type == 0x90 && velocity > 0)
        {
            if (startNote (channel, pitch, velocity))
            {
                // Reaches 1 with this block's frame advance, so the block's frameToMidi announces it.
                findNote (pitch)->frames -= 1;
            }
            else if (restartOnRepeat && endNote (channel, pitch))
            {
                startNote (channel, pitch, velocity);
            }
        }
        else if (endNote (channel, pitch))
        {
            endedPitches.push_back (pitch);
        }
        return;
    }

    if (data[0] == 0xF0)
    {
        const int payloadSize = numBytes - (data[numBytes - 1] == 0xF7 ? 2 : 1);
        const std::uint8_t* payload = data + 1;
        if (! NoteDataTag::isNoteDataPayload (payload, payloadSize))
            return;

        const int records = (payloadSize - 6) / 4;
        for (int r = 0; r < records; ++r)
        {
            const std::uint8_t* record = payload + 6 + 4 * r;
            const float loudness = std::clamp ((float) record[2] / 127.0f, 0.0f, 1.0f);
            const float brightness = std::clamp ((float) record[3] / 127.0f, 0.0f, 1.0f);
            for (auto& note : notes)
            {
                if (note.pitch == record[0])
                {
                    note.loudness = loudness;
                    note.brightness = brightness;
                }
            }
        }
    }
}

void NoteTracker::advanceFrame (float periodMs) noexcept
{
    for (auto& note : notes)
    {
        const float bend = (note.channel >= 0 && note.channel <= 16) ? channelBend[note.channel] : 0.0f;
        note.addPitchSample ((float) note.pitch + bend, periodMs);
    }
}

//==============================================================================
namespace
{
constexpr double ln2 = 0.69314718055995;
constexpr double referenceHz = 6.875;
constexpr int restartLimit = 9;
constexpr int highestBin = 1023;
constexpr int lowestWalkBin = 12;
constexpr double collisionHz = 12.0;
constexpr int harmonicsTriedForPitch = 4;
constexpr int attackFrames = 5;
} // namespace

namespace
{
/** The positions the refinement walk steps through: 0, then 0.005f added in single precision while below 2,
    as the walk has always accumulated them (so not exactly k / 200), and the sums of neighbouring
    positions, by which the rise of each step is judged. */
struct WalkSteps
{
    static constexpr int capacity = 420;

    float t[capacity] = {};
    double pairSum[capacity] = {}; // t[k] + t[k - 1], growing with k; pairSum[0] is 0
    double narrowest = 1.0;        // the smallest t[k] - t[k - 1]
    int count = 0;

    WalkSteps() noexcept
    {
        for (float position = 0.0f; position < 2.0f && count < capacity; position += 0.005f)
            t[count++] = position;
        for (int k = 1; k < count; ++k)
        {
            pairSum[k] = (double) t[k] + (double) t[k - 1];
            narrowest = std::min (narrowest, (double) t[k] - (double) t[k - 1]);
        }
    }
};

// Built when the library loads, so the audio thread never meets a first-use guard.
const WalkSteps walkSteps;

/** The value of the parabola through (0, a), (1, c), (2, e) at t, rounded as the walk rounds it. */
inline float walkValue (double a, double c, double e, float t) noexcept
{
    const double td = t;
    return (float) (a + (td / 2.0) * ((a - 2.0 * c + e) * td - 3.0 * a + 4.0 * c - e));
}

/** A step of the walk before which every step is certain to rise, so the walk may start there with the
    value of the step before it and still stop where the walk from 0 stops: 0 when nothing is certain.

    In exact arithmetic the rise of step k is (t[k] - t[k - 1]) (p (t[k] + t[k - 1]) + q) / 2 with
    p = a - 2c + e and q = 4c - 3a - e. A rise above 2^-20 of a bound on the parabola on [0, 2] exceeds
    eight single-precision steps of any value on the walk and the double-precision rounding of the values
    by far, so the rounded values rise as well. The rise is linear in the pair sum, so the steps certain
    to rise come first. */
int firstUncertainStep (double a, double c, double e) noexcept
{
    const double p = a - 2.0 * c + e, q = 4.0 * c - 3.0 * a - e;
    const double bound = std::fabs (a) + 2.0 * std::fabs (p) + std::fabs (q);
    if (! (bound < 1.0e30)) // not finite, or values near the single-precision limit: walk it all
        return 0;

    // Step k certainly rises while p pairSum[k] + q exceeds this.
    const double least = 2.0 * (bound * 0x1p-20 + 0x1p-120) / walkSteps.narrowest;
    const double* sums = walkSteps.pairSum;
    const int count = walkSteps.count;
    if (p >= 0.0)
        return p * sums[1] + q > least ? count : 1;

    // p < 0: the rise falls as the pair sum grows; find the first pair sum at or past the crossing.
    const double crossing = (least - q) / p;
    return std::max (1, (int) (std::lower_bound (sums + 1, sums + count, crossing) - sums));
}
} // namespace

float refinePeak (const float* y, int bin) noexcept
{
    if (bin < 2 || bin > 1022)
        return (float) bin;

    const double a = y[bin - 1];
    const double c = y[bin];
    const double e = y[bin + 1];

    // The walk stops at the first step whose value does not rise; the steps certain to rise are skipped.
    const int first = firstUncertainStep (a, c, e);
    float previous = first == 0 ? -3.4028235e38f : walkValue (a, c, e, walkSteps.t[first - 1]);
    for (int k = first; k < walkSteps.count; ++k)
    {
        const float t = walkSteps.t[k];
        const float v = walkValue (a, c, e, t);
        if (! (v > previous))
            return (float) bin + (t - 0.005f) - 0.5f;
        previous = v;
    }
    return (float) bin;
}

void NoteTracker::update (NoteSet decided, const NoteAgeTable& ages, const float* y, double binWidthHz) noexcept
{
    endedPitches.clear();

    for (auto& note : notes)
    {
        if (note.pitch < 28 || ! decided.contains (note.pitch))
        {
            endedPitches.push_back (note.pitch);
            continue;
        }
        const int age = ages.ageOf (note.pitch);
        if (age <= restartLimit && age < note.frames)
            endedPitches.push_back (note.pitch);
        note.frames += 1;
    }

    bool changed = ! endedPitches.empty();
    for (const auto pitch : endedPitches)
        endNote (0, pitch);

    decided.forEach (
        [&] (int pitch)
        {
            if (! contains (pitch))
            {
                startNote (1, pitch, 100);
                changed = true;
            }
        });

    if (changed)
    {
        NoteSet tracked;
        for (const auto& note : notes)
            tracked.add (note.pitch);

        StringFit fit;
        std::int32_t slots[StringFit::numStrings];
        fitNotesToStrings (fit, tracked, slots);
        for (auto& note : notes)
            for (int s = 0; s < StringFit::numStrings; ++s)
                if (slots[s] == note.pitch)
                    note.string = s;
    }

    if (y == nullptr)
        return;

    for (auto& note : notes)
    {
        const float f0 = (float) (std::exp ((note.pitch + 3) / 12.0 * ln2) * referenceHz / binWidthHz);
        for (int i = 1; i <= FrameNote::numHarmonics; ++i)
        {
            const int b = (int) std::floor ((float) i * f0 + 0.5f);
            if (b > highestBin)
                break;

            int k = b;
            while (k > lowestWalkBin && y[k - 1] > y[k])
                --k;
            int j = b + 1;
            while (j <= highestBin && y[j] > y[j - 1])
                ++j;

            const int peak = y[k] > y[j - 1] ? k : j - 1;
            const float position = refinePeak (y, peak) - 0.5f;
            note.harmonics[(std::size_t) (i - 1)].frequencyHz = (double) (float) (position * binWidthHz);
        }
    }

    for (auto& note : notes)
    {
        float f = 0.0f;
        bool found = false;
        for (int h = 0; h < harmonicsTriedForPitch && ! found; ++h)
        {
            const auto& mine = note.harmonics[(std::size_t) h];
            bool collides = false;
            for (const auto& other : notes)
            {
                if (&other == &note || other.pitch == note.pitch)
                    continue;
                for (const auto& theirs : other.harmonics)
                    if (std::fabs (theirs.frequencyHz - mine.frequencyHz) < collisionHz)
                        collides = true;
            }
            if (! collides)
            {
                f = (float) (mine.frequencyHz / mine.number);
                found = true;
            }
        }
        if (! found)
            f = ((float) (note.harmonics[0].frequencyHz / 1.0) + (float) (note.harmonics[1].frequencyHz / 2.0)) / 2.0f;

        const float sample = f < 1.0f ? 0.0f : (float) (12.0 * std::log (f / referenceHz) / ln2 - 3.0);
        note.pushPitch (sample);
    }
}

void NoteTracker::updateLoudness (AnalysisFrame& frame, const HarmonicLevelTable& levels) noexcept
{
    for (auto& note : frame.notes.notes)
    {
        const bool inTable = note.pitch >= 0 && note.pitch < HarmonicLevelTable::numRows;
        float sum = 0.0f;
        for (int m = 1; m <= FrameNote::numHarmonics; ++m)
        {
            auto& h = note.harmonics[(std::size_t) (m - 1)];
            const float x = inTable ? levels.level[note.pitch][m] : 0.0f;
            float p = h.peakAmplitude;
            if (note.frames <= 1)
                p = x;
            else if (note.frames <= attackFrames)
                p = std::max (p, x);
            else
                p = std::max (0.9f * p, std::min (p, x));
            h.peakAmplitude = p;
            sum += p;
        }
        if (note.frames <= attackFrames)
            note.velocity = sum;
        note.pushLoudness (10.0f * sum);
        note.brightness = note.computeBrightness();
    }
}
