#include "engine/audio/OfflineAudioDevice.h"
#include "support/TestSignals.h"
#include "support/engine/CraftedWav.h"
#include "support/engine/WavFiles.h"

#include <gtest/gtest.h>

#include <atomic>
#include <unistd.h>

namespace
{

using korvane::test::readWav;
using korvane::test::TestSignals;
using korvane::test::writeWav;

/** Copies input 0 to every output and remembers how it was called. */
struct PassThrough : juce::AudioIODeviceCallback
{
    void audioDeviceIOCallbackWithContext (const float* const* in, int numIn, float* const* out, int numOut,
                                           int numSamples, const juce::AudioIODeviceCallbackContext&) override
    {
        for (int ch = 0; ch < numOut; ++ch)
        {
            if (numIn > 0)
                juce::FloatVectorOperations::copy (out[ch], in[0], numSamples);
            else
                juce::FloatVectorOperations::clear (out[ch], numSamples);
        }
        blocks++;
        lastBlockSize = numSamples;
    }
    void audioDeviceAboutToStart (juce::AudioIODevice* d) override { startedRate = d->getCurrentSampleRate(); }
    void audioDeviceStopped() override { stopped = true; }

    std::atomic<int> blocks{0};
    std::atomic<int> lastBlockSize{0};
    double startedRate = 0;
    std::atomic<bool> stopped{false};
};

struct OfflineDeviceTest : ::testing::Test
{
    juce::TemporaryFile input{".wav"}, output{".wav"};

    /** Settings that play the input file as fast as the blocks run into the output file. */
    OfflineDeviceSettings fileToFile() const
    {
        OfflineDeviceSettings settings;
        settings.inputFile = input.getFile();
        settings.outputFile = output.getFile();
        settings.paced = false;
        return settings;
    }

    /** Opens a device with one input and two outputs. */
    static juce::String openMonoToStereo (OfflineAudioIODevice& device, double rate, int blockSize)
    {
        juce::BigInteger ins, outs;
        ins.setRange (0, 1, true);
        outs.setRange (0, 2, true);
        return device.open (ins, outs, rate, blockSize);
    }
};

TEST_F (OfflineDeviceTest, DeviceManagerPlaysAFileThroughTheCallbackIntoAFile)
{
    const auto tone = TestSignals::sine (440.0, 48000.0, 12000, 0.25f);
    writeWav (input.getFile(), tone, 48000.0);

    OfflineDeviceSettings settings;
    settings.inputFile = input.getFile();
    settings.outputFile = output.getFile();
    settings.paced = false;
    settings.defaultSampleRate = 48000.0;

    PassThrough callback;
    {
        juce::AudioDeviceManager manager;
        manager.getAvailableDeviceTypes(); // the manager makes its own types first
        manager.addAudioDeviceType (std::make_unique<OfflineAudioIODeviceType> (settings));
        // The callback goes in before the device opens, so no input is played before it listens.
        manager.addAudioCallback (&callback);
        manager.setCurrentAudioDeviceType (OfflineAudioIODeviceType::typeName, true);
        auto setup = manager.getAudioDeviceSetup();
        setup.sampleRate = 48000.0;
        setup.bufferSize = 256;
        setup.inputChannels.setRange (0, 1, true);
        setup.outputChannels.setRange (0, 2, true);
        setup.useDefaultInputChannels = setup.useDefaultOutputChannels = false;
        ASSERT_EQ (manager.setAudioDeviceSetup (setup, true), juce::String());

        auto* device = dynamic_cast<OfflineAudioIODevice*> (manager.getCurrentAudioDevice());
        ASSERT_NE (device, nullptr);
        EXPECT_EQ (device->getTypeName(), juce::String ("Offline"));
        ASSERT_TRUE (device->waitForEndOfInput (4, 10000));
        manager.removeAudioCallback (&callback);
        EXPECT_EQ (callback.startedRate, 48000.0);
        EXPECT_EQ (callback.lastBlockSize.load(), 256);
        manager.closeAudioDevice();
    }
    EXPECT_TRUE (callback.stopped.load());

    double rate = 0;
    const auto written = readWav (output.getFile(), rate);
    EXPECT_EQ (rate, 48000.0);
    ASSERT_EQ (written.getNumChannels(), 2);
    ASSERT_GE (written.getNumSamples(), (int) tone.size());
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < (int) tone.size(); i += 97)
            ASSERT_EQ (written.getSample (ch, i), tone[(size_t) i]) << ch << " " << i;
    // After a non-looping input, silence.
    EXPECT_EQ (written.getMagnitude (0, (int) tone.size(), written.getNumSamples() - (int) tone.size()), 0.0f);
}

TEST_F (OfflineDeviceTest, LoopedInputStartsAgain)
{
    std::vector<float> ramp (1000);
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = (float) i / 1000.0f;
    writeWav (input.getFile(), ramp, 44100.0);

    auto settings = fileToFile();
    settings.loopInput = true;

    PassThrough callback;
    {
        OfflineAudioIODevice device ("Offline", settings);
        ASSERT_EQ (openMonoToStereo (device, 44100.0, 128), juce::String());
        device.start (&callback);
        while (device.getNumCallbacks() < 40)
            juce::Thread::sleep (1);
        EXPECT_FALSE (device.hasFinishedInput());
        device.stop();
        device.close();
    }

    double rate = 0;
    const auto written = readWav (output.getFile(), rate);
    ASSERT_GE (written.getNumSamples(), 3000);
    for (int i : {0, 999, 1000, 1500, 2999})
        EXPECT_EQ (written.getSample (1, i), ramp[(size_t) (i % 1000)]) << i;
}

TEST_F (OfflineDeviceTest, AHeldDeviceKeepsItsFilesUntilItIsLetGo)
{
    const auto tone = TestSignals::sine (440.0, 44100.0, 500, 0.25f); // shorter than the held blocks
    writeWav (input.getFile(), tone, 44100.0);

    auto settings = fileToFile();
    settings.startHeld = true;

    PassThrough callback;
    {
        OfflineAudioIODevice device ("Offline", settings);
        ASSERT_EQ (openMonoToStereo (device, 44100.0, 256), juce::String());
        device.start (&callback);
        // Held: called back (at real-time pace) with silence, the input stays where it is.
        while (callback.blocks.load() < 3)
            juce::Thread::sleep (1);
        EXPECT_TRUE (device.isHeld());
        EXPECT_FALSE (device.hasFinishedInput());

        device.setHeld (false);
        ASSERT_TRUE (device.waitForEndOfInput (2, 10000));
        device.stop();
        device.close();
    }

    // Nothing of the held blocks was written: the file starts with the input's first sample.
    double rate = 0;
    const auto written = readWav (output.getFile(), rate);
    ASSERT_GE (written.getNumSamples(), (int) tone.size());
    for (int i = 0; i < (int) tone.size(); i += 37)
        ASSERT_EQ (written.getSample (0, i), tone[(size_t) i]) << i;
}

/** Checks that input 0 carries the sample pattern of sampleAt, in order, and silence after its end. */
struct PatternChecker : juce::AudioIODeviceCallback
{
    static float sampleAt (juce::int64 i) { return (float) ((i * 7919) % 20011 - 10005) / 16384.0f; }

    explicit PatternChecker (juce::int64 lengthToExpect)
        : length (lengthToExpect)
    {
    }

    void audioDeviceIOCallbackWithContext (const float* const* in, int, float* const* out, int numOut, int numSamples,
                                           const juce::AudioIODeviceCallbackContext&) override
    {
        for (int i = 0; i < numSamples; ++i, ++position)
        {
            const float expected = position < length ? sampleAt (position) : 0.0f;
            if (in[0][i] != expected && firstWrong.load() < 0)
                firstWrong = position;
        }
        for (int ch = 0; ch < numOut; ++ch)
            juce::FloatVectorOperations::clear (out[ch], numSamples);
    }
    void audioDeviceAboutToStart (juce::AudioIODevice*) override {}
    void audioDeviceStopped() override {}

    const juce::int64 length;
    juce::int64 position = 0; // the callback thread's
    std::atomic<juce::int64> firstWrong{-1};
};

TEST_F (OfflineDeviceTest, AFileLongerThanAnyBufferIsPlayedWholeAndInOrder)
{
    // Eleven minutes at 8 kHz: the device once stopped reading at ten minutes without a word.
    constexpr double fileRate = 8000.0;
    const auto length = (juce::int64) (11 * 60 * fileRate);
    {
        input.getFile().deleteFile();
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> w (
            wav.createWriterFor (new juce::FileOutputStream (input.getFile()), fileRate, 1, 32, {}, 0));
        ASSERT_NE (w, nullptr);
        std::vector<float> chunk (65536);
        for (juce::int64 done = 0; done < length;)
        {
            const int n = (int) juce::jmin ((juce::int64) chunk.size(), length - done);
            for (int i = 0; i < n; ++i)
                chunk[(size_t) i] = PatternChecker::sampleAt (done + i);
            const float* channels[] = {chunk.data()};
            ASSERT_TRUE (w->writeFromFloatArrays (channels, 1, n));
            done += n;
        }
    }

    auto settings = fileToFile();
    settings.outputFile = juce::File();
    PatternChecker checker (length);
    OfflineAudioIODevice device ("Offline", settings);
    ASSERT_EQ (openMonoToStereo (device, 44100.0, 1000), juce::String());
    device.start (&checker);
    ASSERT_TRUE (device.waitForEndOfInput (2, 60000));
    device.stop();
    device.close();
    EXPECT_GE (checker.position, length);
    EXPECT_EQ (checker.firstWrong.load(), -1) << "of " << length << " samples";
}

TEST_F (OfflineDeviceTest, MissingInputIsSilenceAndBadInputIsAnError)
{
    OfflineDeviceSettings settings;
    settings.inputFile = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("no-such-input.wav");
    settings.paced = false;
    OfflineAudioIODevice silent ("Offline", settings);
    EXPECT_EQ (openMonoToStereo (silent, 44100.0, 256), juce::String());
    EXPECT_TRUE (silent.hasFinishedInput());
    silent.close();

    input.getFile().replaceWithText ("this is not audio");
    settings.inputFile = input.getFile();
    OfflineAudioIODevice broken ("Offline", settings);
    EXPECT_TRUE (openMonoToStereo (broken, 44100.0, 256).startsWith ("Cannot read the input file"));
    EXPECT_FALSE (broken.isOpen());

    // A header claiming 0x8000 channels of 72 bits once made the device try a huge allocation and abort.
    korvane::test::writeBytes (input.getFile(), korvane::test::soundWav ({1, 0x8000, 44100, 72}, 0));
    OfflineAudioIODevice crafted ("Offline", settings);
    const auto error = openMonoToStereo (crafted, 44100.0, 256);
    EXPECT_TRUE (error.startsWith ("Cannot read the input file")) << error;
    EXPECT_TRUE (error.contains ("32768 channels")) << error;
    EXPECT_FALSE (crafted.isOpen());
}

TEST_F (OfflineDeviceTest, AnInputWhoseDataLengthLiesPlaysWhatTheFileHolds)
{
    const korvane::test::WavFormat format{3, 1, 44100, 32};
    korvane::test::writeBytes (input.getFile(),
                               korvane::test::riffFile ({korvane::test::WavBytes::chunk ("fmt ", format.body()),
                                                         korvane::test::rampData (format, 300, 0x7fffffff)}));
    auto settings = fileToFile();
    settings.outputFile = juce::File();
    OfflineAudioIODevice device ("Offline", settings);
    ASSERT_EQ (openMonoToStereo (device, 44100.0, 256), juce::String());
    PassThrough callback;
    device.start (&callback);
    EXPECT_TRUE (device.waitForEndOfInput (0, 5000)) << "300 frames are played, not the 2 GB the header claims";
    device.stop();
}

TEST_F (OfflineDeviceTest, AnInputCutShortWhileItPlaysEndsThereAndSaysSo)
{
    // Ten seconds: the ring holds the first three when the device opens, the rest is read as it plays.
    const auto tone = TestSignals::sine (440.0, 44100.0, 441000, 0.25f);
    writeWav (input.getFile(), tone, 44100.0);

    auto settings = fileToFile();
    settings.startHeld = true;
    settings.tailMsAfterInput = 0; // the output holds what was played of the input, no more
    PassThrough callback;
    OfflineAudioIODevice device ("Offline", settings);
    ASSERT_EQ (openMonoToStereo (device, 44100.0, 512), juce::String());
    device.start (&callback);
    EXPECT_EQ (device.getInputProblem(), juce::String());

    // Cut to five seconds while it streams (as a recording program overwriting it, or a full disk).
    ASSERT_EQ (::truncate (input.getFile().getFullPathName().toRawUTF8(), 44 + 4 * 5 * 44100), 0);
    device.setHeld (false);
    ASSERT_TRUE (device.waitForEndOfInput (2, 20000)) << "the input ends where it was cut";
    device.stop();
    device.close();

    const auto problem = device.getInputProblem();
    EXPECT_TRUE (problem.contains ("was cut short while it played")) << problem;
    EXPECT_TRUE (problem.contains (input.getFile().getFullPathName())) << problem;
    // What was played is the recording, up to the cut at the latest; not its old length of silence.
    double rate = 0;
    const auto written = readWav (output.getFile(), rate);
    EXPECT_LE (written.getNumSamples(), 5 * 44100 + 4096);
    EXPECT_GE (written.getNumSamples(), 2 * 44100);
    for (int i = 0; i < written.getNumSamples() - 4096; i += 997)
        ASSERT_EQ (written.getSample (0, i), tone[(size_t) i]) << i;
}

TEST_F (OfflineDeviceTest, WithATailTheOutputHoldsTheInputAndTheTailWhateverRunsAfter)
{
    // 12345 frames fill no whole block of any size below.
    const auto tone = TestSignals::sine (440.0, 48000.0, 12345, 0.25f);
    writeWav (input.getFile(), tone, 48000.0);

    juce::MemoryBlock first;
    for (const int blockSize : {256, 1000, 64})
    {
        SCOPED_TRACE (blockSize);
        auto settings = fileToFile();
        settings.tailMsAfterInput = 250;
        PassThrough callback;
        {
            OfflineAudioIODevice device ("Offline", settings);
            ASSERT_EQ (openMonoToStereo (device, 48000.0, blockSize), juce::String());
            device.start (&callback);
            for (int waited = 0; ! device.hasPlayedTail() && waited < 10000; waited += 1)
                juce::Thread::sleep (1);
            ASSERT_TRUE (device.hasPlayedTail());
            // Unpaced, hundreds of blocks more run meanwhile: none of them is written.
            const auto blocks = callback.blocks.load();
            while (callback.blocks.load() < blocks + 200)
                juce::Thread::sleep (1);
            device.stop();
            device.close();
        }

        double rate = 0;
        const auto written = readWav (output.getFile(), rate);
        ASSERT_EQ (written.getNumSamples(), 12345 + 12000);
        for (int i = 0; i < written.getNumSamples(); i += 101)
            ASSERT_EQ (written.getSample (1, i), i < 12345 ? tone[(size_t) i] : 0.0f) << i;

        juce::MemoryBlock bytes;
        ASSERT_TRUE (output.getFile().loadFileAsData (bytes));
        if (first.isEmpty())
            first = bytes;
        EXPECT_EQ (bytes, first) << "every run of the file writes the same file";
    }
}

TEST (OfflineDeviceType, OffersOneDeviceAndOnlyItsOwnName)
{
    OfflineAudioIODeviceType type;
    EXPECT_EQ (type.getDeviceNames(), juce::StringArray ("Offline"));
    std::unique_ptr<juce::AudioIODevice> device (type.createDevice ("Offline", {}));
    ASSERT_NE (device, nullptr);
    EXPECT_EQ (type.getIndexOfDevice (device.get(), false), 0);
    EXPECT_EQ (std::unique_ptr<juce::AudioIODevice> (type.createDevice ("Something else", {})), nullptr);
    EXPECT_EQ (device->getOutputChannelNames().size(), 2);
    EXPECT_EQ (device->getInputChannelNames().size(), 1);
}

} // namespace

/** A device whose own parts are gone before the base destructor runs, as a test device type's are. */
struct DerivedOfflineDevice : OfflineAudioIODevice
{
    DerivedOfflineDevice()
        : OfflineAudioIODevice ("Derived", {})
    {
    }
    juce::Array<int> getAvailableBufferSizes() override { return {64}; }
};

TEST (OfflineDeviceLifetime, ADerivedDeviceDestroyedAsItStartsOrCallsBackStopsItsThreadFirst)
{
    // Run under ThreadSanitizer: a callback thread that was the device itself read the device's vtable
    // (to call its run) while a derived device was being taken apart. Destroyed at once after opening,
    // the thread has often not started its loop yet.
    for (int round = 0; round < 20; ++round)
    {
        PassThrough callback;
        auto device = std::make_unique<DerivedOfflineDevice>();
        juce::BigInteger outs;
        outs.setRange (0, 2, true);
        ASSERT_EQ (device->open ({}, outs, 48000.0, 64), "");
        const bool callsBack = round % 2 == 1;
        if (callsBack)
        {
            device->start (&callback);
            while (callback.blocks.load() < 2)
                juce::Thread::yield();
        }
        device.reset();
        EXPECT_EQ (callback.stopped.load(), callsBack);
    }
}
