/*
 * Follows sounding notes from frame to frame through NoteTracker and checks what each update
 * changes: which notes start, continue, restart or end, how a peak is refined between bins, and
 * how loudness is held and released. Each update takes the note set, the decoder's ages for it and
 * an optional spectrum; a null spectrum limits it to the note bookkeeping. updateLoudness comes
 * after update, because it works on the notes and frame counts that update has just set. The
 * refined peak is also compared bit for bit with a plain walk kept here as the reference.
 */
#include "recognition/records/AnalysisFrame.h"
#include "recognition/records/HarmonicLevelTable.h"
#include "recognition/records/NoteAgeTable.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace
{

NoteAgeTable agesFor (NoteSet set, std::uint8_t age)
{
    NoteAgeTable t;
    set.forEach ([&] (int n) { t.setAge (n, age); });
    return t;
}

// Keeps the tracker's own order, which matters because a restarted note moves to the end.
std::vector<int> pitchesOf (const NoteTracker& t)
{
    std::vector<int> out;
    for (const auto& n : t.notes)
        out.push_back (n.pitch);
    return out;
}

TEST (FrameNoteTracker, StartsEndsAndCountsFrames)
{
    NoteTracker t;
    t.update (NoteSet{45}, agesFor (NoteSet{45}, 1), nullptr, 0.0);
    ASSERT_EQ (t.notes.size(), 1u);
    EXPECT_EQ (t.notes[0].channel, 1);
    EXPECT_EQ (t.notes[0].velocity, 100.0f);
    EXPECT_EQ (t.notes[0].frames, 1);
    EXPECT_EQ (t.notes[0].string, 1); // 45 is the open A string

    // The age keeps pace with the frame count, so the note carries on instead of restarting.
    t.update (NoteSet{45}, agesFor (NoteSet{45}, 2), nullptr, 0.0);
    EXPECT_EQ (t.notes[0].frames, 2);
    EXPECT_TRUE (t.endedPitches.empty());

    t.update (NoteSet{}, NoteAgeTable{}, nullptr, 0.0);
    EXPECT_TRUE (t.notes.empty());
    ASSERT_EQ (t.endedPitches.size(), 1u);
    EXPECT_EQ (t.endedPitches[0], 45);
}

TEST (FrameNoteTracker, RestartsANoteTheDecoderSawBeginAgain)
{
    struct Case
    {
        std::uint8_t age;
        bool restarted;
    };
    // After this update's count the note stands at 11 frames. An age of 10 is one behind and is
    // let pass; 9 is two behind and counts as a new start.
    for (const auto c : {Case{3, true}, Case{9, true}, Case{10, false}, Case{11, false}})
    {
        NoteTracker t;
        const NoteSet set{40, 52};
        t.update (set, agesFor (set, 1), nullptr, 0.0);
        for (std::uint8_t i = 2; i <= 10; ++i)
            t.update (set, agesFor (set, i), nullptr, 0.0);
        ASSERT_EQ (t.notes[0].frames, 10);

        auto ages = agesFor (set, 11);
        ages.setAge (40, c.age); // age 11 equals frames after this update's count: no restart
        t.update (set, ages, nullptr, 0.0);

        if (c.restarted)
        {
            ASSERT_EQ (t.endedPitches.size(), 1u) << (int) c.age;
            EXPECT_EQ (t.endedPitches[0], 40);
            EXPECT_EQ (pitchesOf (t), (std::vector<int>{52, 40})); // now at the end
            EXPECT_EQ (t.notes[1].frames, 1);
            EXPECT_EQ (t.notes[1].pitchIndex, 16);
        }
        else
        {
            EXPECT_TRUE (t.endedPitches.empty()) << (int) c.age;
            EXPECT_EQ (pitchesOf (t), (std::vector<int>{40, 52}));
            EXPECT_EQ (t.notes[0].frames, 11);
        }
    }
}

TEST (FrameNoteTracker, NineNotesLeaveTheHighestUntrackedUntilASlotFrees)
{
    NoteTracker t;
    const NoteSet nine{40, 42, 44, 46, 48, 50, 52, 54, 56};
    t.update (nine, agesFor (nine, 1), nullptr, 0.0);
    EXPECT_EQ (t.notes.size(), 8u);
    EXPECT_FALSE (t.contains (56));

    NoteSet eight = nine;
    // The freed slot is taken within the same update, and 56 starts at one frame although its age
    // is already 2.
    eight.remove (40);
    t.update (eight, agesFor (eight, 2), nullptr, 0.0);
    EXPECT_TRUE (t.contains (56));
    EXPECT_EQ (t.findNote (56)->frames, 1);
}

TEST (FrameNoteTracker, RefinePeakEdges)
{
    std::vector<float> y (1024, 0.0f);
    y[100] = y[101] = y[102] = 1.0f; // flat top
    EXPECT_FLOAT_EQ (refinePeak (y.data(), 101), 100.5f);
    // Bins at the edges come back as they are. On the flat zeros around bin 1 the walk would have
    // given 0.5 instead.
    EXPECT_EQ (refinePeak (y.data(), 1023), 1023.0f);
    EXPECT_EQ (refinePeak (y.data(), 1), 1.0f);

    // A parabola with its vertex at 200.25 is found on the 0.005 grid.
    for (int k = 198; k <= 203; ++k)
        y[(size_t) k] = 10.0f - (float) ((k - 200.25) * (k - 200.25));
    // Results sit half a bin above the true vertex, hence the subtraction: the walk starts at bin
    // 199 and stops near t = 1.25, giving 200 + 1.25 - 0.5 = 200.75.
    EXPECT_NEAR (refinePeak (y.data(), 200) - 0.5f, 200.25f, 0.006f);
}

/** The walk as it stood before it learnt to skip the steps certain to rise: every step from 0 on. */
float walkFromTheStart (const float* y, int bin)
{
    // The curve below is the parabola through the three values: t = 0 gives a, t = 1 gives c and t
    // = 2 gives e.
    const double a = y[bin - 1], c = y[bin], e = y[bin + 1];
    float previous = -3.4028235e38f;
    // t is built by repeated float addition, so its rounding drift is part of the answer;
    // computing it as a step number times 0.005 could change the last bits.
    for (float t = 0.0f; t < 2.0f; t += 0.005f)
    {
        const double td = t;
        const float v = (float) (a + (td / 2.0) * ((a - 2.0 * c + e) * td - 3.0 * a + 4.0 * c - e));
        // Written as a negated comparison so that NaN stops the walk too, at the first step. A
        // plateau stops it as well, and the result steps back to the last t that still rose.
        if (! (v > previous))
            return (float) bin + (t - 0.005f) - 0.5f;
        previous = v;
    }
    // Reached when the curve rises over the whole range; the bin is returned without the half-bin
    // shift.
    return (float) bin;
}

TEST (FrameNoteTracker, RefinePeakStopsWhereTheWholeWalkStops)
{
    // Bit for bit, as the pitch and its bends are measured from it: sharp, flat, plateaued, falling and
    // rising triples over many magnitudes, neighbours one rounding step apart, zeros, infinities and NaN.
    std::vector<float> y (1024, 0.0f);
    auto expectSame = [&y] (float a, float c, float e)
    {
        y[99] = a;
        y[100] = c;
        y[101] = e;
        const float expected = walkFromTheStart (y.data(), 100), found = refinePeak (y.data(), 100);
        // Comparing bytes lets equal NaNs match, which == would not, and tells 0.0 from -0.0.
        ASSERT_EQ (std::memcmp (&expected, &found, sizeof (float)), 0)
            << a << " " << c << " " << e << ": " << expected << " against " << found;
    };

    const float specials[] = {0.0f, -0.0f, 1.0f, 0.5f, 2.0f, -1.0f, 1e-40f, 1e-20f, 1e20f, 3e38f, INFINITY, NAN};
    for (float a : specials)
        for (float c : specials)
            for (float e : specials)
                expectSame (a, c, e);

    std::mt19937 random (7);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    for (int i = 0; i < 200000; ++i)
    {
        // Scales run from 1e-25 to 1e24.
        const float scale = std::pow (10.0f, (float) (int) (random() % 50) - 25.0f);
        float a = unit (random) * scale, c = unit (random) * scale, e = unit (random) * scale;
        switch (i % 5)
        {
        case 1:
            c = std::max (a, e) * (1.0f + 1e-6f * unit (random));
            break; // nearly flat tops
        case 2:
            c = a;
            break;
        case 3:
            // c is one float step above a, and e one step back down, so the outer two are equal
            // and the peak is as small as it can be.
            c = std::nextafter (a, 2.0f * scale), e = std::nextafter (c, 0.0f);
            break;
        case 4:
            a = -a;
            break;
        default:
            break;
        }
        expectSame (a, c, e);
    }
}

std::vector<float> spectrumWithPeaks (const std::vector<double>& binPositions)
{
    std::vector<float> y (1024, 0.0f);
    for (double p : binPositions)
    {
        const int centre = (int) std::floor (p + 0.5);
        // Each peak is the parabola 1 - 0.3 d x d cut off at zero, about 1.8 bins from its centre,
        // so two bins on each side hold it whole. Overlapping peaks add up.
        for (int k = centre - 2; k <= centre + 2; ++k)
            if (k >= 0 && k < 1024)
                y[(size_t) k] += (float) std::max (0.0, 1.0 - 0.3 * (k - p) * (k - p));
    }
    return y;
}

TEST (FrameNoteTracker, MeasuresHarmonicsAndPitchWithOctaveCollisions)
{
    const double binWidth = 44100.0 / 16384.0;
    const double a2 = 110.0;
    std::vector<double> peaks;
    // Only the lower note's partials are drawn, up to 1210 Hz. They include 220 Hz, its second,
    // which is the upper note's fundamental.
    for (int k = 1; k <= 11; ++k)
        peaks.push_back (k * a2 / binWidth);
    const auto y = spectrumWithPeaks (peaks);

    NoteTracker t;
    const NoteSet octave{45, 57};
    t.update (octave, agesFor (octave, 1), y.data(), binWidth);

    const auto* low = t.findNote (45);
    const auto* high = t.findNote (57);
    ASSERT_NE (low, nullptr);
    ASSERT_NE (high, nullptr);
    EXPECT_NEAR (low->harmonics[0].frequencyHz, 110.0, 1.5);
    EXPECT_NEAR (high->harmonics[0].frequencyHz, 220.0, 1.5);
    // The upper note's harmonics all sit on the lower one's, so its sample is the mean estimate.
    EXPECT_NEAR (high->newestPitch(), 57.0f, 0.1f);
    EXPECT_NEAR (low->newestPitch(), 45.0f, 0.1f);
    // One measured sample moves the index on from 16, where it stays without a spectrum.
    EXPECT_EQ (high->pitchIndex, 17);
}

TEST (FrameNoteTracker, WithoutSpectrumNothingIsMeasured)
{
    NoteTracker t;
    t.update (NoteSet{64}, agesFor (NoteSet{64}, 1), nullptr, 0.0);
    EXPECT_EQ (t.notes[0].pitchIndex, 16);
    EXPECT_EQ (t.notes[0].harmonics[0].frequencyHz, 0.0);
}

TEST (FrameNoteTracker, LoudnessHoldsPeaksAndDecays)
{
    AnalysisFrame frame;
    HarmonicLevelTable levels;
    auto setLevels = [&] (float v)
    {
        levels.clearNoteRows();
        for (int m = 1; m <= 11; ++m)
            levels.level[60][m] = v;
    };
    const NoteSet set{60};
    std::uint8_t age = 1;
    auto step = [&] (float v)
    {
        // The age rises with each step so that no restart resets the frame count, which the attack
        // and release checks below depend on. What comes back is a copy, taken after the loudness
        // update.
        frame.notes.update (set, agesFor (set, age++), nullptr, 0.0);
        setLevels (v);
        NoteTracker::updateLoudness (frame, levels);
        return frame.notes.notes[0];
    };

    auto n = step (1.0f);
    EXPECT_EQ (n.harmonics[0].peakAmplitude, 1.0f);
    // Eleven harmonics at level 1 add up to 11, and the loudness is ten times that.
    EXPECT_FLOAT_EQ (n.velocity, 11.0f);
    EXPECT_FLOAT_EQ (n.newestLoudness(), 110.0f);
    EXPECT_NEAR (n.brightness, 0.6364f, 1e-4f);

    for (int f = 2; f <= 5; ++f)
        n = step (0.5f); // held during the attack
    EXPECT_EQ (n.harmonics[4].peakAmplitude, 1.0f);

    n = step (2.0f); // frames 6: a rise is not followed
    EXPECT_EQ (n.harmonics[0].peakAmplitude, 1.0f);
    EXPECT_FLOAT_EQ (n.velocity, 11.0f);

    n = step (0.0f);
    // Once past the attack, a level below the held peak lets it fall by a tenth per frame: 1 to
    // 0.9, then 0.81.
    EXPECT_FLOAT_EQ (n.harmonics[0].peakAmplitude, 0.9f);
    n = step (0.0f);
    EXPECT_FLOAT_EQ (n.harmonics[0].peakAmplitude, 0.81f);

    FrameNote silent;
    // With no level at all the brightness is 0 and not the NaN of a zero division.
    EXPECT_EQ (silent.computeBrightness(), 0.0f);
}

TEST (FrameNoteTracker, UpdateDoesNotAllocate)
{
    const auto y = spectrumWithPeaks ({40.0, 80.0, 120.0, 160.0});
    AnalysisFrame frame;
    HarmonicLevelTable levels;
    const NoteSet chord{40, 45, 50, 55, 59, 64};
    frame.notes.update (chord, agesFor (chord, 1), y.data(), 2.69);
    // Counting starts once the chord is tracked, and covers notes that continue, five that end and
    // the loudness pass.
    korvane::test::AllocationCounter counter;
    frame.notes.update (chord, agesFor (chord, 2), y.data(), 2.69);
    frame.notes.update (NoteSet{40}, agesFor (NoteSet{40}, 3), y.data(), 2.69);
    NoteTracker::updateLoudness (frame, levels);
    EXPECT_EQ (counter.getCount(), 0u);
}

} // namespace
