#include "recognition/fft/AlignedFloatArray.h"
#include "recognition/fft/FFT.h"
#include "recognition/fft/Pffft.h"
#include "recognition/spectrum/SpectrumSizes.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <memory>
#include <new>
#include <random>
#include <set>
#include <stdexcept>
#include <vector>

namespace
{
using Complex = std::complex<double>;
constexpr double pi = 3.14159265358979323846;

AlignedFloatArray randomSignal (std::size_t n, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
    AlignedFloatArray a (n);
    for (std::size_t i = 0; i < n; ++i)
        a[i] = dist (rng);
    return a;
}

struct SetupDeleter
{
    void operator() (PffftSetup* s) const noexcept { pffftDestroySetup (s); }
};
using SetupPtr = std::unique_ptr<PffftSetup, SetupDeleter>;

/** Bin k of the DFT of the signal held in canonical form (real values, or interleaved complex ones), with
    sign -1 forward and +1 backward, in double precision. For a real backward transform the input is a
    canonical half spectrum; it is expanded to all N bins by symmetry first. */
struct ReferenceDft
{
    std::vector<Complex> values; // time or frequency values, all N of them
    int n;

    static ReferenceDft fromReal (const float* x, int n)
    {
        ReferenceDft r{std::vector<Complex> (x, x + n), n};
        return r;
    }

    static ReferenceDft fromComplex (const float* x, int n)
    {
        ReferenceDft r{std::vector<Complex> ((std::size_t) n), n};
        for (int i = 0; i < n; ++i)
            r.values[(std::size_t) i] = {x[2 * i], x[2 * i + 1]};
        return r;
    }

    static ReferenceDft fromHalfSpectrum (const float* X, int n)
    {
        ReferenceDft r{std::vector<Complex> ((std::size_t) n), n};
        r.values[0] = X[0];
        r.values[(std::size_t) n / 2] = X[1];
        for (int k = 1; k < n / 2; ++k)
        {
            r.values[(std::size_t) k] = {X[2 * k], X[2 * k + 1]};
            r.values[(std::size_t) (n - k)] = std::conj (r.values[(std::size_t) k]);
        }
        return r;
    }

    Complex bin (int k, int sign) const
    {
        Complex sum = 0.0;
        for (int t = 0; t < n; ++t)
            sum += values[(std::size_t) t] * std::polar (1.0, sign * 2.0 * pi * (double) ((long long) k * t % n) / n);
        return sum;
    }

    double magnitude() const
    {
        double m = 0.0;
        for (auto& v : values)
            m += std::norm (v);
        return std::sqrt (m);
    }
};

/** The canonical output value(s) of bin k: real kind forward stores X(0), X(N/2) in the first pair. */
Complex canonicalBin (const float* out, int n, int kind, int k)
{
    if (kind == PFFFT_COMPLEX)
        return {out[2 * k], out[2 * k + 1]};
    if (k == 0)
        return out[0];
    if (k == n / 2)
        return out[1];
    return {out[2 * k], out[2 * k + 1]};
}

std::size_t floatsOf (int n, int kind)
{
    return kind == PFFFT_REAL ? (std::size_t) n : 2 * (std::size_t) n;
}

//==============================================================================
struct TransformCase
{
    int n;
    int kind;
};

class OrderedTransform : public ::testing::TestWithParam<TransformCase>
{
};

// Every bin of the forward transform and every sample of the backward one against a plainly written DFT.
TEST_P (OrderedTransform, MatchesDoublePrecisionDft)
{
    const auto [n, kind] = GetParam();
    SetupPtr setup (pffftNewSetup (n, kind));
    ASSERT_NE (setup, nullptr);

    const std::size_t floats = floatsOf (n, kind);
    const auto input = randomSignal (floats, (unsigned) n);
    AlignedFloatArray output (floats), work (floats);

    for (int direction : {PFFFT_FORWARD, PFFFT_BACKWARD})
    {
        for (float* w : {work.getData(), static_cast<float*> (nullptr)})
        {
            pffftTransformOrdered (setup.get(), input.getData(), output.getData(), w, direction);

            const bool real = kind == PFFFT_REAL;
            const auto reference =
                real ? (direction == PFFFT_FORWARD ? ReferenceDft::fromReal (input.getData(), n)
                                                   : ReferenceDft::fromHalfSpectrum (input.getData(), n))
                     : ReferenceDft::fromComplex (input.getData(), n);
            const double tolerance = 2e-6 * reference.magnitude() * std::log2 ((double) n);
            const int sign = direction == PFFFT_FORWARD ? -1 : 1;

            if (direction == PFFFT_FORWARD || ! real)
            {
                const int bins = real ? n / 2 : n - 1;
                for (int k = 0; k <= bins; ++k)
                    ASSERT_LT (std::abs (canonicalBin (output.getData(), n, kind, k) - reference.bin (k, sign)),
                               tolerance)
                        << "n " << n << " kind " << kind << " bin " << k << " direction " << direction;
            }
            else
            {
                for (int t = 0; t < n; ++t)
                    ASSERT_LT (std::abs ((double) output[(std::size_t) t] - reference.bin (t, sign)), tolerance)
                        << "n " << n << " sample " << t;
            }
        }
    }
}

// Every size the program transforms at: the convolver's (twice each partition, 32 to 16384) and the
// analysis's main and wide spectra at every sample rate it takes.
std::set<int> programFftSizes()
{
    std::set<int> sizes;
    for (int n = 32; n <= 16384; n *= 2)
        sizes.insert (n);
    for (double rate : {44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0})
        for (const auto& s : {SpectrumSizes::forSampleRate (rate, 6), SpectrumSizes::forMonophonicRate (rate)})
            if (s.has_value())
                sizes.insert ({s->mainFftSize, s->wideFftSize});
    return sizes;
}

// The path chosen at run time for the processor must give the recogniser the very bits the baseline
// path gives: every path this processor runs, and pffftTransform on the path it chooses, is compared bit
// for bit with the SSE2 one (or, where there is none, the portable one), at every size the program uses and at sizes with factors of 3 and of the
// complex kind (which take the other radix passes), in both directions and both layouts, on the set-up's
// scratch and on a caller's work array. The portable path runs the generic passes where the vector paths
// run the fixed plans of the powers of two, so those are compared with the generic passes too.
TEST (PffftPaths, EveryAvailablePathGivesTheBaselineBits)
{
    const int baseline = pffftPathIsAvailable (PFFFT_SSE2) ? PFFFT_SSE2 : PFFFT_PORTABLE;
    const auto used = programFftSizes();
    ASSERT_EQ (used.count (65536), 1u) << "the analysis sizes were not found";

    std::vector<TransformCase> cases;
    for (int n : used)
        cases.push_back ({n, PFFFT_REAL});
    for (int n : {96, 192, 288, 384, 864, 3 * 8192})
        cases.push_back ({n, PFFFT_REAL});
    for (int n : {16, 32, 48, 64, 144, 288, 512, 4096})
        cases.push_back ({n, PFFFT_COMPLEX});

    for (const auto& [n, kind] : cases)
    {
        SetupPtr setup (pffftNewSetup (n, kind));
        ASSERT_NE (setup, nullptr) << "n " << n;
        EXPECT_TRUE (pffftPathIsAvailable (pffftChosenPath (setup.get()))) << "n " << n;
        const std::size_t floats = floatsOf (n, kind);
        const auto input = randomSignal (floats, 5u + (unsigned) n);
        AlignedFloatArray expected (floats), actual (floats), work (floats);

        constexpr int ownChoice = -1; // pffftTransform, which the program calls
        for (int path : std::initializer_list<int>{ownChoice, PFFFT_PORTABLE, PFFFT_SSE2, PFFFT_AVX2})
        {
            if (path != ownChoice && (! pffftPathIsAvailable (path) || path == baseline))
                continue;

            for (int direction : {PFFFT_FORWARD, PFFFT_BACKWARD})
                for (int ordered : {0, 1})
                    for (float* w : {(float*) nullptr, work.getData()})
                    {
                        pffftTransformOn (baseline, setup.get(), input.getData(), expected.getData(), nullptr,
                                          direction, ordered);
                        // A stale value in the output must not survive: each path writes all of it.
                        std::fill (actual.getData(), actual.getData() + floats,
                                   std::numeric_limits<float>::quiet_NaN());
                        if (path == ownChoice)
                            pffftTransform (setup.get(), input.getData(), actual.getData(), w, direction, ordered);
                        else
                            pffftTransformOn (path, setup.get(), input.getData(), actual.getData(), w, direction,
                                              ordered);
                        ASSERT_EQ (std::memcmp (expected.getData(), actual.getData(), sizeof (float) * floats), 0)
                            << "path " << path << " n " << n << " kind " << kind << " direction " << direction
                            << " ordered " << ordered;
                    }
        }
    }
}

// Forward then backward in the internal order gives N times the input (the order is internal, not lost).
TEST_P (OrderedTransform, InternalOrderRoundTripGivesNTimesInput)
{
    const auto [n, kind] = GetParam();
    SetupPtr setup (pffftNewSetup (n, kind));
    ASSERT_NE (setup, nullptr);

    const std::size_t floats = floatsOf (n, kind);
    const auto input = randomSignal (floats, 11u);
    AlignedFloatArray spectrum (floats), back (floats);
    pffftTransform (setup.get(), input.getData(), spectrum.getData(), nullptr, PFFFT_FORWARD, 0);
    pffftTransform (setup.get(), spectrum.getData(), back.getData(), nullptr, PFFFT_BACKWARD, 0);
    for (std::size_t i = 0; i < floats; ++i)
        ASSERT_NEAR (back[i], n * input[i], 2e-5 * n) << "index " << i;
}

INSTANTIATE_TEST_SUITE_P (SmallSizes, OrderedTransform,
                          ::testing::Values (TransformCase{32, PFFFT_REAL}, TransformCase{64, PFFFT_REAL},
                                             TransformCase{96, PFFFT_REAL}, TransformCase{128, PFFFT_REAL},
                                             TransformCase{192, PFFFT_REAL}, TransformCase{256, PFFFT_REAL},
                                             TransformCase{288, PFFFT_REAL}, TransformCase{384, PFFFT_REAL},
                                             TransformCase{864, PFFFT_REAL}, TransformCase{1024, PFFFT_REAL},
                                             TransformCase{16, PFFFT_COMPLEX}, TransformCase{32, PFFFT_COMPLEX},
                                             TransformCase{48, PFFFT_COMPLEX}, TransformCase{64, PFFFT_COMPLEX},
                                             TransformCase{144, PFFFT_COMPLEX}, TransformCase{288, PFFFT_COMPLEX},
                                             TransformCase{512, PFFFT_COMPLEX}));

// At the analysis sizes a full reference DFT would be slow; a spread of bins is checked instead, and the
// front end's half-complex output against the raw ordered transform it re-packs.
TEST (PffftLargeSizes, SpotBinsMatchDftAndFrontEndRepacksTheOrderedOutput)
{
    for (int n : {8192, 3 * 8192, 16384, 65536})
    {
        SetupPtr setup (pffftNewSetup (n, PFFFT_REAL));
        ASSERT_NE (setup, nullptr);
        const auto input = randomSignal ((std::size_t) n, 3u);
        AlignedFloatArray ordered ((std::size_t) n);
        pffftTransformOrdered (setup.get(), input.getData(), ordered.getData(), nullptr, PFFFT_FORWARD);

        const auto reference = ReferenceDft::fromReal (input.getData(), n);
        const double tolerance = 2e-6 * reference.magnitude() * std::log2 ((double) n);
        for (int k : {0, 1, 2, 3, 5, 17, n / 8 - 1, n / 8, n / 4 - 3, n / 4, n / 4 + 1, n / 3, n / 2 - 1, n / 2})
            ASSERT_LT (std::abs (canonicalBin (ordered.getData(), n, PFFFT_REAL, k) - reference.bin (k, -1)), tolerance)
                << "n " << n << " bin " << k;

        if (n % 8192 != 0 || (n & (n - 1)) != 0)
            continue;
        auto fft = makePFFFT ((std::uint32_t) n);
        AlignedFloatArray out ((std::size_t) n);
        fft->forward (input, out);
        const float s = (float) (8192.0 / n);
        for (int i = 0; i < n / 2; ++i)
            ASSERT_EQ (out[(std::size_t) i], ordered[2 * (std::size_t) i] * (n == 8192 ? 1.0f : s));
        ASSERT_EQ (out[(std::size_t) n / 2], ordered[1] * (n == 8192 ? 1.0f : s));
        for (int i = n / 2 + 1; i < n; ++i)
            ASSERT_EQ (out[(std::size_t) i], ordered[2 * (std::size_t) (n - i) + 1] * (n == 8192 ? 1.0f : s));
    }
}

//==============================================================================
struct LayoutCase
{
    const char* name;
    int bin;                                // for the tones; -1 otherwise
    double (*signal) (int t, int n, int k); // the input sample t
    int (*expectedIndex) (int n, int k);    // where the one non-zero value lands
    double expected;                        // its value, independent of n
};

const LayoutCase layoutCases[] = {
    {"constant", -1, [] (int, int, int) { return 0.5; }, [] (int, int) { return 0; }, 8192.0 * 0.5},
    {"alternating", -1, [] (int t, int, int) { return t % 2 == 0 ? 1.0 : -1.0; }, [] (int n, int) { return n / 2; },
     8192.0},
    {"cosine", 5, [] (int t, int n, int k) { return std::cos (2.0 * pi * k * t / n); }, [] (int, int k) { return k; },
     4096.0},
    {"sine", 5, [] (int t, int n, int k) { return std::sin (2.0 * pi * k * t / n); },
     [] (int n, int k) { return n - k; }, -4096.0},
    {"high cosine", 13, [] (int t, int n, int k) { return std::cos (2.0 * pi * k * t / n); },
     [] (int, int k) { return k; }, 4096.0},
    {"high sine", 13, [] (int t, int n, int k) { return std::sin (2.0 * pi * k * t / n); },
     [] (int n, int k) { return n - k; }, -4096.0},
};

// The half-complex layout and the 8192/n scaling: a single non-zero value at the documented place, the same
// value at every size.
TEST (PFFFT, HalfComplexLayoutAndScalingAtEverySize)
{
    for (std::uint32_t n : {32u, 64u, 8192u, 16384u, 65536u})
    {
        auto fft = makePFFFT (n);
        ASSERT_EQ (fft->getSize(), n);
        ASSERT_EQ (fft->getBinCount(), n / 2 + 1);
        AlignedFloatArray in (n);

        for (const auto& c : layoutCases)
        {
            const int k = c.bin;
            for (std::uint32_t t = 0; t < n; ++t)
                in[t] = (float) c.signal ((int) t, (int) n, k);
            auto& out = fft->forward (in, fft->work);
            ASSERT_EQ (&out, &fft->work);

            const auto at = (std::uint32_t) c.expectedIndex ((int) n, k);
            for (std::uint32_t i = 0; i < n; ++i)
                ASSERT_NEAR (out[i], i == at ? c.expected : 0.0, 0.02) << c.name << " n " << n << " index " << i;
        }
    }
}

TEST (PFFFT, InverseOfForwardGivesInputTimes8192OverN)
{
    for (std::uint32_t n : {32u, 64u, 8192u, 16384u, 65536u})
    {
        auto fft = makePFFFT (n);
        const auto input = randomSignal (n, n);
        AlignedFloatArray spectrum (n), back (n);
        fft->forward (input, spectrum);
        auto& out = fft->inverse (spectrum, back);
        ASSERT_EQ (&out, &back);

        const double gain = 8192.0 / n;
        for (std::uint32_t i = 0; i < n; ++i)
            ASSERT_NEAR (back[i], gain * input[i], 2e-5 * gain) << "n " << n << " index " << i;
    }
}

TEST (PFFFT, ForwardOfTheLowestBinsWritesExactlyWhatForwardWritesThere)
{
    struct Case
    {
        std::uint32_t n, bins, written; // written: the bins forwardBins re-packs (n / 2 for all)
    };
    for (const auto c : {Case{32, 1, 1}, Case{64, 7, 7}, Case{8192, 1024, 1024}, Case{16384, 1024, 1024},
                         Case{16384, 8192, 8192}, Case{16384, 0, 8192}, Case{16384, 20000, 8192}})
    {
        auto fft = makePFFFT (c.n);
        const auto input = randomSignal (c.n, c.n + c.bins);
        AlignedFloatArray full (c.n), some (c.n);
        fft->forward (input, full);
        constexpr float untouched = 12345.0f;
        for (std::uint32_t i = 0; i < c.n; ++i)
            some[i] = untouched;
        ASSERT_EQ (&fft->forwardBins (input, some, c.bins), &some);

        for (std::uint32_t i = 0; i < c.n; ++i)
        {
            const bool written = i < c.written || i == c.n / 2 || i > c.n - c.written;
            // Bit for bit: the spectrum must not change with the number of bins asked for.
            ASSERT_EQ (some[i], written ? full[i] : untouched) << "n " << c.n << " bins " << c.bins << " index " << i;
        }
    }
}

TEST (PFFFT, WorkArrayIsTheCallersAndZeroed)
{
    auto fft = makePFFFT (64);
    ASSERT_EQ (fft->work.getSize(), 64u);
    for (std::uint32_t i = 0; i < 64; ++i)
        EXPECT_EQ (fft->work[i], 0.0f);
}

//==============================================================================
struct FactorCase
{
    int n;
    int kind;
    std::vector<int> factors;
};

TEST (PffftSetup, FactorListsInPassOrder)
{
    const FactorCase cases[] = {
        {8192, PFFFT_REAL, {2, 4, 4, 4, 4, 4}},
        {3 * 8192, PFFFT_REAL, {2, 4, 4, 4, 4, 4, 3}},
        {16384, PFFFT_REAL, {4, 4, 4, 4, 4, 4}},
        {65536, PFFFT_REAL, {4, 4, 4, 4, 4, 4, 4}},
        {32, PFFFT_REAL, {2, 4}},
        {96, PFFFT_REAL, {2, 4, 3}},
        {288, PFFFT_REAL, {2, 4, 3, 3}},
        {48, PFFFT_COMPLEX, {3, 4}},
        {32, PFFFT_COMPLEX, {2, 4}},
        {144, PFFFT_COMPLEX, {3, 3, 4}},
    };
    for (const auto& c : cases)
    {
        SetupPtr setup (pffftNewSetup (c.n, c.kind));
        ASSERT_NE (setup, nullptr) << c.n;
        EXPECT_EQ (pffftGetSize (setup.get()), c.n);
        const int* f = pffftGetFactors (setup.get());
        EXPECT_EQ (f[0], c.n / 4);
        EXPECT_EQ (std::vector<int> (f + 2, f + 2 + f[1]), c.factors) << "n " << c.n << " kind " << c.kind;
    }
}

TEST (PffftSetup, RejectsSizesItCannotTransform)
{
    const TransformCase cases[] = {
        {0, PFFFT_REAL},
        {-32, PFFFT_REAL},
        {16, PFFFT_REAL},
        {48, PFFFT_REAL},
        {160, PFFFT_REAL},          // quarter 40 has the factor 5
        {224, PFFFT_REAL},          // quarter 56 has the factor 7
        {32 * 1594323, PFFFT_REAL}, // 8 x 3^13 needs 15 factors, more than the set-up holds
        {8, PFFFT_COMPLEX},
        {24, PFFFT_COMPLEX},
        {80, PFFFT_COMPLEX},
        {64, 2},
        {64, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ (pffftNewSetup (c.n, c.kind), nullptr) << "n " << c.n << " kind " << c.kind;

    pffftDestroySetup (nullptr);
    for (std::uint32_t n : {0u, 16u, 1000u, 8192u * 5u, 0x80000000u})
        EXPECT_THROW (PFFFT fft (n), std::invalid_argument) << n;
}

//==============================================================================
TEST (AlignedFloatArray, DataIsAlignedZeroedAndOwned)
{
    for (std::size_t n : {1u, 3u, 16u, 1000u, 65536u})
    {
        AlignedFloatArray a (n);
        EXPECT_EQ (reinterpret_cast<std::uintptr_t> (a.getData()) % 16, 0u);
        EXPECT_EQ (a.getSize(), n);
        EXPECT_TRUE (a.owns);
        for (std::size_t i = 0; i < n; ++i)
            a[i] = 1.0f;

        a.allocate (n); // re-allocating gives fresh zeros
        for (std::size_t i = 0; i < n; ++i)
            ASSERT_EQ (a[i], 0.0f);

        AlignedFloatArray b (std::move (a));
        EXPECT_EQ (a.getData(), nullptr);
        EXPECT_EQ (a.getSize(), 0u);
        EXPECT_EQ (b.getSize(), n);
        b.release();
        EXPECT_EQ (b.getData(), nullptr);
        EXPECT_FALSE (b.owns);
    }
}

TEST (AlignedFloatArray, ImpossibleSizeThrowsBadAlloc)
{
    AlignedFloatArray a;
    EXPECT_THROW (a.allocate (std::numeric_limits<std::size_t>::max() / 2), std::bad_alloc);
    EXPECT_THROW (a.allocate ((std::size_t) std::numeric_limits<std::uint32_t>::max() + 1), std::bad_alloc);
    EXPECT_EQ (a.getData(), nullptr);
}

//==============================================================================
TEST (FFTRealTime, TransformsAllocateNothing)
{
    auto fft = makePFFFT (65536);
    auto small = makePFFFT (8192);
    SetupPtr complex (pffftNewSetup (1024, PFFFT_COMPLEX));
    const auto input = randomSignal (65536, 5);
    AlignedFloatArray out (65536), back (65536);

    auto runAll = [&]
    {
        fft->forward (input, out);
        fft->inverse (out, back);
        small->forward (input, small->work);
        small->inverse (small->work, back);
        pffftTransformOrdered (complex.get(), input.getData(), out.getData(), nullptr, PFFFT_FORWARD);
        pffftTransformOrdered (complex.get(), input.getData(), out.getData(), back.getData(), PFFFT_BACKWARD);
    };
    runAll(); // warm-up

    korvane::test::AllocationCounter counter;
    runAll();
    EXPECT_EQ (counter.getCount(), 0u);
}

} // namespace
