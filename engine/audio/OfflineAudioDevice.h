#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <memory>

/** What the offline audio device reads and writes. */
struct OfflineDeviceSettings
{
    /** A WAV (or other readable) file fed to the inputs; silence when it does not exist. */
    juce::File inputFile;
    /** Start the input again when it ends; otherwise silence follows it. */
    bool loopInput = false;
    /** Where the outputs are written as a 32-bit float WAV; nowhere when empty. */
    juce::File outputFile;
    /** Call back at the pace of real time; otherwise as fast as the callback runs. */
    bool paced = true;
    int numInputChannels = 1;
    int numOutputChannels = 2;
    double defaultSampleRate = 44100.0;
    int defaultBufferSize = 256;
    /** Open held (see OfflineAudioIODevice::setHeld), so that nothing of the files is lost to whoever
        starts the device before the callback that wants them is attached. */
    bool startHeld = false;
    /** When 0 or more: once the input has been played, the device plays this many milliseconds more and
        then writes no more, so that the output holds exactly the input's length and this tail, however
        long the program runs on (hasPlayedTail then turns true). -1 writes until the device closes. */
    int tailMsAfterInput = -1;
};

/** An audio device without hardware: a thread calls the callback once per block, at real-time pace or
    as fast as it can, with a file or silence as input and a file or nothing as output.

    It is how the program runs on a machine without a sound card, and how audio code is tested. The
    input file is streamed, however long it is: a background reader keeps a ring of a few seconds
    filled (the first seconds are read when the device opens), and the output goes through a
    background writer, so the callback thread does no file I/O and memory stays bounded. Should the
    reader fall behind, the callback thread waits for it rather than play silence: a run of a file
    is the same every time. The thread is a member, not a base: a class
    derived from the device (tests make some) is taken apart while the base destructor has not yet
    stopped the thread, and a thread that was the object itself would run on in a half-destroyed one.
*/
class OfflineAudioIODevice : public juce::AudioIODevice
{
public:
    OfflineAudioIODevice (const juce::String& deviceName, const OfflineDeviceSettings& settings);
    ~OfflineAudioIODevice() override;

    //==============================================================================
    juce::StringArray getOutputChannelNames() override;
    juce::StringArray getInputChannelNames() override;
    juce::Array<double> getAvailableSampleRates() override;
    /** The rates every offline device offers. */
    static juce::Array<double> getOfflineSampleRates();
    juce::Array<int> getAvailableBufferSizes() override;
    int getDefaultBufferSize() override { return settings.defaultBufferSize; }

    /** Opens the files and starts the device's threads; throws std::bad_alloc when a thread cannot start
        (no memory for its stack), as a device that runs without its thread never plays. */
    juce::String open (const juce::BigInteger& inputChannels, const juce::BigInteger& outputChannels, double sampleRate,
                       int bufferSizeSamples) override;
    void close() override;
    bool isOpen() override { return opened; }
    void start (juce::AudioIODeviceCallback* callback) override;
    void stop() override;
    bool isPlaying() override { return currentCallback.load() != nullptr; }
    juce::String getLastError() override { return lastError; }

    int getCurrentBufferSizeSamples() override { return bufferSize; }
    double getCurrentSampleRate() override { return sampleRate; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return activeOutputs; }
    juce::BigInteger getActiveInputChannels() const override { return activeInputs; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }

    //==============================================================================
    /** The number of blocks called back since the device opened. */
    juce::int64 getNumCallbacks() const noexcept { return numCallbacks.load(); }

    /** True once an input that does not loop has been played to its end (and at once without input). */
    bool hasFinishedInput() const noexcept { return inputFinished.load(); }

    /** True once the input has been played and then the tail the settings ask for (none when they ask
        for none). */
    bool hasPlayedTail() const noexcept { return tailPlayed.load(); }

    /** Why the input ended before its end (the file was cut short or became unreadable while it was
        streamed); empty while nothing went wrong. Any thread. */
    juce::String getInputProblem() const;

    /** While held, the device calls back at real-time pace with silence as input, keeps its input at
        its place and writes nothing. A juce::AudioDeviceManager starts a device as soon as it opens it,
        before any callback of the program is attached; holding keeps the files for that callback. */
    void setHeld (bool shouldBeHeld) noexcept { held = shouldBeHeld; }
    bool isHeld() const noexcept { return held.load(); }

    /** Waits until the input has been played and the given number of further blocks has run; false on timeout. */
    bool waitForEndOfInput (int extraBlocks, int timeoutMs);

private:
    /** The callback thread: it runs the device's loop and has a vtable of its own, untouched by the
        device's destruction until the device has stopped it. */
    class CallbackThread : public juce::Thread
    {
    public:
        explicit CallbackThread (OfflineAudioIODevice& d)
            : juce::Thread ("Offline audio device")
            , device (d)
        {
        }
        void run() override { device.runCallbacks(); }

    private:
        OfflineAudioIODevice& device;
    };

    /** Reads the input file into the ring on the reader thread. */
    class InputFeeder : public juce::TimeSliceClient
    {
    public:
        explicit InputFeeder (OfflineAudioIODevice& d)
            : device (d)
        {
        }
        int useTimeSlice() override { return device.feedInput(); }

    private:
        OfflineAudioIODevice& device;
    };

    void runCallbacks();
    /** The samples of a block to write, once the input has ended and the tail is being counted. */
    int samplesToWrite (int blockSize) noexcept;
    void readInputBlock (float* const* channels, int numChannels, int numSamples) noexcept;
    /** Moves one chunk of the file into the ring; the milliseconds until it wants to run again. */
    int feedInput();
    void stopInput();

    OfflineDeviceSettings settings;
    juce::String lastError;
    bool opened = false;
    double sampleRate = 0.0;
    int bufferSize = 0;
    juce::BigInteger activeInputs, activeOutputs;

    // The input, played at the device rate whatever the file's. Only the reader thread (or open(),
    // before it starts) touches the reader, the chunk and the file position.
    static constexpr int ringFrames = 1 << 17;
    static constexpr int chunkFrames = 8192;
    std::unique_ptr<juce::AudioFormatReader> inputReader;
    juce::AudioBuffer<float> inputChunk;
    juce::int64 fileReadPosition = 0;
    juce::AudioBuffer<float> inputRing;
    juce::AbstractFifo inputFifo{ringFrames};
    std::atomic<bool> fileEnded{false}; // set after the file's last frame went into the ring
    std::atomic<bool> inputFinished{false};
    juce::int64 inputFileSize = -1; // the size of a file whose reader cannot tell a short read; -1 otherwise
    juce::CriticalSection problemLock;
    juce::String inputProblem;
    // The callback thread's count of the input played and of the output written since the hold ended.
    juce::int64 inputFramesPlayed = 0;
    juce::int64 framesWritten = 0;
    juce::int64 writeLimit = -1; // frames to write in all, once the input has ended; -1 before
    std::atomic<bool> tailPlayed{false};
    InputFeeder inputFeeder{*this};
    juce::TimeSliceThread readerThread{"Offline device reader"};
    std::atomic<bool> held{false};

    juce::TimeSliceThread writerThread{"Offline device writer"};
    std::unique_ptr<juce::AudioFormatWriter::ThreadedWriter> writer;

    juce::CriticalSection callbackLock;
    std::atomic<juce::AudioIODeviceCallback*> currentCallback{nullptr};
    std::atomic<juce::int64> numCallbacks{0};

    // Last, so that it is destroyed first, should a destructor ever be reached with it running.
    CallbackThread thread{*this};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OfflineAudioIODevice)
};

/** The device type "Offline", with one device of the same name. Register it with
    juce::AudioDeviceManager::addAudioDeviceType after the manager has made its own types
    (call getAvailableDeviceTypes first), or the manager never creates ALSA and JACK. */
class OfflineAudioIODeviceType : public juce::AudioIODeviceType
{
public:
    static constexpr const char* typeName = "Offline";

    explicit OfflineAudioIODeviceType (const OfflineDeviceSettings& settings = {});

    /** Changes what devices made from now on read and write. */
    void setSettings (const OfflineDeviceSettings& newSettings) { settings = newSettings; }
    const OfflineDeviceSettings& getSettings() const noexcept { return settings; }

    void scanForDevices() override {}
    juce::StringArray getDeviceNames (bool wantInputNames = false) const override;
    int getDefaultDeviceIndex (bool) const override { return 0; }
    int getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const override;
    bool hasSeparateInputsAndOutputs() const override { return false; }
    juce::AudioIODevice* createDevice (const juce::String& outputDeviceName,
                                       const juce::String& inputDeviceName) override;

private:
    OfflineDeviceSettings settings;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OfflineAudioIODeviceType)
};
