#include "engine/plugins/effects/convolution/Convolver.h"
#include "engine/plugins/effects/convolution/FFTConvolver.h"
#include "engine/plugins/effects/convolution/FFTWrapper.h"
#include "engine/plugins/effects/convolution/TwoStageFFTConvolver.h"

#include "support/AllocationCounter.h"
#include "support/TestSignals.h"
#include "support/ThreadlessChild.h"
#include "support/engine/DirectConvolution.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <memory>
#include <ostream>

using korvane::test::AllocationCounter;
using korvane::test::directConvolution;
using korvane::test::relativeError;
using korvane::test::runWhereNoThreadCanStart;
using korvane::test::TestSignals;
using korvane::test::ThreadlessRun;

namespace
{

constexpr double tolerance = 1e-5;

/** A decaying noise impulse; past 4096 samples only every 13th tap is set, which keeps the plain
    reference convolution quick while the convolver still sees a full-length response. */
std::vector<float> makeImpulse (size_t length, unsigned seed = 7)
{
    auto noise = TestSignals::noise (44100.0, (int) length, 1.0f, seed);
    std::vector<float> impulse (length);

    for (size_t i = 0; i < length; ++i)
    {
        const bool sparse = i >= 4096 && i % 13 != 0;
        impulse[i] = sparse ? 0.0f : noise[i] * std::exp (-3.0f * (float) i / (float) length);
    }

    impulse[length - 1] = 0.25f; // the last sample counts, so the response keeps its full length
    return impulse;
}

/** Feeds input through process in chunks taken in turn from chunkSizes. */
template <typename ConvolverType>
std::vector<float> processInChunks (ConvolverType& convolver, const std::vector<float>& input,
                                    const std::vector<size_t>& chunkSizes)
{
    std::vector<float> output (input.size(), 123.0f);
    size_t done = 0;

    for (size_t k = 0; done < input.size(); ++k)
    {
        const size_t n = std::min (chunkSizes[k % chunkSizes.size()], input.size() - done);
        convolver.process (input.data() + done, output.data() + done, n);
        done += n;
    }

    return output;
}

//==============================================================================
TEST (FFTWrapperPFFFT, ForwardMatchesTheDFTAndInverseRestoresTheInput)
{
    constexpr size_t n = 64;
    FFTWrapper::PFFFT fft;
    ASSERT_TRUE (fft.init (n));

    Convolve::Buffer<float> time (n), back (n);
    auto noise = TestSignals::noise (44100.0, (int) n, 1.0f, 3);
    time.copyFrom (noise.data(), n);

    std::vector<float> re (n / 2 + 1), im (n / 2 + 1);
    fft.forward (time.getData(), re.data(), im.data());

    for (size_t k = 0; k <= n / 2; ++k)
    {
        std::complex<double> expected;

        for (size_t t = 0; t < n; ++t)
            expected += (double) noise[t] * std::polar (1.0, -2.0 * M_PI * (double) (k * t) / (double) n);

        EXPECT_NEAR (re[k], expected.real(), 1e-4) << "bin " << k;
        EXPECT_NEAR (im[k], expected.imag(), 1e-4) << "bin " << k;
    }

    fft.inverse (back.getData(), re.data(), im.data());

    for (size_t t = 0; t < n; ++t)
        EXPECT_NEAR (back[t], noise[t], 1e-5);
}

TEST (FFTWrapperPFFFT, RefusesSizesTheTransformCannotDo)
{
    FFTWrapper::PFFFT fft;
    EXPECT_FALSE (fft.init (2));
    EXPECT_EQ (fft.getSize(), 0u);
    EXPECT_TRUE (fft.init (0));
}

//==============================================================================
struct ConvolutionCase
{
    size_t chunk;
    size_t headBlock;
    size_t tailBlock;
    size_t impulseLength;
};

void PrintTo (const ConvolutionCase& c, std::ostream* os)
{
    *os << "chunk " << c.chunk << ", head " << c.headBlock << ", tail " << c.tailBlock << ", impulse "
        << c.impulseLength;
}

std::vector<ConvolutionCase> makeConvolutionCases()
{
    std::vector<ConvolutionCase> cases;

    // The device block sizes from 1 to 1024, powers of two and odd ones (whose head is the next power
    // of two, so every call fills it only in part).
    for (size_t block : {1, 64, 100, 128, 256, 333, 512, 1000, 1024})
    {
        const size_t h = Convolve::nextPowerOfTwo (std::max<size_t> (block, 16));

        // shorter than and equal to the head block: the head alone
        for (size_t length : {h / 2, h})
            cases.push_back ({block, block, 1024, length});

        // every stage: with T = 1024 a short ladder, with the effect's T = 8192 the full one
        for (size_t t : {1024, 8192})
            if (t >= h)
                cases.push_back ({block, block, t, 2 * t + 3 * h + 7});
    }

    return cases;
}

class TwoStageConvolution : public ::testing::TestWithParam<ConvolutionCase>
{
};

template <typename ConvolverType>
void expectDirectConvolution (const ConvolutionCase& c, size_t stagger)
{
    const auto impulse = makeImpulse (c.impulseLength);
    const auto input = TestSignals::noise (44100.0, (int) (c.impulseLength + 3 * c.tailBlock + 123), 0.5f, 11);

    ConvolverType convolver;
    ASSERT_TRUE (convolver.init (c.headBlock, c.tailBlock, impulse.data(), impulse.size(), stagger));

    const auto output = processInChunks (convolver, input, {c.chunk});
    EXPECT_LT (relativeError (output, directConvolution (input, impulse)), tolerance);
}

TEST_P (TwoStageConvolution, EqualsDirectConvolutionWithTheTailOnTheCallingThread)
{
    expectDirectConvolution<Convolve::TwoStageFFTConvolver> (GetParam(), 0);
}

TEST_P (TwoStageConvolution, EqualsDirectConvolutionWithTheTailOnItsBackgroundThreadStaggered)
{
    // Staggered as the effect's second channel: the middle stages' block boundaries move.
    expectDirectConvolution<Convolver> (GetParam(), 2);
}

INSTANTIATE_TEST_SUITE_P (BlockSizesAndImpulseLengths, TwoStageConvolution,
                          ::testing::ValuesIn (makeConvolutionCases()));

TEST (TwoStageFFTConvolver, EqualsDirectConvolutionForIrregularChunksAndTheEffectsBlockSizes)
{
    // The sizes the convolver effect asks for: head of one device block, tail of 8192; at 64 the last
    // middle stage spreads its work, staggered as the effect's second channel.
    const auto impulse = makeImpulse (2 * 8192 + 1500);
    const auto input = TestSignals::noise (44100.0, 3 * 8192 + 2000, 0.5f, 5);
    const auto expected = directConvolution (input, impulse);

    for (size_t head : {64, 256})
    {
        Convolver convolver;
        ASSERT_TRUE (convolver.init (head, 8192, impulse.data(), impulse.size(), 2));
        const auto output = processInChunks (convolver, input, {1, 7, 256, 300, 64, 9000, 3});
        EXPECT_LT (relativeError (output, expected), tolerance) << "head " << head;
    }
}

TEST (TwoStageFFTConvolver, UnitImpulseGivesTheInputBackAndADelayedUnitDelays)
{
    const auto input = TestSignals::noise (44100.0, 5000, 0.5f, 2);

    for (size_t chunk : {1, 100, 5000})
    {
        Convolve::TwoStageFFTConvolver identity, delay;
        const float unit[] = {1.0f, 0.0f, 0.0f, 0.0f};
        const float delayedUnit[] = {0.0f, 0.0f, 1.0f};
        ASSERT_TRUE (identity.init (64, 1024, unit, 4));
        ASSERT_TRUE (delay.init (64, 1024, delayedUnit, 3));

        const auto same = processInChunks (identity, input, {chunk});
        const auto delayed = processInChunks (delay, input, {chunk});

        for (size_t i = 0; i < input.size(); ++i)
        {
            ASSERT_NEAR (same[i], input[i], 1e-6f) << "chunk " << chunk << ", sample " << i;
            ASSERT_NEAR (delayed[i], i >= 2 ? input[i - 2] : 0.0f, 1e-6f) << "chunk " << chunk << ", sample " << i;
        }
    }
}

TEST (TwoStageFFTConvolver, BlockSizesAreOrderedAndRoundedToPowersOfTwo)
{
    const float unit[] = {1.0f};
    struct SizeCase
    {
        size_t head, tail, expectedHead, expectedTail;
    };

    for (auto c : {SizeCase{300, 8192, 512, 8192}, SizeCase{16384, 8192, 8192, 16384}, SizeCase{1, 8192, 16, 8192},
                   SizeCase{1000, 1000, 1024, 1024}})
    {
        Convolve::TwoStageFFTConvolver convolver;
        ASSERT_TRUE (convolver.init (c.head, c.tail, unit, 1));
        EXPECT_EQ (convolver.getHeadBlockSize(), c.expectedHead) << c.head << "/" << c.tail;
        EXPECT_EQ (convolver.getTailBlockSize(), c.expectedTail) << c.head << "/" << c.tail;
    }
}

TEST (TwoStageFFTConvolver, StagesFollowTheTrimmedImpulseLength)
{
    // With T = 1024: a head of 64 reaches 512, one middle stage of 512 reaches 2T, long blocks follow;
    // a head of 256 would leave a middle stage of one partition of T, so it reaches 2T itself.
    constexpr size_t t = 1024;
    struct StageCase
    {
        size_t head, length, quietTail, middleStages;
        bool longBlocks;
    };

    for (auto c :
         {StageCase{64, 512, 0, 0, false}, StageCase{64, 513, 0, 1, false}, StageCase{64, 2 * t, 0, 1, false},
          StageCase{64, 2 * t + 1, 0, 1, true}, StageCase{64, 2 * t + 5, 10, 1, false},
          StageCase{64, 600, 100, 0, false}, StageCase{256, 2 * t, 0, 0, false}, StageCase{256, 2 * t + 1, 0, 0, true}})
    {
        auto impulse = makeImpulse (c.length);

        for (size_t i = c.length - c.quietTail; i < c.length; ++i)
            impulse[i] = 1e-7f;

        Convolve::TwoStageFFTConvolver convolver;
        ASSERT_TRUE (convolver.init (c.head, t, impulse.data(), impulse.size()));
        ASSERT_EQ (convolver.getNumMiddleStages(), c.middleStages) << "head " << c.head << ", length " << c.length;
        EXPECT_EQ (convolver.hasLongBlockStage(), c.longBlocks) << "head " << c.head << ", length " << c.length;

        if (c.middleStages > 0)
        {
            EXPECT_EQ (convolver.getMiddleStagePartition (0), 8 * c.head);
        }
    }
}

TEST (TwoStageFFTConvolver, ZeroBlockSizesFailAndSilentOrMissingImpulsesGiveSilence)
{
    const float quiet[] = {1e-7f, -5e-7f, 0.0f};
    const float unit[] = {1.0f};
    Convolve::TwoStageFFTConvolver convolver;

    EXPECT_FALSE (convolver.init (0, 8192, unit, 1));
    EXPECT_FALSE (convolver.init (256, 0, unit, 1));
    EXPECT_TRUE (convolver.init (256, 8192, quiet, 3));
    EXPECT_EQ (convolver.getHeadBlockSize(), 0u);

    const auto input = TestSignals::noise (44100.0, 300, 0.5f, 4);
    const auto output = processInChunks (convolver, input, {256});
    EXPECT_EQ (korvane::test::peakOf (output), 0.0f);

    Convolve::FFTConvolver neverInitialised;
    EXPECT_FALSE (neverInitialised.init (0, unit, 1));
    EXPECT_EQ (korvane::test::peakOf (processInChunks (neverInitialised, input, {100})), 0.0f);
}

TEST (TwoStageFFTConvolver, TwoStaggeredChannelsSpreadTheirMiddleStagesSoNoBlockCarriesTwoBursts)
{
    // The effect's sizes at blocks of 64: a middle stage of 512 computed whenever its block is complete,
    // then one of 2048 spread over the 32 blocks before its results fall due. A recogniser hops every
    // 256 samples, every fourth block, at any phase; whichever it is, it should meet at most one of the
    // 2048 stage's transforms of 4096 (two per channel per 2048 samples), and no block should carry two
    // bursts (such a transform, or the 512 stage's block: two transforms of 1024) of either channel.
    constexpr size_t block = 64, partition = 2048, window = partition / block;
    const auto impulse = makeImpulse (2 * 8192 + 1500);
    const auto input = TestSignals::noise (44100.0, (int) (6 * partition), 0.5f, 8);

    Convolve::TwoStageFFTConvolver channels[2];
    std::vector<float> outputs[2];

    for (size_t c = 0; c < 2; ++c)
    {
        ASSERT_TRUE (channels[c].init (block, 8192, impulse.data(), impulse.size(), 2 * c));
        ASSERT_EQ (channels[c].getNumMiddleStages(), 2u);
        ASSERT_EQ (channels[c].getMiddleStagePartition (0), 512u);
        ASSERT_EQ (channels[c].getMiddleStagePartition (1), partition);
        outputs[c].resize (input.size());
    }

    std::vector<size_t> longTransforms (input.size() / block, 0);

    for (size_t b = 0; b < longTransforms.size(); ++b)
    {
        size_t bursts = 0;

        for (size_t c = 0; c < 2; ++c)
        {
            channels[c].process (input.data() + b * block, outputs[c].data() + b * block, block);
            const auto transformed = channels[c].getLastCallTransformSamples();
            longTransforms[b] += transformed / (2 * partition);
            bursts += transformed / (2 * partition) + (transformed % (2 * partition)) / (2 * 1024);
        }

        ASSERT_LE (bursts, 1u) << "block " << b;
    }

    for (size_t w = 1; w < longTransforms.size() / window; ++w)
    {
        size_t inWindow = 0;

        for (size_t hopPhase = 0; hopPhase < 4; ++hopPhase)
        {
            size_t inHopBlocks = 0;

            for (size_t b = w * window + hopPhase; b < (w + 1) * window; b += 4)
                inHopBlocks += longTransforms[b];

            EXPECT_LE (inHopBlocks, 1u) << "window " << w << ", hop phase " << hopPhase;
            inWindow += inHopBlocks;
        }

        EXPECT_EQ (inWindow, 4u) << "window " << w; // spread, none of it skipped
    }

    const auto expected = directConvolution (input, impulse);

    for (size_t c = 0; c < 2; ++c)
        EXPECT_LT (relativeError (outputs[c], expected), tolerance) << "stagger " << 2 * c;
}

TEST (FFTConvolver, ThreePartitionsGiveTheImpulseBackForAnyChunking)
{
    constexpr size_t b = 64;
    const auto impulse = makeImpulse (3 * b);
    std::vector<float> input (5 * b, 0.0f);
    input[0] = 1.0f;

    for (size_t chunk : {1, 5, 64, 100, 320})
    {
        Convolve::FFTConvolver convolver;
        ASSERT_TRUE (convolver.init (b, impulse.data(), impulse.size()));
        EXPECT_EQ (convolver.getSegmentCount(), 3u);

        const auto output = processInChunks (convolver, input, {chunk});

        for (size_t i = 0; i < input.size(); ++i)
            ASSERT_NEAR (output[i], i < impulse.size() ? impulse[i] : 0.0f, 1e-6f) << "chunk " << chunk << ", " << i;
    }
}

TEST (Convolver, ProcessAllocatesNothingAfterSetUp)
{
    const auto impulse = makeImpulse (2 * 1024 + 500);
    const auto input = TestSignals::noise (44100.0, 64, 0.5f, 9);
    std::vector<float> output (input.size());

    Convolver convolver;
    ASSERT_TRUE (convolver.init (64, 1024, impulse.data(), impulse.size()));
    ASSERT_GT (convolver.getNumMiddleStages(), 0u);
    ASSERT_TRUE (convolver.hasLongBlockStage());
    convolver.process (input.data(), output.data(), input.size()); // warm-up

    AllocationCounter counter;

    // Enough blocks to run the middle stage and to hand several long blocks to the background thread
    // and wait for them.
    for (int block = 0; block < 80; ++block)
        convolver.process (input.data(), output.data(), input.size());

    EXPECT_EQ (counter.getCount(), 0u);
}

TEST (Convolver, DestroyedWhileItsTailIsComputingWaitsForIt)
{
    const auto impulse = makeImpulse (2 * 8192 + 30000);
    const auto input = TestSignals::noise (44100.0, 8192, 0.5f, 6);
    const auto expected = directConvolution (input, impulse);
    std::vector<float> output (input.size());

    for (int round = 0; round < 3; ++round)
    {
        auto convolver = std::make_unique<Convolver>();
        ASSERT_TRUE (convolver->init (256, 8192, impulse.data(), impulse.size()));
        convolver->process (input.data(), output.data(), input.size()); // hands a long block over
        convolver.reset(); // must not free what the background thread is still using

        EXPECT_LT (relativeError (output, expected), tolerance);
    }
}

//==============================================================================
/** A two-stage convolver whose long-block work is late where a table says: the bounded wait at the
    end of long block i gives up where late[i] holds (the work, started at once on the calling thread,
    stands for a computation still running elsewhere). */
class LateTail : public Convolve::TwoStageFFTConvolver
{
public:
    explicit LateTail (std::vector<bool> lateWaits)
        : late (std::move (lateWaits))
    {
    }

protected:
    bool waitForTailProcessing (bool bounded) override
    {
        if (! bounded)
            return true;
        const bool givesUp = late[std::min (waits++, late.size() - 1)];
        return ! givesUp;
    }

private:
    std::vector<bool> late;
    size_t waits = 0;
};

TEST (TwoStageFFTConvolver, ALateLongBlockIsLeftOutAndTheStageStartsAgainFromSilence)
{
    constexpr size_t t = 1024;
    const auto impulse = makeImpulse (2 * t + 500);
    const auto input = TestSignals::noise (44100.0, (int) (8 * t), 0.5f, 4);

    // The impulse's part up to 2T (head and middle stages) and the long-block stage's part.
    auto nearPart = impulse, farPart = impulse;
    std::fill (nearPart.begin() + 2 * t, nearPart.end(), 0.0f);
    std::fill (farPart.begin(), farPart.begin() + 2 * t, 0.0f);
    const auto near = directConvolution (input, nearPart);

    struct Case
    {
        const char* what;
        std::vector<bool> late; // per long block; the last entry holds for the rest
        size_t firstHeardBlock; // the long block from which on the input reaches the long-block stage
    };
    const Case cases[] = {
        {"never late", {false}, 0},
        {"late at the end of the first long block", {true, false}, 1},
        {"late at the second, its finished block dropped", {false, true, false}, 2},
        {"late twice in a row", {false, true, true, false}, 3},
        {"never finishing", {true}, 8},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto heard = input;
        std::fill (heard.begin(), heard.begin() + (std::ptrdiff_t) (std::min (c.firstHeardBlock, size_t (8)) * t),
                   0.0f);
        const auto far = directConvolution (heard, farPart);
        std::vector<float> expected (input.size());
        for (size_t i = 0; i < expected.size(); ++i)
            expected[i] = near[i] + far[i];

        LateTail convolver (c.late);
        ASSERT_TRUE (convolver.init (64, t, impulse.data(), impulse.size()));
        ASSERT_TRUE (convolver.hasLongBlockStage());
        EXPECT_LT (relativeError (processInChunks (convolver, input, {64, 300, 1}), expected), tolerance);
    }
}

TEST (Convolver, WithoutAThreadSaysSoAndComputesTheTailOnTheCallingThreadWithoutWaiting)
{
    if (! korvane::test::isThreadlessChildPossible())
        GTEST_SKIP() << "a sanitizer's shadow memory does not fit under an address-space cap";

    // Everything large is made before the cap: the child only convolves.
    const auto impulse = makeImpulse (2 * 1024 + 500);
    const auto input = TestSignals::noise (44100.0, 8 * 1024, 0.5f, 3);
    const auto expected = directConvolution (input, impulse);
    std::vector<float> output (input.size());

    struct Lines : juce::Logger
    {
        void logMessage (const juce::String& message) override { said += message + "\n"; }
        juce::String said;
    };
    Lines lines;
    lines.said.preallocateBytes (4096);

    const auto run = runWhereNoThreadCanStart (
        [&]
        {
            juce::Logger::setCurrentLogger (&lines);
            Convolver convolver;
            juce::Logger::setCurrentLogger (nullptr);
            if (convolver.hasBackgroundThread())
                return 2;
            if (! lines.said.contains ("background thread cannot start"))
                return 3;
            if (! convolver.init (64, 1024, impulse.data(), impulse.size()) || ! convolver.hasLongBlockStage())
                return 4;
            for (size_t done = 0; done < input.size(); done += 64)
                convolver.process (input.data() + done, output.data() + done, 64);
            return relativeError (output, expected) < tolerance ? 0 : 5;
        });

    ASSERT_NE (run.outcome, ThreadlessRun::capDidNotHold) << "a thread still started under the cap";
    ASSERT_EQ (run.outcome, ThreadlessRun::exited) << "hung or crashed (" << run.status << ")";
    EXPECT_EQ (run.status, 0) << "2: it claims a thread, 3: it said nothing, 4: init failed, 5: wrong output";
}

} // namespace
