/*
 * Checks the convolution processor against direct convolution, along with the impulse loading
 * helpers and the source that plays a buffer. A typical test writes an impulse as a WAV file,
 * builds a processor on it with prepareProcessor, feeds signals through runBlocks and compares the
 * output within a small relative error. Preparation loads the impulse, so channel count, length,
 * gain and load error are read after it. A processor carries the tail of earlier input into later
 * blocks, so tests that need a clean start use a new processor or input that leaves no tail.
 */
#include "engine/plugins/effects/convolution/ConvolverProcessor.h"
#include "engine/plugins/effects/convolution/FloatBufferSource.h"
#include "engine/plugins/effects/convolution/ImpulseResponseLoading.h"

#include "support/AllocationCounter.h"
#include "support/TestSignals.h"
#include "support/engine/CraftedWav.h"
#include "support/engine/DirectConvolution.h"
#include "support/engine/ImpulseFileWriting.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

using korvane::test::AllocationCounter;
using korvane::test::directConvolution;
using korvane::test::peakOf;
using korvane::test::relativeError;
using korvane::test::TestSignals;
using korvane::test::writeImpulseWav;

namespace
{

using Channels = std::vector<std::vector<float>>;

/** A folder of impulse files for one test, removed afterwards. */
class ConvolverProcessorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = scratch.getFile();
        // The assertion ends the test before its body runs, since without the folder the impulse
        // files could not be written and later checks would fail for a less obvious reason.
        ASSERT_TRUE (folder.isDirectory());
    }

    /** Writes the channels as a WAV file in the folder (32-bit float unless told otherwise). */
    juce::File writeWav (const juce::String& name, double rate, const Channels& channels, int bits = 32)
    {
        // Float samples come back from the file unchanged, where 16 bits would round them. Tests
        // that compare exact values rely on the default.
        return writeImpulseWav (folder.getChildFile (name), rate, channels, bits);
    }

    korvane::test::TemporaryFolder scratch{"korvane-convolver-test"};
    juce::File folder;
};

/** Prepares a processor as its owning effect does: two inputs and two outputs, then prepareToPlay. */
std::unique_ptr<ConvolverProcessor> prepareProcessor (const juce::File& file, double rate, int blockSize)
{
    // Once this function returns, the getters describe the loaded impulse. A file that fails to
    // load still gives a working processor; the failure shows in getLoadError and in silent
    // output.
    auto processor = std::make_unique<ConvolverProcessor> (file);
    processor->setPlayConfigDetails (2, 2, rate, blockSize);
    processor->prepareToPlay (rate, blockSize);
    return processor;
}

/** Runs left and right through the processor in blocks, returning both output channels. afterBlock,
    when given, is called after each block; allocations, when given, receives the number of heap
    allocations made inside processBlock. */
Channels runBlocks (ConvolverProcessor& processor, const std::vector<float>& left, const std::vector<float>& right,
                    int blockSize, const std::function<void()>& afterBlock = {}, std::size_t* allocations = nullptr)
{
    // The loop is driven by the length of left, so right must hold at least as many samples. The
    // output is as long as the input, which cuts off the tail that would ring on after it.
    Channels out (2, std::vector<float> (left.size()));
    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;

    for (size_t start = 0; start < left.size(); start += (size_t) blockSize)
    {
        // The last block takes what remains: 2000 samples in blocks of 256 give seven full blocks
        // and one of 208.
        const int n = (int) std::min<size_t> ((size_t) blockSize, left.size() - start);
        // The last argument keeps the existing allocation when the block shrinks. The buffer was
        // made with blockSize samples and n is at most that, so it fits.
        block.setSize (2, n, false, false, true);
        block.copyFrom (0, 0, left.data() + start, n);
        block.copyFrom (1, 0, right.data() + start, n);

        {
            // The scope holds processBlock alone. The copies and afterBlock stay outside, because
            // a callback that stores results may allocate and would spoil the count.
            AllocationCounter counter;
            processor.processBlock (block, midi);

            // Counts are added up over the blocks, so the caller has to start from zero.
            if (allocations != nullptr)
                *allocations += counter.getCount();
        }

        if (afterBlock)
            afterBlock();

        // processBlock works in place, so the block now holds output instead of input.
        for (int c = 0; c < 2; ++c)
            std::copy (block.getReadPointer (c), block.getReadPointer (c) + n, out[(size_t) c].begin() + (long) start);
    }

    return out;
}

// The vector is taken by value, so the caller's signal keeps its level and can serve again as
// input or reference.
std::vector<float> scaled (std::vector<float> v, float factor)
{
    for (auto& s : v)
        s *= factor;

    return v;
}

std::vector<float> decayingNoise (int length, unsigned seed)
{
    auto v = TestSignals::noise (44100.0, length, 0.3f, seed);

    // The factor falls from 1 at the first sample to about exp (-4) = 0.018 at the last, whatever
    // the length.
    for (int i = 0; i < length; ++i)
        v[(size_t) i] *= std::exp (-4.0f * (float) i / (float) length);

    return v;
}

//==============================================================================
TEST_F (ConvolverProcessorTest, UnitAndGainImpulsesScaleTheInputAsTheNormalisingGainSays)
{
    // The gain is 1 divided by the square root of the impulse's energy, but at most 1. An impulse
    // of 2.0 has energy 4, so the gain is 0.5 and the output factor 2.0 * 0.5 = 1. An impulse of
    // 0.5 is not raised: the gain stays 1 and the output factor is 0.5.
    struct GainCase
    {
        float impulse, expectedGain, outputFactor;
    };

    const auto left = TestSignals::noise (44100.0, 2000, 0.5f, 1);
    const auto right = TestSignals::sine (300.0, 44100.0, 2000, 0.4f);

    for (auto c : {GainCase{1.0f, 1.0f, 1.0f}, GainCase{0.5f, 1.0f, 0.5f}, GainCase{2.0f, 0.5f, 1.0f}})
    {
        // Each round overwrites the same file, so a new processor is needed to load the new
        // impulse.
        auto file = writeWav ("gain.wav", 44100.0, {{c.impulse}});
        auto processor = prepareProcessor (file, 44100.0, 256);
        EXPECT_EQ (processor->getImpulseChannels(), 1);
        EXPECT_NEAR (processor->getGain(), c.expectedGain, 1e-7) << "impulse " << c.impulse;

        // Distinct channels, then identical ones (the shortcut path).
        for (auto* second : {&right, &left})
        {
            // The same processor runs twice in a row. An impulse of one sample has no tail, so
            // nothing from the first run reaches the second.
            const auto out = runBlocks (*processor, left, *second, 256);
            EXPECT_LT (relativeError (out[0], scaled (left, c.outputFactor)), 1e-6) << "impulse " << c.impulse;
            EXPECT_LT (relativeError (out[1], scaled (*second, c.outputFactor)), 1e-6) << "impulse " << c.impulse;
        }
    }
}

TEST_F (ConvolverProcessorTest, ImpulsesAreResampledToTheDeviceRateAndTheGainFollowsTheRate)
{
    // Quiet enough that the normalising gain is 1, so the gain is 44100 / device rate alone.
    auto impulse = scaled (decayingNoise (1000, 3), 0.01f);
    auto file = writeWav ("48k.wav", 48000.0, {impulse});

    // The 1000 samples at 48000 Hz become 1000 * 44100 / 48000 = 918.75, so 919, and at 88200 Hz
    // 1837.5, so 1838. At 48000 Hz the length stays 1000.
    struct RateCase
    {
        double deviceRate;
        int expectedLength;
        double expectedGain;
    };

    for (auto c :
         {RateCase{44100.0, 919, 1.0}, RateCase{88200.0, 1838, 0.5}, RateCase{48000.0, 1000, 44100.0 / 48000.0}})
    {
        // At 88200 Hz the impulse has twice as many samples as at 44100 Hz, and their sum would
        // make the output twice as loud. The gain of 44100 / 88200 = 0.5 balances that.
        auto processor = prepareProcessor (file, c.deviceRate, 512);
        EXPECT_EQ (processor->getImpulseLength(), c.expectedLength) << c.deviceRate;
        EXPECT_NEAR (processor->getGain(), c.expectedGain, 1e-9) << c.deviceRate;
    }
}

TEST (ImpulseResponseLoading, ResamplingKeepsTheWaveformAtTheNewRate)
{
    // The signal lasts 0.1 s: 4800 samples at 48000 Hz, which have to become 4410 at 44100 Hz.
    auto sine48 = TestSignals::sine (200.0, 48000.0, 4800, 0.5f);
    FloatBuffer::Ptr buffer = new FloatBuffer (sine48.size());
    buffer->samples = sine48;

    auto resampled = ImpulseResponseLoading::resampleImpulse (buffer, 48000.0, 44100.0);
    ASSERT_NE (resampled, nullptr);
    ASSERT_EQ (resampled->getLength(), 4410);

    // The reference is the same sine made directly at the new rate, so samples with equal index
    // can be compared.
    const auto sine44 = TestSignals::sine (200.0, 44100.0, 4410, 0.5f);
    double worst = 0.0;

    // Away from the ends, where the interpolator starts and runs out of input.
    for (int i = 100; i < 4300; ++i)
        worst = std::max (worst, (double) std::abs (resampled->samples[(size_t) i] - sine44[(size_t) i]));

    // The bound is 4 percent of the amplitude, which allows for interpolation error but not for a
    // noticeable delay. At 200 Hz a shift of two samples changes the value by up to about 0.028
    // and would fail.
    EXPECT_LT (worst, 0.02);
    // With equal rates the same buffer comes back and not a copy, so writing to the result would
    // also change the source.
    EXPECT_EQ (ImpulseResponseLoading::resampleImpulse (buffer, 48000.0, 48000.0).get(), buffer.get());
    EXPECT_EQ (ImpulseResponseLoading::resampleImpulse (nullptr, 48000.0, 44100.0), nullptr);
}

TEST_F (ConvolverProcessorTest, StereoImpulseConvolvesTheMonoSumSoLeftOnlyInputReachesBothSides)
{
    // Different seeds give two different impulses, so exchanged output channels would show up in
    // the comparison.
    const auto h0 = decayingNoise (700, 4);
    const auto h1 = decayingNoise (700, 5);
    auto file = writeWav ("stereo.wav", 44100.0, {h0, h1});

    const auto left = TestSignals::noise (44100.0, 4000, 0.5f, 6);
    const auto right = TestSignals::sine (440.0, 44100.0, 4000, 0.3f);
    const auto silent = TestSignals::silence (4000);

    auto processor = prepareProcessor (file, 44100.0, 256);
    ASSERT_EQ (processor->getImpulseChannels(), 2);
    // The gain is taken from the processor, which leaves this test to check the routing and not
    // the value of the gain.
    const float g = (float) processor->getGain();

    std::vector<float> sum (left.size());

    // The input to both convolutions is the mean of the two sides: samples of 0.4 and 0.2 give
    // 0.3.
    for (size_t i = 0; i < sum.size(); ++i)
        sum[i] = 0.5f * (left[i] + right[i]);

    const auto out = runBlocks (*processor, left, right, 256);
    EXPECT_LT (relativeError (out[0], scaled (directConvolution (sum, h0), g)), 1e-5);
    EXPECT_LT (relativeError (out[1], scaled (directConvolution (sum, h1), g)), 1e-5);

    // Left alone gives the same as the same signal on both sides at half amplitude.
    auto leftOnly = prepareProcessor (file, 44100.0, 256);
    // Two processors are used so that the tail of one run cannot reach the other.
    auto bothHalf = prepareProcessor (file, 44100.0, 256);
    const auto a = runBlocks (*leftOnly, left, silent, 256);
    const auto b = runBlocks (*bothHalf, scaled (left, 0.5f), scaled (left, 0.5f), 256);

    for (int c = 0; c < 2; ++c)
    {
        // Without the peak check two silent outputs would pass as equal.
        EXPECT_GT (peakOf (a[(size_t) c]), 0.01f);
        EXPECT_LT (relativeError (a[(size_t) c], b[(size_t) c]), 1e-6);
    }
}

TEST_F (ConvolverProcessorTest, IdenticalChannelsAreDetectedOnEveryBlockAndSwitchingStaysExact)
{
    const auto h = decayingNoise (1500, 7);
    auto file = writeWav ("mono.wav", 44100.0, {h});
    auto processor = prepareProcessor (file, 44100.0, 256);
    ASSERT_EQ (processor->getImpulseChannels(), 1);
    const float g = (float) processor->getGain();

    // Identical (after a silent first block), then different, then identical long enough for the
    // right convolver to hold only silence again.
    const int identical1 = 10 * 256, different = 20 * 256, identical2 = 150 * 256;
    // In blocks of 256, block 0 is silent, blocks 1 to 10 are identical, 11 to 30 different and 31
    // to 180 identical again. The indices into shortcut below follow this count.
    auto left = TestSignals::silence (256);
    TestSignals::append (left, TestSignals::noise (44100.0, identical1 + different + identical2, 0.5f, 8));
    auto right = left;
    const auto other = TestSignals::sine (330.0, 44100.0, different, 0.4f);

    // The offset skips the silent block and the first identical stretch, so right differs from
    // left in blocks 11 to 30 and matches it elsewhere.
    for (int i = 0; i < different; ++i)
        right[(size_t) (256 + identical1 + i)] = other[(size_t) i];

    std::vector<bool> shortcut;
    // The callback runs after each block, so shortcut[i] tells which path block i took.
    const auto out = runBlocks (*processor, left, right, 256, [&] { shortcut.push_back (processor->isDualMono()); });

    EXPECT_TRUE (shortcut[0]);                // silence on both sides
    EXPECT_TRUE (shortcut[5]);                // identical signal
    EXPECT_FALSE (shortcut[1 + 10 + 5]);      // different
    // Block 36 starts five blocks, or 1280 samples, after the channels became equal again. The
    // impulse has 1500 samples, so the right side still holds a tail of the different input, which
    // copying the left result would lose.
    EXPECT_FALSE (shortcut[1 + 10 + 20 + 5]); // identical, but the right side still rings
    EXPECT_TRUE (shortcut.back());            // rung out: the shortcut is back
    // The comparison runs over the full signal and so covers the blocks where the path changes. A
    // tail lost or doubled there would show up as an error.
    EXPECT_LT (relativeError (out[0], scaled (directConvolution (left, h), g)), 1e-5);
    EXPECT_LT (relativeError (out[1], scaled (directConvolution (right, h), g)), 1e-5);
}

TEST_F (ConvolverProcessorTest, UnusableFilesAndLowRatesGiveSilence)
{
    auto good = writeWav ("good.wav", 44100.0, {{1.0f, 0.5f}});
    auto garbage = folder.getChildFile ("garbage.wav");
    garbage.replaceWithText ("RIFF this is not a wave file at all");
    // At 8000 Hz, 80001 samples are one more than ten seconds hold, while the 80000 used further
    // down last exactly ten.
    auto tooLong = writeWav ("long.wav", 8000.0, {TestSignals::noise (8000.0, 80001, 0.1f, 2)}, 16);

    // Silence comes in two kinds, told apart by expectError. A missing, unreadable or overlong
    // file leaves an error text, while an empty path or a rate of 4000 Hz does not. The low-rate
    // case uses the good file, so the rate alone causes its silence.
    struct FailureCase
    {
        const char* what;
        juce::File file;
        double rate;
        bool expectError;
    };

    for (auto& c : {FailureCase{"rate 4000", good, 4000.0, false},
                    FailureCase{"missing file", folder.getChildFile ("missing.wav"), 44100.0, true},
                    FailureCase{"empty path", juce::File(), 44100.0, false},
                    FailureCase{"unreadable file", garbage, 44100.0, true},
                    FailureCase{"longer than 10 s", tooLong, 44100.0, true}})
    {
        auto processor = prepareProcessor (c.file, c.rate, 256);
        const auto input = TestSignals::noise (c.rate, 1024, 0.5f, 3);
        const auto out = runBlocks (*processor, input, input, 256);

        // The peak is compared with exactly zero, so the dry input must not leak through when no
        // impulse is in use.
        EXPECT_EQ (peakOf (out[0]), 0.0f) << c.what;
        EXPECT_EQ (peakOf (out[1]), 0.0f) << c.what;
        EXPECT_EQ (processor->getLoadError().isNotEmpty(), c.expectError)
            << c.what << ": " << processor->getLoadError();
    }

    // Ten seconds exactly is still accepted.
    auto tenSeconds = writeWav ("ten.wav", 8000.0, {TestSignals::noise (8000.0, 80000, 0.1f, 2)}, 16);
    auto processor = prepareProcessor (tenSeconds, 8000.0, 256);
    EXPECT_TRUE (processor->getLoadError().isEmpty());
    EXPECT_EQ (processor->getImpulseChannels(), 1);
}

TEST_F (ConvolverProcessorTest, ProcessingAllocatesNothingAfterPreparation)
{
    // The mono file has another rate than the device, so its resampling has to be finished before
    // processing starts. The stereo file covers the case without resampling.
    const auto mono = writeWav ("mono.wav", 48000.0, {decayingNoise (3000, 1)});
    const auto stereo = writeWav ("stereo.wav", 44100.0, {decayingNoise (20000, 2), decayingNoise (20000, 3)});
    const auto input = TestSignals::noise (44100.0, 256, 0.5f, 4);
    // This differs from input so that the shortcut for identical channels is not taken and the
    // mono impulse is convolved for both sides.
    const auto other = TestSignals::sine (200.0, 44100.0, 256, 0.5f);

    for (auto& file : {mono, stereo})
    {
        auto processor = prepareProcessor (file, 44100.0, 256);
        juce::AudioBuffer<float> block (2, 256);
        juce::MidiBuffer midi;
        block.copyFrom (0, 0, input.data(), 256);
        block.copyFrom (1, 0, other.data(), 256);
        processor->processBlock (block, midi); // warm-up

        AllocationCounter counter;
        // The warm-up replaced the input with output, so the channels are filled again. These
        // copies go into existing memory and add nothing to the count.
        block.copyFrom (0, 0, input.data(), 256);
        block.copyFrom (1, 0, other.data(), 256);
        processor->processBlock (block, midi);
        EXPECT_EQ (counter.getCount(), 0u) << file.getFileName();
    }
}

TEST_F (ConvolverProcessorTest, BlocksLongerThanAnnouncedAreConvolvedInPartsWithoutAllocating)
{
    const auto h = decayingNoise (900, 9);
    // The processor is prepared for 128 samples but later receives 1000. That is seven times 128
    // plus 104, so splitting it leaves a shorter last part to handle.
    auto processor = prepareProcessor (writeWav ("mono.wav", 44100.0, {h}), 44100.0, 128);
    const float g = (float) processor->getGain();
    const auto left = TestSignals::noise (44100.0, 3000, 0.5f, 10);
    const auto right = TestSignals::sine (500.0, 44100.0, 3000, 0.5f);

    // The warm-up uses silence, which leaves no tail, so the run below can be compared from its
    // first sample.
    runBlocks (*processor, TestSignals::silence (128), TestSignals::silence (128), 128); // warm-up

    std::size_t count = 0;
    const auto out = runBlocks (*processor, left, right, 1000, {}, &count);

    EXPECT_LT (relativeError (out[0], scaled (directConvolution (left, h), g)), 1e-5);
    EXPECT_LT (relativeError (out[1], scaled (directConvolution (right, h), g)), 1e-5);
    EXPECT_EQ (count, 0u);
}

//==============================================================================
TEST (ImpulseResponseLoading, PaddingAndNormalisationWorkOnTheLongestAndLoudestChannel)
{
    FloatBuffer::Ptr shortOne = new FloatBuffer (3);
    shortOne->samples = {0.6f, 0.8f, 0.0f}; // energy 1
    FloatBuffer::Ptr longOne = new FloatBuffer (5);
    longOne->samples = {0.1f, 0.1f, 0.1f, 0.1f, 0.1f}; // energy 0.05
    std::vector<FloatBuffer::Ptr> buffers{shortOne, longOne};

    ImpulseResponseLoading::padImpulsesToLongest (buffers);
    ASSERT_EQ (buffers[0]->getLength(), 5);
    EXPECT_EQ (buffers[0]->samples, (std::vector<float>{0.6f, 0.8f, 0.0f, 0.0f, 0.0f}));
    // The longest buffer stays the same object and is not replaced by a copy.
    EXPECT_EQ (buffers[1].get(), longOne.get());

    // The loudest channel alone sets the gain. Adding up the energies would give 1.05 and a gain
    // of about 0.976, which this check rules out.
    EXPECT_FLOAT_EQ (ImpulseResponseLoading::impulseNormalisationGain (buffers), 1.0f);

    buffers[0]->samples = {2.0f, 0.0f, 0.0f, 0.0f, 0.0f}; // energy 4: gain 0.5
    EXPECT_FLOAT_EQ (ImpulseResponseLoading::impulseNormalisationGain (buffers), 0.5f);

    // A silent impulse has energy 0, by whose root nothing can be divided, and a missing one has
    // no samples at all. Both leave the gain at 1, as does an empty list.
    std::vector<FloatBuffer::Ptr> silentAndMissing{new FloatBuffer (4), nullptr};
    EXPECT_FLOAT_EQ (ImpulseResponseLoading::impulseNormalisationGain (silentAndMissing), 1.0f);
    EXPECT_FLOAT_EQ (ImpulseResponseLoading::impulseNormalisationGain ({}), 1.0f);
}

TEST (ImpulseResponseLoading, EnvelopeLeavesSamplesAloneWithItsDefaultsAndFadesWhenAsked)
{
    std::vector<float> samples (100, 1.0f);
    ImpulseResponseLoading::applyImpulseEnvelope (samples.data(), 100, 0.0, 0.0, 0.0);

    for (auto s : samples)
        EXPECT_FLOAT_EQ (s, 1.0f);

    // The 0.5 makes the fade-in cover half of the 100 samples: it starts at 0, reaches 25 / 50 =
    // 0.5 at sample 25 and is over by sample 60. The samples are still 1.0 from the call above, so
    // they show the envelope itself.
    ImpulseResponseLoading::applyImpulseEnvelope (samples.data(), 100, 0.5, 1.0, 0.0);
    EXPECT_FLOAT_EQ (samples[0], 0.0f);
    EXPECT_FLOAT_EQ (samples[25], 0.5f);
    EXPECT_FLOAT_EQ (samples[60], 1.0f);

    // A fraction above 1 stays within the samples.
    ImpulseResponseLoading::applyImpulseEnvelope (samples.data(), 100, 3.0, 1.0, 0.0);
    // A null pointer has to be turned away even though the length says 100. The check is that the
    // call returns.
    ImpulseResponseLoading::applyImpulseEnvelope (nullptr, 100, 0.5, 1.0, 0.0);
}

TEST_F (ConvolverProcessorTest, ReadingChannelsOfAFile)
{
    // The values are sums of powers of two stored as floats, so the samples read back can be
    // compared exactly.
    auto file = writeWav ("two.wav", 22050.0, {{0.25f, 0.5f}, {-0.75f, 1.0f}});
    double rate = 0.0;
    juce::String error;

    auto right = ImpulseResponseLoading::readImpulseChannel (file, 1, rate, error);
    ASSERT_NE (right, nullptr);
    EXPECT_EQ (right->samples, (std::vector<float>{-0.75f, 1.0f}));
    EXPECT_EQ (rate, 22050.0);

    // A null result has two meanings, told apart by the error text: empty when the file has no
    // such channel, filled when the file was refused.
    EXPECT_EQ (ImpulseResponseLoading::readImpulseChannel (file, 2, rate, error), nullptr);
    EXPECT_TRUE (error.isEmpty()) << "a missing channel is no error: the caller falls back to channel 0";
}

TEST_F (ConvolverProcessorTest, CraftedAndNonFiniteImpulsesAreRefusedWithTheirReason)
{
    using korvane::test::WavBytes;
    const korvane::test::WavFormat format{1, 1, 44100, 16};
    const auto formatChunk = WavBytes::chunk ("fmt ", format.body());
    // The two format chunks are identical, so the refusal rests on there being two and not on a
    // conflict between them.
    const auto twoFormats = korvane::test::riffFile ({formatChunk, formatChunk, korvane::test::rampData (format, 64)});

    // The value 3e38 is still finite, as the largest float is about 3.4e38, but its square
    // overflows a float. A check for finite samples would let it through, so loudness needs a
    // limit of its own.
    const struct
    {
        const char* name;
        juce::File file;
        const char* problem;
    } cases[] = {
        {"two fmt chunks", korvane::test::writeBytes (folder.getChildFile ("twice.wav"), twoFormats), "more than one"},
        {"a NaN sample", writeWav ("nan.wav", 44100.0, {{0.5f, std::numeric_limits<float>::quiet_NaN(), 0.1f}}),
         "not finite"},
        {"an infinite sample",
         writeWav ("inf.wav", 44100.0, {{0.5f, 0.1f}, {std::numeric_limits<float>::infinity(), 0.0f}}), "not finite"},
        {"samples of 3e38", writeWav ("huge.wav", 44100.0, {std::vector<float> (64, 3.0e38f)}), "too large"},
    };

    for (const auto& c : cases)
    {
        double rate = 0.0;
        juce::String error;
        // The infinity sits in the second channel of its file, so that is the channel to read
        // directly.
        const int channel = juce::String (c.name) == "an infinite sample" ? 1 : 0;
        EXPECT_EQ (ImpulseResponseLoading::readImpulseChannel (c.file, channel, rate, error), nullptr) << c.name;
        EXPECT_TRUE (error.contains (c.problem)) << c.name << ": " << error;

        // The same file now goes through the whole processor. In the stereo case channel 0 is
        // finite, yet output 0 has to be silent too: one refused channel rejects the whole
        // impulse.
        auto processor = prepareProcessor (c.file, 44100.0, 256);
        const auto input = TestSignals::noise (44100.0, 512, 0.5f, 3);
        const auto out = runBlocks (*processor, input, input, 256);
        EXPECT_EQ (peakOf (out[0]), 0.0f) << c.name << ": a refused impulse gives silence, never NaN";
        EXPECT_TRUE (processor->getLoadError().contains (c.problem)) << c.name << ": " << processor->getLoadError();
    }
}

TEST (FloatBufferSource, DeliversTheSamplesThenSilenceOnChannelZeroOnly)
{
    // Five samples read in blocks of four make the data end inside the second block: first 1 to 4,
    // then 5 followed by three zeros.
    FloatBuffer::Ptr buffer = new FloatBuffer (5);
    buffer->samples = {1.0f, 2.0f, 3.0f, 4.0f, 5.0f};
    FloatBufferSource source (buffer);
    source.prepareToPlay (4, 44100.0);

    juce::AudioBuffer<float> block (2, 4);

    for (int round = 0; round < 2; ++round)
    {
        block.clear();
        // The 9.0 is a marker in the second channel. The source has to overwrite it with silence
        // and not leave the channel as it was.
        block.setSample (1, 0, 9.0f);
        source.getNextAudioBlock (juce::AudioSourceChannelInfo (&block, 0, 4));

        const std::vector<float> expected =
            round == 0 ? std::vector<float>{1, 2, 3, 4} : std::vector<float>{5, 0, 0, 0};

        for (int i = 0; i < 4; ++i)
        {
            EXPECT_EQ (block.getSample (0, i), expected[(size_t) i]) << "round " << round;
            EXPECT_EQ (block.getSample (1, i), 0.0f);
        }
    }

    // The source has run past its end by now, so a first sample of 1.0 afterwards shows that
    // preparing it again rewinds it.
    source.prepareToPlay (4, 44100.0);
    // Start 1 and length 2 address samples 1 and 2 of the block. The offset applies to the
    // destination, so the source still delivers from its own first sample.
    source.getNextAudioBlock (juce::AudioSourceChannelInfo (&block, 1, 2));
    EXPECT_EQ (block.getSample (0, 1), 1.0f);
    EXPECT_EQ (block.getSample (0, 2), 2.0f);
}

} // namespace
