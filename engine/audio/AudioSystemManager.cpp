/*
 * Carries audio and MIDI between a device's blocks and the current processor, and looks after the
 * one open MIDI input. Input messages go into a lock-free queue on the thread that delivers them
 * and leave it in processDeviceBlock, which fills the input buffer, runs the processor, copies its
 * output back and sends the MIDI it wrote. Controllers from the device input are also queued for
 * the message thread. Preparing, releasing, resizing and block processing all take the audio
 * mutex, so none of them can run in the middle of another.
 */
#include "engine/audio/AudioSystemManager.h"

#include <cmath>

namespace
{
/** Reaches juce::Logger::logMessage, which is protected, the way FileLogger's own callers do. */
struct LoggerAccess : juce::Logger
{
    // Naming the member through the derived class passes the protected check, yet the pointer's
    // type belongs to juce::Logger, so it can be applied to any logger and still dispatches
    // virtually.
    static void write (juce::Logger& logger, const juce::String& text) { (logger.*(&LoggerAccess::logMessage)) (text); }
};
} // namespace

// The base is initialised before the members, so it takes its copy of the shared pointer before
// the move into midiBackend empties the parameter.
AudioSystemManager::AudioSystemManager (const juce::String& name, juce::Logger* logToUse,
                                        std::shared_ptr<MidiBackend> backend, bool startMidiFinder)
    : ExternalAudioSystem (name, backend, startMidiFinder)
    , log (logToUse)
    , midiBackend (std::move (backend))
{
    // No device is known yet, so this sets channel counts with no samples; the MIDI output buffer
    // already gets its full room.
    reserveBlockBuffers (1, 2, 0);
    if (midiBackend != nullptr && ! midiBackend->isAvailable())
        logLine ("no MIDI service on this system (the ALSA sequencer, /dev/snd/seq): MIDI input and output are off");
    if (getMidiOutputRouting()->isFinderMissing())
        logLine ("the thread that finds MIDI outputs cannot start (no memory or no threads left): the outputs are "
                 "listed each time the list is shown");
}

AudioSystemManager::~AudioSystemManager()
{
    // The input goes first because its callback can trigger an async update; cancelling before
    // that could leave one pending while the object is destroyed.
    midiInput.reset();
    cancelPendingUpdate();
}

void AudioSystemManager::logLine (const juce::String& text)
{
    if (log != nullptr)
        LoggerAccess::write (*log, text);
}

//==============================================================================
int AudioSystemManager::getReservedValue (int)
{
    return 0;
}

juce::String AudioSystemManager::getReservedText (int)
{
    return {};
}

void AudioSystemManager::performReservedAction() {}

juce::String AudioSystemManager::getMidiInputName()
{
    return midiInput != nullptr ? midiInputName : juce::String();
}

juce::StringArray AudioSystemManager::getMidiInputNames()
{
    juce::StringArray names;
    for (const auto& device : getMidiInputDevices())
        names.add (device.name);
    return names;
}

juce::Array<juce::MidiDeviceInfo> AudioSystemManager::getMidiInputDevices()
{
    return midiBackend != nullptr ? midiBackend->getInputDevices() : juce::Array<juce::MidiDeviceInfo>();
}

juce::String AudioSystemManager::getMidiInputIdentifier()
{
    return midiInput != nullptr ? midiInputIdentifier : juce::String();
}

// A null device asks for no input and succeeds. An empty identifier, a missing backend or a failed
// open returns false, with the old input closed all the same.
bool AudioSystemManager::replaceMidiInput (const juce::MidiDeviceInfo* device)
{
    std::unique_ptr<MidiInputPort> opened;
    if (device != nullptr && device->identifier.isNotEmpty() && midiBackend != nullptr)
        opened = midiBackend->openInput (device->identifier, this);

    // The previous input goes even when the new one could not be opened.
    midiInput = std::move (opened);
    // midiInput can be non-null here only if device was, so this test also guards the dereference.
    // The strings are copied because device may point into the caller's temporary list.
    midiInputName = midiInput != nullptr ? device->name : juce::String();
    midiInputIdentifier = midiInput != nullptr ? device->identifier : juce::String();
    if (midiInput == nullptr)
        return device == nullptr;

    // Started last, once the port and its name and identifier are stored.
    midiInput->start();
    return true;
}

juce::String AudioSystemManager::openMidiInput (int index)
{
    if (index < 0)
    {
        replaceMidiInput (nullptr);
        return {};
    }

    // Opened by identifier; the index only says which entry of the list the user chose.
    const auto devices = getMidiInputDevices();
    // Its identifier is empty, so passing it closes the open input and returns false. With three
    // inputs listed, index 3 takes this path and gives "Error opening midi device 3".
    const juce::MidiDeviceInfo none;
    if (! replaceMidiInput (index < devices.size() ? &devices.getReference (index) : &none))
        return "Error opening midi device " + juce::String (index);
    return {};
}

juce::String AudioSystemManager::openMidiInputByIdentifier (const juce::String& identifier)
{
    if (identifier.isEmpty())
    {
        replaceMidiInput (nullptr);
        return {};
    }

    const auto devices = getMidiInputDevices();
    const juce::MidiDeviceInfo* device = nullptr;
    // The list is searched to its end, so if two entries shared an identifier the later one would
    // be used.
    for (const auto& d : devices)
        if (d.identifier == identifier)
            device = &d;
    // Stands for a device no longer listed: unlike null, it makes replaceMidiInput report failure
    // after closing the old input.
    const juce::MidiDeviceInfo unplugged;
    if (replaceMidiInput (device != nullptr ? device : &unplugged))
        return {};

    const auto error = "Error opening midi device " + identifier;
    logLine (error);
    return error;
}

// Passes the result through unchanged, so the overrides can wrap the base call and return in one
// step.
bool AudioSystemManager::logRoutingError (bool opened)
{
    if (! opened && routing != nullptr && routing->getLastError().isNotEmpty())
        logLine (routing->getLastError());
    return opened;
}

bool AudioSystemManager::openMidiOutput (const juce::String& name)
{
    return logRoutingError (ExternalAudioSystem::openMidiOutput (name));
}

bool AudioSystemManager::openMidiOutputDestination (const MidiOutputRouteManager::Destination& output)
{
    return logRoutingError (ExternalAudioSystem::openMidiOutputDestination (output));
}

bool AudioSystemManager::addMidiMessage (int, const juce::MidiMessage& message)
{
    // Takes the same path as device input, including the report of a message that is too long, but
    // never fills the controller queue.
    return queueInputMessage (message);
}

void AudioSystemManager::handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& message)
{
    queueInputMessage (message);

    // A full queue drops the newest: the message thread has stopped taking them, and the block's copy
    // still reaches the player.
    if (message.isController())
        inputControllers.push (
            {(std::uint8_t) message.getControllerNumber(), (std::uint8_t) message.getControllerValue()});
}

bool AudioSystemManager::queueInputMessage (const juce::MidiMessage& message)
{
    if (midiInputQueue.push (message))
        return true;

    // Counted by the queue; only the first is logged, and the log is written on the message thread.
    const int size = message.getRawDataSize();
    // A push also fails when the queue is full; testing the size first keeps that case from using
    // up the single report. The exchange lets just one of several writing threads through, and the
    // flag is not reset, so each object logs this at most once.
    if (size > MidiMessageFifo::maxMessageBytes && ! tooLongInputSeen.exchange (true))
    {
        // Stored before the trigger, so that handleAsyncUpdate finds the size to print.
        tooLongInputSize.store (size);
        triggerAsyncUpdate();
    }
    return false;
}

void AudioSystemManager::handleAsyncUpdate()
{
    logLine ("A MIDI input message of " + juce::String (tooLongInputSize.load()) +
             " bytes is too long and was dropped (at most " + juce::String (MidiMessageFifo::maxMessageBytes) +
             " bytes pass)");
}

//==============================================================================
void AudioSystemManager::reserveBlockBuffers (int inputCount, int outputCount, int sampleCount)
{
    const juce::ScopedLock sl (audioLock);
    // The last argument keeps the existing allocation when it is large enough, so later blocks
    // within the reserved size only change the buffer's dimensions.
    inputBuffer.setSize (juce::jmax (0, inputCount), juce::jmax (0, sampleCount), false, false, true);
    // At least two channels, so the processor gets a stereo buffer even for a mono device.
    outputBuffer.setSize (juce::jmax (2, outputCount), juce::jmax (0, sampleCount), false, false, true);
    midiOutBuffer.ensureSize (midiBufferBytes);
}

void AudioSystemManager::prepareProcessor (int newSampleRate, int newBlockSize)
{
    const juce::ScopedLock sl (audioLock);
    // Stored under the mutex, so a processor hooked up afterwards is prepared with these values by
    // hookUpEngine.
    sampleRate = newSampleRate;
    blockSize = newBlockSize;
    if (currentProcessor != nullptr)
        currentProcessor->prepare (newSampleRate, newBlockSize);
}

void AudioSystemManager::releaseProcessor()
{
    const juce::ScopedLock sl (audioLock);
    // No device runs now: the rate and block size read 0 until the next one starts.
    sampleRate = 0;
    // While these are 0, hookUpEngine leaves a new processor unprepared; prepareProcessor does it
    // later.
    blockSize = 0;
    if (currentProcessor != nullptr)
        currentProcessor->release();
}

void AudioSystemManager::processDeviceBlock (const float* const* inputs, int inputCount, float* const* outputs,
                                             int outputCount, int sampleCount, juce::MidiBuffer& midi) noexcept
{
    const juce::ScopedLock sl (audioLock);

    // Follows the count actually delivered, which may differ from the one given to
    // prepareProcessor.
    blockSize.store (sampleCount, std::memory_order_relaxed);

    const double periodMs = sampleCount / (double) getSampleRate() * 1000.0;
    // A block of no samples, or one before any rate is known, has no period to measure against.
    const bool hasPeriod = periodMs > 0.0 && std::isfinite (periodMs);
    // Rounds to the nearest whole number: 512 samples at 48000 Hz last about 10.67 ms, and 93.75
    // blocks per second is stored as 94. A stored 0 makes getLoad return 0.
    callbacksPerSecond.store (hasPeriod ? (int) std::floor (1000.0 / periodMs + 0.5) : 0, std::memory_order_relaxed);

    // Drained even without a processor, so old messages do not pile up and burst into the first
    // block of the next one.
    midiInputQueue.drainInto (midi, 0);

    midiOutBuffer.clear();
    // The clock starts after the mutex is taken and the queue drained, so the load leaves out both
    // but includes the copying, processing and MIDI sending below.
    const double t0 = juce::Time::getMillisecondCounterHiRes();

    if (currentProcessor != nullptr)
    {
        inputBuffer.setSize (inputCount, sampleCount, false, false, true);
        for (int channel = 0; channel < inputCount; ++channel)
        {
            // A missing input channel must be silenced, as the reused buffer may still hold an
            // earlier block.
            if (inputs[channel] != nullptr)
                inputBuffer.copyFrom (channel, 0, inputs[channel], sampleCount);
            else
                inputBuffer.clear (channel, 0, sampleCount);
        }

        outputBuffer.setSize (juce::jmax (2, outputCount), sampleCount, false, false, true);
        outputBuffer.clear();

        // When output is suppressed the processor gets null, so midiOutBuffer stays empty and the
        // sending step below is skipped.
        currentProcessor->processAudioDevice (inputBuffer, outputBuffer, midi,
                                              midiOutputSuppressed.load() ? nullptr : &midiOutBuffer);

        // Only the device's own channels are copied: with one output, the buffer's second channel
        // is dropped.
        for (int channel = 0; channel < outputCount; ++channel)
            if (outputs[channel] != nullptr)
                juce::FloatVectorOperations::copy (outputs[channel], outputBuffer.getReadPointer (channel),
                                                   sampleCount);
    }
    else
    {
        // Whatever the driver left in its buffers would otherwise be played.
        for (int channel = 0; channel < outputCount; ++channel)
            if (outputs[channel] != nullptr)
                juce::FloatVectorOperations::clear (outputs[channel], sampleCount);
    }

    if (! midiOutBuffer.isEmpty() && routing != nullptr)
    {
        // Under the audio mutex the routing cannot replace (and free) the device while it is used here,
        // so no reference is taken and the last one is always dropped on the message thread.
        if (auto* device = routing->getCurrentDeviceForAudio())
        {
            for (const auto event : midiOutBuffer)
                device->sendMessage (event.getMessage());
            // This empties the caller's buffer, and only when a device took the output;
            // midiOutBuffer itself is cleared at the start of the next block.
            midi.clear();
        }
    }

    const double t1 = juce::Time::getMillisecondCounterHiRes();
    // The load is a fraction of the period: 2 ms spent on a 10.67 ms block records about 0.19, and
    // above 1 the block overran.
    recordLoad (hasPeriod ? (float) ((t1 - t0) / periodMs) : 0.0f);
}
