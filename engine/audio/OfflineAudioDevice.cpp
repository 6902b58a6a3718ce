/*
 * Runs audio callbacks from a thread of its own instead of a sound card, with an audio file or
 * silence as input and a WAV file or nothing as output. Input passes from feedInput through a ring
 * to readInputBlock and on to the callback; samplesToWrite then decides how much of the block goes
 * to the threaded writer. Opening prepares the files and starts the loop, but no block is called
 * back until start has installed a callback. Two flags mark the end of input: fileEnded when
 * nothing more will enter the ring, inputFinished once the ring is empty too.
 */
#include "engine/audio/OfflineAudioDevice.h"

#include "engine/audio/WavFileOpener.h"

#include <new>

namespace
{
juce::StringArray channelNames (const char* prefix, int count)
{
    juce::StringArray names;
    for (int i = 0; i < count; ++i)
        names.add (juce::String (prefix) + " " + juce::String (i + 1));
    return names;
}
} // namespace

OfflineAudioIODevice::OfflineAudioIODevice (const juce::String& deviceName, const OfflineDeviceSettings& s)
    : juce::AudioIODevice (deviceName, OfflineAudioIODeviceType::typeName)
    , settings (s)
{
}

OfflineAudioIODevice::~OfflineAudioIODevice()
{
    close();
}

juce::StringArray OfflineAudioIODevice::getOutputChannelNames()
{
    return channelNames ("Output", settings.numOutputChannels);
}

juce::StringArray OfflineAudioIODevice::getInputChannelNames()
{
    return channelNames ("Input", settings.numInputChannels);
}

juce::Array<double> OfflineAudioIODevice::getOfflineSampleRates()
{
    return {44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0};
}

juce::Array<double> OfflineAudioIODevice::getAvailableSampleRates()
{
    return getOfflineSampleRates();
}

juce::Array<int> OfflineAudioIODevice::getAvailableBufferSizes()
{
    return {32, 64, 128, 256, 512, 1024, 2048, 4096};
}

juce::String OfflineAudioIODevice::open (const juce::BigInteger& inputChannels, const juce::BigInteger& outputChannels,
                                         double newRate, int newSize)
{
    // A reopen first ends the threads of the previous run, since they share the fields reset
    // below.
    close();
    lastError = {};

    sampleRate = newRate > 0 ? newRate : settings.defaultSampleRate;
    bufferSize = newSize > 0 ? newSize : settings.defaultBufferSize;

    activeInputs = inputChannels;
    // Clears the bits of channels the device does not have: with one input and a mask of bits 0 to
    // 2, bits 1 and up go and bit 0 stays. An empty mask stays empty.
    activeInputs.setRange (settings.numInputChannels, activeInputs.getHighestBit() + 1, false);
    activeOutputs = outputChannels;
    activeOutputs.setRange (settings.numOutputChannels, activeOutputs.getHighestBit() + 1, false);

    // Without an input file both flags stay true, so the input counts as finished from the first
    // block and any tail is counted from frame 0.
    inputFinished = true;
    fileEnded = true;
    held = settings.startHeld;
    inputFramesPlayed = 0;
    framesWritten = 0;
    // Negative means that the input's end, and so the length to write, is not known yet.
    writeLimit = -1;
    tailPlayed = false;
    {
        const juce::ScopedLock sl (problemLock);
        inputProblem.clear();
    }

    if (settings.inputFile.existsAsFile())
    {
        juce::String problem;
        auto reader = WavFileOpener::openAudioFile (settings.inputFile, problem);
        if (reader == nullptr)
        {
            lastError = "Cannot read the input file " + settings.inputFile.getFullPathName() + ": " + problem;
            return lastError;
        }
        // A mono file feeds every input; otherwise channel i feeds input i, and the ring keeps no
        // channel that feeds none.
        const int channels = juce::jlimit (1, juce::jmax (1, settings.numInputChannels), (int) reader->numChannels);
        inputReader = std::move (reader);
        // The chunk takes all the file's channels as they are read; the ring below takes just
        // those that feed an input.
        inputChunk.setSize ((int) inputReader->numChannels, chunkFrames);
        inputRing.setSize (channels, ringFrames);
        inputRing.clear();
        inputFifo.reset();
        fileReadPosition = 0;
        // The checked WAV reader tells a short read itself; for the other formats a file that shrank says it.
        inputFileSize = WavFileOpener::looksLikeWav (settings.inputFile) ? -1 : settings.inputFile.getSize();
        fileEnded = inputReader->lengthInSamples <= 0;
        inputFinished = fileEnded.load();
        // The first seconds are there before the first block, so a start never waits for the disk.
        while (! fileEnded.load() && inputFifo.getFreeSpace() >= chunkFrames)
            feedInput();
        // Registered after the loop above has filled the ring, so that this thread and the reader
        // thread never write to the ring together.
        readerThread.addTimeSliceClient (&inputFeeder);
        // Without its reader the device would wait for ever on input that never comes; see the writer below.
        if (! readerThread.startThread())
            throw std::bad_alloc();
    }

    if (settings.outputFile != juce::File())
    {
        // A FileOutputStream on an existing file appends to it, so an earlier recording has to go
        // first.
        settings.outputFile.deleteFile();
        auto stream = std::make_unique<juce::FileOutputStream> (settings.outputFile);
        if (stream->failedToOpen())
        {
            lastError = "Cannot write the output file " + settings.outputFile.getFullPathName();
            return lastError;
        }
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> w (
            wav.createWriterFor (stream.get(), sampleRate, (unsigned int) settings.numOutputChannels, 32, {}, 0));
        if (w == nullptr)
        {
            lastError = "Cannot write the output file " + settings.outputFile.getFullPathName();
            return lastError;
        }
        stream.release(); // the writer owns it now
        // A thread that cannot start has no memory for its stack; without it the device would run for
        // ever without playing anything, so the caller is told as it is told of any memory that ran out.
        if (! writerThread.startThread())
            throw std::bad_alloc();
        // The queue holds 262144 frames, about 5.9 s at 44100 Hz, to ride out a slow disk.
        writer = std::make_unique<juce::AudioFormatWriter::ThreadedWriter> (w.release(), writerThread, 1 << 18);
    }

    numCallbacks = 0;
    opened = true;
    if (! thread.startThread (juce::Thread::Priority::highest))
    {
        opened = false;
        throw std::bad_alloc();
    }
    return {};
}

// The order matters: the callback is detached and the device thread ended before the input and the
// writer go, because that thread uses both. The writer is in turn a client of writerThread, so it
// goes before that thread is stopped.
void OfflineAudioIODevice::close()
{
    stop();
    if (thread.isThreadRunning())
        thread.stopThread (2000);
    stopInput();
    writer.reset(); // flushes what is queued and finishes the file
    writerThread.stopThread (2000);
    opened = false;
}

void OfflineAudioIODevice::stopInput()
{
    // Removing the client waits for a slice in progress, so the reader below is not destroyed
    // while it is being read.
    readerThread.removeTimeSliceClient (&inputFeeder);
    readerThread.stopThread (2000);
    inputReader.reset();
    inputFifo.reset();
    fileEnded = true;
}

// Moves one chunk from the file into the ring. Returns 0 after a chunk went in, 5 when the ring
// lacks room for it, and 200 when there is nothing more to read.
int OfflineAudioIODevice::feedInput()
{
    if (inputReader == nullptr || fileEnded.load())
        return 200;

    const auto length = inputReader->lengthInSamples;
    if (fileReadPosition >= length)
    {
        if (! settings.loopInput)
        {
            fileEnded = true;
            return 200;
        }
        fileReadPosition = 0;
    }

    // Either a whole chunk goes in or nothing does, except that the file's last piece may be
    // shorter. With 1000 frames left, fewer than a chunk, and 600 free in the ring, n is 600 and
    // the call gives up for now; with 1000 or more free, n is 1000 and the piece goes in.
    const int n =
        (int) juce::jmin ((juce::int64) juce::jmin (chunkFrames, inputFifo.getFreeSpace()), length - fileReadPosition);
    if (n < juce::jmin ((juce::int64) chunkFrames, length - fileReadPosition))
        return 5; // the ring is nearly full: let the callback drain it

    // A file cut short (or gone unreadable) while it streams ends the input where it was cut, and says so:
    // its readers give the missing part as silence, which would play on as if it were the recording.
    if (! inputReader->read (&inputChunk, 0, n, fileReadPosition, true, true) ||
        (inputFileSize >= 0 && settings.inputFile.getSize() < inputFileSize))
    {
        // The read position has not moved past the failed chunk, so the text gives where good
        // input ended: frame 441000 of 882000 at 44100 Hz reads "10.0 of 20.0 s". Frames already
        // in the ring still play.
        const auto rate = inputReader->sampleRate > 0 ? inputReader->sampleRate : 44100.0;
        const juce::ScopedLock sl (problemLock);
        inputProblem = "the input file " + settings.inputFile.getFullPathName() +
                       " was cut short while it played: it ended after " +
                       juce::String ((double) fileReadPosition / rate, 1) + " of " +
                       juce::String ((double) length / rate, 1) + " s";
        // Set after the problem text, so whoever sees the input end can already read why.
        fileEnded = true;
        return 200;
    }
    fileReadPosition += n;
    // The frames become visible to the device thread when this scope ends, after the copies. A
    // write that passes the ring's end comes in two blocks: in a ring of 1000 frames, 300 frames
    // from index 900 are 100 at the end and 200 at the start.
    const auto scope = inputFifo.write (n);
    for (int ch = 0; ch < inputRing.getNumChannels(); ++ch)
    {
        const int source = juce::jmin (ch, inputChunk.getNumChannels() - 1);
        if (scope.blockSize1 > 0)
            inputRing.copyFrom (ch, scope.startIndex1, inputChunk, source, 0, scope.blockSize1);
        if (scope.blockSize2 > 0)
            inputRing.copyFrom (ch, scope.startIndex2, inputChunk, source, scope.blockSize1, scope.blockSize2);
    }
    return 0;
}

void OfflineAudioIODevice::start (juce::AudioIODeviceCallback* callback)
{
    if (callback == nullptr || ! opened)
        return;
    if (currentCallback.load() == callback)
        return;
    stop();
    // Called before the callback is installed, so it can prepare itself before its first block
    // arrives.
    callback->audioDeviceAboutToStart (this);
    const juce::ScopedLock sl (callbackLock);
    currentCallback = callback;
}

void OfflineAudioIODevice::stop()
{
    juce::AudioIODeviceCallback* old = nullptr;
    {
        // The device thread holds this lock for a whole block, so once it is ours no block is
        // running and none will reach the old callback. It is told of the stop after the lock is
        // released.
        const juce::ScopedLock sl (callbackLock);
        old = currentCallback.exchange (nullptr);
    }
    if (old != nullptr)
        old->audioDeviceStopped();
}

// Waits until extraBlocks more blocks have been called back after the input's end was seen: at 100
// callbacks and 4 extra blocks it returns true at 104. Blocks count just while a callback is
// installed, so without one the wait can run into its timeout and return false.
bool OfflineAudioIODevice::waitForEndOfInput (int extraBlocks, int timeoutMs)
{
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMs;
    juce::int64 target = -1;
    while (juce::Time::getMillisecondCounterHiRes() < deadline)
    {
        if (target < 0 && inputFinished.load())
            target = numCallbacks.load() + extraBlocks;
        if (target >= 0 && numCallbacks.load() >= target)
            return true;
        juce::Thread::sleep (1);
    }
    return false;
}

juce::String OfflineAudioIODevice::getInputProblem() const
{
    // The reader thread may be assigning the text, so the copy is made under the lock.
    const juce::ScopedLock sl (problemLock);
    return inputProblem;
}

int OfflineAudioIODevice::samplesToWrite (int blockSize) noexcept
{
    if (settings.tailMsAfterInput < 0)
    {
        // A negative tail sets no limit: whole blocks are written for as long as the device runs.
        tailPlayed = inputFinished.load();
        return blockSize;
    }
    // The tail is counted from the input's last frame, so every run of a file writes the same length.
    if (writeLimit < 0 && inputFinished.load())
        writeLimit = inputFramesPlayed + juce::roundToInt (sampleRate * settings.tailMsAfterInput / 1000.0);
    if (writeLimit < 0)
        return blockSize;
    // At 48000 Hz, 100000 input frames and a 500 ms tail give a limit of 124000. In blocks of 512,
    // 242 whole blocks make 123904 frames, the next writes the last 96 and sets tailPlayed, and
    // later ones write 0.
    const auto n = (int) juce::jlimit ((juce::int64) 0, (juce::int64) blockSize, writeLimit - framesWritten);
    if (framesWritten + n >= writeLimit)
        tailPlayed = true;
    return n;
}

void OfflineAudioIODevice::readInputBlock (float* const* channels, int numChannels, int numSamples) noexcept
{
    if (inputFinished.load())
        return;

    for (int done = 0; done < numSamples;)
    {
        // The end flag first: once it is set, what the ring holds is all that is left.
        const bool ended = fileEnded.load();
        const int ready = inputFifo.getNumReady();
        if (ready == 0)
        {
            // Leaves the rest of the block silent, as runCallbacks cleared it beforehand.
            if (ended || thread.threadShouldExit())
                break;
            thread.wait (1); // the reader is behind: wait rather than leave a gap in the input
            continue;
        }
        const int n = juce::jmin (ready, numSamples - done);
        const auto scope = inputFifo.read (n);
        for (int ch = 0; ch < numChannels; ++ch)
        {
            // Inputs beyond the ring's channels repeat its last one: a mono ring feeds channel 0
            // to all of them.
            const int source = juce::jmin (ch, inputRing.getNumChannels() - 1);
            if (scope.blockSize1 > 0)
                juce::FloatVectorOperations::copy (
                    channels[ch] + done, inputRing.getReadPointer (source, scope.startIndex1), scope.blockSize1);
            if (scope.blockSize2 > 0)
                juce::FloatVectorOperations::copy (channels[ch] + done + scope.blockSize1,
                                                   inputRing.getReadPointer (source, scope.startIndex2),
                                                   scope.blockSize2);
        }
        done += n;
        inputFramesPlayed += n;
    }

    // If the ring empties before the reader has flagged the end, a later call finishes the input
    // after a block without frames. The tail does not shift, as it is counted from
    // inputFramesPlayed.
    if (fileEnded.load() && inputFifo.getNumReady() == 0)
        inputFinished = true;
}

void OfflineAudioIODevice::runCallbacks()
{
    const int numIn = settings.numInputChannels;
    const int numOut = settings.numOutputChannels;
    juce::AudioBuffer<float> in (juce::jmax (1, numIn), bufferSize), out (juce::jmax (1, numOut), bufferSize);
    const double blockMs = 1000.0 * bufferSize / sampleRate;
    double next = juce::Time::getMillisecondCounterHiRes();

    while (! thread.threadShouldExit())
    {
        in.clear();
        out.clear();
        // Read once per block, so that input and output agree: a change made during the callback
        // counts from the next block. While held, the callback still runs, on silence, and nothing
        // is read or written.
        const bool holding = held.load();
        {
            const juce::ScopedLock sl (callbackLock);
            if (auto* cb = currentCallback.load())
            {
                if (! holding)
                    readInputBlock (in.getArrayOfWritePointers(), numIn, bufferSize);
                cb->audioDeviceIOCallbackWithContext (in.getArrayOfReadPointers(), numIn, out.getArrayOfWritePointers(),
                                                      numOut, bufferSize, {});
                const int toWrite = holding ? 0 : samplesToWrite (bufferSize);
                // When unpaced nothing is real-time, so wait for the writer rather than drop output.
                while (toWrite > 0 && writer != nullptr && ! writer->write (out.getArrayOfReadPointers(), toWrite) &&
                       ! settings.paced && ! thread.threadShouldExit())
                    thread.wait (1);
                // Counts frames due for output even when there is no writer, so the tail ends at
                // the same point either way.
                framesWritten += toWrite;
                ++numCallbacks;
            }
        }

        // An unpaced device runs as fast as it can, but a held or idle one keeps real-time pace
        // rather than spin.
        if (settings.paced || holding || currentCallback.load() == nullptr)
        {
            next += blockMs;
            // The deadline adds up in fractions of a millisecond, so cutting the wait to whole
            // ones causes no drift. A late loop restarts the clock from now instead of rushing out
            // blocks to catch up.
            const auto remaining = next - juce::Time::getMillisecondCounterHiRes();
            if (remaining > 0)
                thread.wait ((int) remaining);
            else
                next = juce::Time::getMillisecondCounterHiRes();
        }
    }
}

//==============================================================================
OfflineAudioIODeviceType::OfflineAudioIODeviceType (const OfflineDeviceSettings& s)
    : juce::AudioIODeviceType (typeName)
    , settings (s)
{
}

juce::StringArray OfflineAudioIODeviceType::getDeviceNames (bool) const
{
    return {typeName};
}

// The one device has index 0 as input and as output; a null device or one of another type gives
// -1.
int OfflineAudioIODeviceType::getIndexOfDevice (juce::AudioIODevice* device, bool) const
{
    return dynamic_cast<OfflineAudioIODevice*> (device) != nullptr ? 0 : -1;
}

juce::AudioIODevice* OfflineAudioIODeviceType::createDevice (const juce::String& outputDeviceName,
                                                             const juce::String& inputDeviceName)
{
    // The output name decides when both are given. Two empty names are accepted too, while any
    // other device's name gives null.
    const auto name = outputDeviceName.isNotEmpty() ? outputDeviceName : inputDeviceName;
    if (name.isNotEmpty() && name != typeName)
        return nullptr;
    return new OfflineAudioIODevice (typeName, settings);
}
