/*
 * Tests the path from raw samples to scored note candidates, layer by layer. Sizes are chosen from
 * the sample rate, windows are built from them, an STFT keeps the newest samples and transforms
 * them, and GuitarSpectrumProcessor hands out a frame once a hop has gathered. The FrontEnd struct
 * joins these as a main and a wide processor fed in step, with the main spectrum going on to
 * scoring. The last tests run tones and chords through that whole chain, checking the top note,
 * the level and that a settled hop makes no heap allocation.
 */
#include "recognition/beam/NoteAdmission.h"
#include "recognition/recognisers/CandidateScoring.h"
#include "recognition/spectrum/AnalysisWindow.h"
#include "recognition/spectrum/GuitarSpectrumProcessor.h"
#include "recognition/spectrum/SpectrumSizes.h"
#include "support/AllocationCounter.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace
{

using korvane::test::AllocationCounter;
using korvane::test::TestSignals;

constexpr double pi = 3.141592653589793238462643383279502884;

TEST (SpectrumSizes, TableOfTheSixRates)
{
    struct Row
    {
        double rate;
        int baseRate, multiple, mainWindow, mainFft, wideWindow, wideFft, hop;
    };
    // Window lengths scale with the rate and are cut down, not rounded: 32768 x 48000 / 44100 =
    // 35665.85 gives 35665. They are therefore not exact multiples of the 48000 row, where 4 x
    // 8916 would be 35664. Transform and hop sizes do double exactly. The last two rows are rates
    // 200 Hz off, which take the nearby base rate's sizes.
    const Row rows[] = {
        {44100, 44100, 1, 2048, 8192, 8192, 16384, 256},     {88200, 44100, 2, 4096, 16384, 16384, 32768, 512},
        {176400, 44100, 4, 8192, 32768, 32768, 65536, 1024}, {48000, 48000, 1, 2229, 8192, 8916, 16384, 256},
        {96000, 48000, 2, 4458, 16384, 17832, 32768, 512},   {192000, 48000, 4, 8916, 32768, 35665, 65536, 1024},
        {44300, 44100, 1, 2048, 8192, 8192, 16384, 256},     {47800, 48000, 1, 2229, 8192, 8916, 16384, 256},
    };
    for (const auto& r : rows)
    {
        const auto s = SpectrumSizes::forSampleRate (r.rate, 6);
        // Must stop the test on failure, since the lines below dereference the optional.
        ASSERT_TRUE (s.has_value()) << r.rate;
        EXPECT_EQ (s->baseRate, r.baseRate) << r.rate;
        EXPECT_EQ (s->multiple, r.multiple) << r.rate;
        EXPECT_EQ (s->mainWindowLength, r.mainWindow) << r.rate;
        EXPECT_EQ (s->mainFftSize, r.mainFft) << r.rate;
        EXPECT_EQ (s->wideWindowLength, r.wideWindow) << r.rate;
        EXPECT_EQ (s->wideFftSize, r.wideFft) << r.rate;
        EXPECT_EQ (s->hopSize, r.hop) << r.rate;
    }

    // With 1 in place of 6 the main window halves: 2048 to 1024, and 4458 to 2229.
    EXPECT_EQ (SpectrumSizes::forSampleRate (44100, 1)->mainWindowLength, 1024);
    EXPECT_EQ (SpectrumSizes::forSampleRate (96000, 1)->mainWindowLength, 2229);
    // 44301 is one past the 44300 that the table accepts.
    for (double unsupported : {22050.0, 32000.0, 44301.0, 64000.0, 0.0})
        EXPECT_FALSE (SpectrumSizes::forSampleRate (unsupported, 6).has_value()) << unsupported;
}

TEST (AnalysisWindows, ClosedForms)
{
    struct Case
    {
        int kind, length, j;
        double expected;
    };
    // The centre lies at 1023.5 and the half width is 1024.5, so the curve would reach zero one
    // sample outside the window and the end samples keep about 0.00195.
    const double welchEnd = 1.0 - std::pow (1023.5 / 1024.5, 2.0);
    const Case cases[] = {
        {8, 2048, 0, welchEnd},
        {8, 2048, 2047, welchEnd},
        {8, 2048, 1024, 1.0 - std::pow (0.5 / 1024.5, 2.0)},
        {15, 9, 0, 0.0},
        {15, 9, 8, 0.0},
        {15, 9, 2, 0.5 * std::exp (-1.0)},
        {15, 9, 4, 1.0},
        {10, 4, 0, 0.2},
        {10, 4, 1, 0.6},
        {10, 4, 2, 1.0},
        {10, 4, 3, 0.6},
        {3, 5, 2, 1.0},
        {1, 8, 6, 1.0},
        {2, 5, 0, 0.08},
        {7, 70000, 0, std::exp (-1.0)}, // N^2 beyond 32 bits
        {7, 100, 50, 1.0},
        {11, 33, 16, 1.0},
        {11, 33, 0, 1.0 / 4.880792585865}, // 1 / I0 (3)
        {12, 1001, 0, 0.0},
        {12, 1001, 2, 0.5 * (std::cos (pi * -0.6) + 1.0)},
        {12, 1001, 500, 1.0},
        // 2j / e = 199.2 is formed in single precision: 199.19999694824219.
        {12, 1001, 996, 0.5 * (std::cos (pi * (199.19999694824219 - 200.0 + 1.0)) + 1.0)},
        {12, 1001, 1000, 0.0},
        {14, 101, 50, (1.0 + 1.93 + 1.29 + 0.388 + 0.0322) / 4.599999904632568},
        {16, 16, 0, 0.0},
        {16, 16, 8, 1.0},
        {13, 16, 8, 0.0},
        {17, 16, 8, 0.0},
    };
    for (const auto& c : cases)
    {
        const auto w = makeAnalysisWindow (c.kind, c.length);
        // Guards the index below, which is only valid if the window has the asked length.
        ASSERT_EQ ((int) w.getSize(), c.length);
        // The tolerance is tight enough to see single-precision steps: for kind 12 at j = 996,
        // forming 199.2 in double would move the result by about 2.8e-6 and fail.
        EXPECT_NEAR (w[(size_t) c.j], c.expected, 2e-6) << "kind " << c.kind << " j " << c.j;
    }
}

TEST (SpectrumBuffer, MagnitudesFillTheAskedBinsAndTheNyquist)
{
    constexpr int n = 8192;
    SpectrumBuffer spectrum;
    spectrum.allocate (n);
    ASSERT_EQ (spectrum.size, 4097u);
    // A marker value that shows which bins the call writes.
    for (uint32_t i = 0; i < spectrum.size; ++i)
        spectrum.magnitude[i] = 7.0f;

    AlignedFloatArray work (n);
    // The packed layout of a real transform: index k holds the real part of bin k and n - k its
    // imaginary part, while bins 0 and n / 2 are real only. Bin 3 is thus 3 - 4i, with magnitude
    // 5.
    work[0] = -2.0f;
    work[3] = 3.0f;
    work[n - 3] = -4.0f;
    work[n / 2] = -6.0f;
    // Asking for 1024 bins writes 0 to 1023 and, apart from them, bin 4096; those between keep
    // their marker.
    computeMagnitudes (work, spectrum, 1024);
    EXPECT_EQ (spectrum.magnitude[0], 2.0f);
    EXPECT_EQ (spectrum.magnitude[3], 5.0f);
    EXPECT_EQ (spectrum.magnitude[1023], 0.0f);
    EXPECT_EQ (spectrum.magnitude[1024], 7.0f);
    EXPECT_EQ (spectrum.magnitude[4095], 7.0f);
    EXPECT_EQ (spectrum.magnitude[4096], 6.0f);

    computePhases (work, spectrum);
    // A negative real value has phase pi, which the magnitude of 2 cannot show.
    EXPECT_FLOAT_EQ (spectrum.phase[0], (float) pi);
    EXPECT_FLOAT_EQ (spectrum.phase[3], std::atan2 (-4.0f, 3.0f));
    EXPECT_FLOAT_EQ (spectrum.phase[4096], (float) pi);
}

TEST (STFT, CosineAtABinHasTheHalfAmplitudeScaledByTheTransform)
{
    // A rectangular window over the whole transform: a unit cosine at bin 40 gives 4096 there.
    constexpr int n = 8192;
    STFT stft (n, n, AnalysisWindow::rectangular);
    std::vector<float> cosine (n);
    // Exactly 40 whole cycles fit the transform, so nothing leaks into bin 41, and the sum of
    // squared cosines is 8192 / 2 = 4096.
    for (int i = 0; i < n; ++i)
        cosine[(size_t) i] = (float) std::cos (2.0 * pi * 40 * i / n);
    stft.pushSamples (cosine.data(), n, 1.0f);
    std::vector<float> out (1024);
    stft.analyse (out.data(), 1024);
    EXPECT_NEAR (out[40], 4096.0f, 0.05f);
    EXPECT_NEAR (out[41], 0.0f, 0.05f);
    EXPECT_NEAR (stft.getRms(), std::sqrt (0.5), 1e-4);
}

TEST (STFT, PushKeepsTheNewestSamples)
{
    STFT stft (8, 32, AnalysisWindow::rectangular);
    // Reads the history afresh on each call, oldest sample first.
    auto history = [&stft]
    {
        std::vector<float> h;
        for (int i = 0; i < 8; ++i)
            h.push_back (stft.getHistory()[(size_t) i]);
        return h;
    };
    const float a[] = {1, 2, 3};
    // The gain is applied on the way in, so the history holds 2, 4, 6 and not 1, 2, 3.
    stft.pushSamples (a, 3, 2.0f);
    EXPECT_EQ (history(), (std::vector<float>{0, 0, 0, 0, 0, 2, 4, 6}));
    stft.pushSamples (a, 0, 2.0f);
    EXPECT_EQ (history(), (std::vector<float>{0, 0, 0, 0, 0, 2, 4, 6}));

    const float full[] = {1, 1, 1, 1, 1, 1, 1, 5};
    stft.pushSamples (full, 8, 1.0f);
    EXPECT_EQ (history(), (std::vector<float>{1, 1, 1, 1, 1, 1, 1, 5}));

    // A block longer than the history replaces it with the block's newest samples, so the next frame
    // analyses the new sound rather than the old history again.
    float longer[11];
    for (int i = 0; i < 11; ++i)
        longer[i] = (float) i;
    stft.pushSamples (longer, 11, 1.0f);
    EXPECT_EQ (history(), (std::vector<float>{3, 4, 5, 6, 7, 8, 9, 10}));
}

TEST (STFT, HistoryStaysTheNewestSamplesOverManyPushes)
{
    // Enough pushes to wrap the history's store several times, with block sizes that do and do not divide
    // the history; each push is compared with a plain sliding window.
    struct Case
    {
        int length, block;
    };
    for (const auto c :
         {Case{8, 1}, Case{8, 3}, Case{8, 8}, Case{2048, 64}, Case{2048, 100}, Case{8192, 256}, Case{1152, 2047}})
    {
        STFT stft (c.length, std::max (32, 2 * c.length), AnalysisWindow::rectangular);
        std::vector<float> expected ((size_t) c.length, 0.0f), block ((size_t) c.block);
        // A running count makes samples distinct, so a block that is shifted, dropped or repeated
        // cannot match by chance. The counts here and their halves are exact in a float.
        float next = 1.0f;
        // The extra five blocks make up for the division rounding down, so at least five full
        // histories go through.
        for (int push = 0; push < 5 * c.length / c.block + 5; ++push)
        {
            for (auto& v : block)
                v = next++;
            stft.pushSamples (block.data(), c.block, 0.5f);
            for (float v : block)
                expected.push_back (v * 0.5f);
            // Dropping from the front until one history's length is left also covers the last
            // case, where a block of 2047 is longer than the 1152 kept.
            expected.erase (expected.begin(), expected.end() - c.length);
            // Reads a full length on from getHistory, so the samples must lie in one contiguous
            // run wherever the store has wrapped.
            ASSERT_TRUE (std::equal (expected.begin(), expected.end(), stft.getHistory()))
                << c.length << " " << c.block << " push " << push;
        }
    }
}

TEST (STFT, AFrameAfterALongerOneIsPaddedWithZeros)
{
    // A shifted frame fills the whole transform input; the windowed frame after it must see zeros past
    // the window, exactly as a fresh analysis does.
    constexpr int length = 64, size = 256;
    std::vector<float> signal (4 * length);
    for (size_t i = 0; i < signal.size(); ++i)
        signal[i] = (float) std::sin (0.3 * (double) i);
    STFT used (length, size, AnalysisWindow::hann), fresh (length, size, AnalysisWindow::hann);
    used.pushSamples (signal.data(), (int) signal.size(), 1.0f);
    fresh.pushSamples (signal.data(), (int) signal.size(), 1.0f);

    // The shifted frame puts the history at the end of the input, past the window's length.
    constexpr int bins = size / 2 + 1;
    std::vector<float> out (bins), expected (bins);
    // The frame grows by 192 to the full 256 and starts 192 samples before the history. Places 0
    // to 191 are therefore zero and the history lands on 192 to 255.
    used.analyseShifted (out.data(), bins, length - size, size - length);
    // Proves that there is old content past the window for the next call to clear; without it the
    // test could pass for no reason.
    ASSERT_NE (used.getFftInput()[(size_t) size - 1], 0.0f);
    used.analyse (out.data(), bins);
    fresh.analyse (expected.data(), bins);
    // Rules out a match between two silent spectra.
    ASSERT_GT (*std::max_element (expected.begin(), expected.end()), 0.0f);
    EXPECT_EQ (out, expected);
    for (int j = length; j < size; ++j)
        ASSERT_EQ (used.getFftInput()[(size_t) j], 0.0f) << j;
}

TEST (STFT, SignalTaperMirrorsTheHistoryAboutItsNewestPeak)
{
    constexpr int length = 64;
    std::vector<float> signal (length, 0.0f);
    // With a period of 40 the crests fall at 10 and 50, so the mirror point must be the later one.
    for (int i = 0; i < length; ++i)
        signal[(size_t) i] = (float) std::sin (2.0 * pi * i / 40.0); // newest peak near 50
    for (int fftSize : {128, 64})                                    // the second is too short for the mirrored frame
    {
        STFT stft (length, fftSize, AnalysisWindow::signalTaper);
        stft.pushSamples (signal.data(), length, 1.0f);
        std::vector<float> out ((size_t) fftSize / 2 + 1);
        // No bins are asked for, as only the prepared transform input is examined.
        stft.analyse (out.data(), 0);
        const int d = 50;
        const auto& in = stft.getFftInput();
        EXPECT_EQ (in[d], signal[d]); // the peak itself, untapered
        // Mirrored samples repeat without tapering this close to the peak: place 53 holds
        // signal[47].
        for (int k = 1; k < 10 && d + k < fftSize; ++k)
            EXPECT_EQ (in[(size_t) (d + k)], signal[(size_t) (d - k)]) << k;
        // The mirrored frame ends at 2 x 50 = 100. With the 64-point transform this loop has
        // nothing to check.
        for (int j = 2 * d; j < fftSize; ++j)
            EXPECT_EQ (in[(size_t) j], 0.0f);
    }

    // No rising-and-falling peak: the frame stays silent.
    STFT flat (length, 128, AnalysisWindow::signalTaper);
    const std::vector<float> ramp = []
    {
        std::vector<float> r (length);
        for (int i = 0; i < length; ++i)
            r[(size_t) i] = (float) i;
        return r;
    }();
    flat.pushSamples (ramp.data(), length, 1.0f);
    // Starts at 1 so that the zeros below must have been written by the call.
    std::vector<float> out (65, 1.0f);
    flat.analyse (out.data(), 65);
    for (float v : out)
        EXPECT_EQ (v, 0.0f);
}

TEST (STFT, ShiftedAnalysisReadsZeroOutsideTheHistory)
{
    constexpr int length = 32;
    STFT stft (length, 64, AnalysisWindow::hann);
    std::vector<float> impulse (length, 0.0f);
    impulse[10] = 1.0f;
    stft.pushSamples (impulse.data(), length, 1.0f);
    std::vector<float> out (33);

    struct Case
    {
        int offset, lengthDelta;
        float expected; // every magnitude
    };
    // A lone impulse has the same magnitude in each bin wherever it sits in the frame. It comes to
    // 128 for all the frames that contain it, so the shifted frame is not weighted by the Hann
    // window, which would change with position.
    const float scale = 8192.0f / 64.0f;
    // The frame begins at the offset and is 32 + delta long, and the impulse is at 10. Offset 10
    // still catches it as the first sample and 11 misses it; -40 covers -40 to -9, before the
    // history. A delta of 1000 goes beyond the 64-point input yet keeps the impulse, and -30
    // leaves only samples 0 and 1.
    for (const auto c : {Case{10, 0, scale}, Case{-5, 0, scale}, Case{5, 0, scale}, Case{11, 0, 0.0f},
                         Case{100, 0, 0.0f}, Case{-40, 0, 0.0f}, Case{0, 1000, scale}, Case{0, -30, 0.0f}})
    {
        stft.analyseShifted (out.data(), 33, c.offset, c.lengthDelta);
        for (float v : out)
            ASSERT_NEAR (v, c.expected, 1e-3f) << c.offset << " " << c.lengthDelta;
    }
}

TEST (GuitarSpectrumProcessor, FramesComeOncePerHopAndTheCountRestartsAtZero)
{
    GuitarSpectrumProcessor processor (2048, 8192, 256, SpectrumSizes::mainWindowKind);
    std::vector<float> block (300, 0.1f), out (1024);
    processor.addSamples (block.data(), 255, 1.0f);
    // Zero means that no frame is due: 255 samples are one short of the hop.
    EXPECT_EQ (processor.getFrame (out.data(), 1024), 0);
    processor.addSamples (block.data(), 1, 1.0f);
    EXPECT_EQ (processor.getFrame (out.data(), 1024), 1024);
    EXPECT_EQ (processor.getSamplesSinceFrame(), 0);
    EXPECT_EQ (processor.getFrame (out.data(), 1024), 0);

    // The 44 samples beyond the hop do not count towards the next frame.
    processor.addSamples (block.data(), 300, 1.0f);
    EXPECT_EQ (processor.getFrame (out.data(), 1024), 1024);
    EXPECT_EQ (processor.getSamplesSinceFrame(), 0); // not 300 - 256
    EXPECT_EQ (processor.getFftSize(), 8192);
}

//==============================================================================
struct FrontEnd
{
    SpectrumSizes sizes;
    GuitarSpectrumProcessor::Ptr main, wide;
    std::unique_ptr<FrameAnalysis> analysis = std::make_unique<FrameAnalysis>();
    std::vector<float> mainFrame = std::vector<float> (1024), wideFrame = std::vector<float> (1024);

    // The rate must be one that SpectrumSizes supports, because the optional is dereferenced
    // unchecked. sizes is set before the body, which builds both processors from it.
    explicit FrontEnd (double rate)
        : sizes (*SpectrumSizes::forSampleRate (rate, 6))
    {
        main = new GuitarSpectrumProcessor (sizes.mainWindowLength, sizes.mainFftSize, sizes.hopSize,
                                            SpectrumSizes::mainWindowKind);
        wide = new GuitarSpectrumProcessor (sizes.wideWindowLength, sizes.wideFftSize, sizes.hopSize,
                                            SpectrumSizes::wideWindowKind);
    }

    // One hop: push, both spectra when due, and scoring of the main one. True when a frame was made.
    bool hop (const float* samples, int n)
    {
        // Both processors get the same samples and share one hop size, so they fall due together
        // and the main one can decide for both.
        wide->addSamples (samples, n, 0.66f);
        main->addSamples (samples, n, 0.66f);
        if (main->getFrame (mainFrame.data(), 1024) == 0)
            return false;
        wide->getFrame (wideFrame.data(), 1024);
        mainFrame[0] = 0.0f;
        // Scoring takes the base rate, not the real one. The transform grows with the multiple, so
        // bin spacing is unchanged: 96000 / 16384 equals 48000 / 8192, about 5.86 Hz.
        scoreCandidates (*analysis, TuningRecord(), mainFrame.data(), sizes.baseRate, true, false, 8, 1.5f);
        return true;
    }
};

TEST (FrontEnd, ToneThroughTheSpectrumProcessorsIsTheTopCandidate)
{
    for (double rate : {44100.0, 48000.0, 96000.0})
        for (int note : {45, 57, 64})
        {
            FrontEnd frontEnd (rate);
            const int hop = frontEnd.sizes.hopSize;
            const auto tone = TestSignals::harmonicTone (TestSignals::midiToHz (note), rate, hop * 40);
            // Pushing exactly one hop makes a frame due on each pass. Forty hops also fill the
            // wide window, such as 10240 samples against 8916 at 48000.
            for (int i = 0; i + hop <= (int) tone.size(); i += hop)
                ASSERT_TRUE (frontEnd.hop (tone.data() + i, hop));
            EXPECT_EQ (frontEnd.analysis->candidates[0].note, note) << rate;
            // The level of the gained tone: partials 0.5 / (k H10) for k = 1..10, times the gain 0.66.
            double harmonicNumber = 0.0, squares = 0.0;
            for (int k = 1; k <= 10; ++k)
                harmonicNumber += 1.0 / k;
            for (int k = 1; k <= 10; ++k)
                squares += std::pow (0.5 / (k * harmonicNumber), 2.0) / 2.0;
            // The sum comes to about 0.0992. A sine of amplitude A has mean square A x A / 2, and
            // partials at different frequencies add in power.
            EXPECT_NEAR (frontEnd.main->getStft().getRms(), 0.66 * std::sqrt (squares), 2e-3) << rate;
        }
}

TEST (FrontEnd, OneHopAllocatesNothing)
{
    // The front end, the onset checks and the admission tests the decoder runs on every candidate.
    FrontEnd frontEnd (44100.0);
    CandidateHistory history;
    float weight[92], flag[92];
    int admissionTests = 0;
    auto pass = [&] (const float* block)
    {
        const bool made = frontEnd.hop (block, 256);
        auto& fa = *frontEnd.analysis;
        findPolyphonicCandidates (history, fa, weight, flag);
        for (const auto& c : fa.candidates)
        {
            noteAdmissible (fa, c.note, NoteSet{45}, false);
            ++admissionTests;
        }
        return made;
    };
    const auto chord = TestSignals::chord ({45, 52, 57}, 44100.0, 256 * 20);
    // Ten hops run before counting starts, so allocations made only on first use are left out.
    for (int i = 0; i < 10; ++i)
        pass (chord.data() + 256 * i);

    AllocationCounter counter;
    const bool made = pass (chord.data() + 256 * 10);
    EXPECT_EQ (counter.getCount(), 0u);
    EXPECT_TRUE (made);
    // Counts over all eleven passes, and shows that the loop over the candidates did run.
    EXPECT_GT (admissionTests, 10);
}

} // namespace
