#include "engine/audio/JuceAudioSystem.h"

#include <algorithm>
#include <array>

namespace
{
/** Tells, when the thread it belongs to ends (after everything that thread ran), the stop trackers
    that thread stopped a device for: the way to know that JACK's shutdown thread, which stops the
    device from inside it, has left it. */
struct ThreadEndNotice
{
    struct Entry
    {
        std::shared_ptr<JuceAudioSystem::StopTracker> tracker;
        int stop = 0;
    };
    std::array<Entry, 4> entries;

    ~ThreadEndNotice()
    {
        for (auto& entry : entries)
            if (entry.tracker != nullptr)
            {
                auto& ended = entry.tracker->endedUpTo;
                int seen = ended.load();
                while (seen < entry.stop && ! ended.compare_exchange_weak (seen, entry.stop, std::memory_order_release))
                {
                }
            }
    }

    /** A tracker that does not fit is never told: its owner waits out its grace time instead. */
    void add (const std::shared_ptr<JuceAudioSystem::StopTracker>& tracker, int stop)
    {
        for (auto& entry : entries)
            if (entry.tracker == nullptr || entry.tracker == tracker)
            {
                entry.tracker = tracker;
                entry.stop = std::max (entry.stop, stop);
                return;
            }
    }
};

thread_local ThreadEndNotice threadEndNotice;
} // namespace

JuceAudioSystem::JuceAudioSystem (const juce::String& name, juce::Logger* logToUse, const juce::XmlElement* savedState,
                                  Options options)
    : AudioSystemManager (name, logToUse,
                          options.midiBackend != nullptr ? options.midiBackend : MidiBackend::createSystemBackend(),
                          options.startMidiFinder)
    , jackMessages (logToUse)
    , offlineSettings (options.offlineDevice)
    , productName (name)
{
    // The manager starts a device as soon as it opens it; the offline one waits for this callback, so
    // that its input file is played to the processor from its start.
    offlineSettings.startHeld = true;
    offlineInputReleased = ! options.offlineInputWaitsForRelease;
    blockMidi.ensureSize (midiBufferBytes);

    juce::AudioDeviceManager::AudioDeviceSetup preferred;
    preferred.sampleRate = 44100.0;
    preferred.bufferSize = 256;
    preferred.useDefaultInputChannels = true;
    preferred.useDefaultOutputChannels = true;

    // The manager makes the system's types only while its list is empty, so the offline one comes last;
    // JUCE's default choice (the first type with devices) then prefers any real sound card.
    if (options.systemDeviceTypes && options.jackDeviceType)
        deviceManager.getAvailableDeviceTypes();
    else if (options.systemDeviceTypes)
        addSystemDeviceTypesButJack();
    deviceManager.addAudioDeviceType (std::make_unique<OfflineAudioIODeviceType> (offlineSettings));

    logLine ("initializing audio manager");
    initialisationError = deviceManager.initialise (1, 2, savedState, true, {}, &preferred);

    const bool offlineWasChosen = savedState != nullptr && savedState->hasTagName ("DEVICESETUP") &&
                                  savedState->getStringAttribute ("deviceType") == OfflineAudioIODeviceType::typeName;
    if (! offlineWasChosen)
        fallBackToOfflineDevice();
    logLine ("inintialized audio manager");
    startTimer (probeIntervalMs);
}

JuceAudioSystem::JuceAudioSystem (const juce::String& name, juce::Logger* logToUse, const juce::XmlElement* savedState)
    : JuceAudioSystem (name, logToUse, savedState, Options())
{
}

JuceAudioSystem::~JuceAudioSystem()
{
    stopTimer();
    // A server lost just now: its shutdown thread may still be inside the device.
    for (const auto start = juce::Time::getMillisecondCounter();
         deviceStoppedItself.load() && ! stopTracker->haveThreadsEnded() &&
         juce::Time::getMillisecondCounter() - start < stoppingThreadGraceMs;)
        juce::Thread::sleep (5);
    stop();
    deviceManager.closeAudioDevice();
}

void JuceAudioSystem::addSystemDeviceTypesButJack()
{
    // Made but not scanned here: the manager scans the types it holds when it is initialised.
    juce::OwnedArray<juce::AudioIODeviceType> types;
    deviceManager.createAudioDeviceTypes (types);
    while (! types.isEmpty())
    {
        std::unique_ptr<juce::AudioIODeviceType> type (types.removeAndReturn (0));
        if (type->getTypeName() != jackTypeName)
            deviceManager.addAudioDeviceType (std::move (type));
    }
}

juce::String JuceAudioSystem::describeOfflineDevice (const OfflineDeviceSettings& settings)
{
    const auto input = settings.inputFile.existsAsFile() ? settings.inputFile.getFullPathName() : "silence";
    const auto output = settings.outputFile != juce::File() ? settings.outputFile.getFullPathName() : "nowhere";
    return "input " + input + ", output " + output;
}

void JuceAudioSystem::fallBackToOfflineDevice()
{
    if (auto* device = deviceManager.getCurrentAudioDevice())
    {
        if (device->getTypeName() == OfflineAudioIODeviceType::typeName)
            logLine ("no sound card found: using the offline audio device (" + describeOfflineDevice (offlineSettings) +
                     ")");
        return;
    }

    // No device opened (none found, or the one found refused): run on the offline device instead, without
    // making it the chosen set-up, so the saved state still names the sound card.
    deviceManager.setCurrentAudioDeviceType (OfflineAudioIODeviceType::typeName, false);
    juce::String error;
    if (deviceManager.getCurrentAudioDevice() == nullptr)
    {
        auto setup = deviceManager.getAudioDeviceSetup();
        setup.inputDeviceName = setup.outputDeviceName = OfflineAudioIODeviceType::typeName;
        setup.sampleRate = offlineSettings.defaultSampleRate;
        setup.bufferSize = offlineSettings.defaultBufferSize;
        setup.useDefaultInputChannels = setup.useDefaultOutputChannels = true;
        error = deviceManager.setAudioDeviceSetup (setup, false);
    }

    if (deviceManager.getCurrentAudioDevice() == nullptr)
    {
        // Keep the first failure's text: it names the device the user wanted.
        if (initialisationError.isEmpty())
            initialisationError = error.isNotEmpty() ? error : juce::String ("no audio device could be opened");
        return;
    }

    logLine ("no sound card could be opened" +
             (initialisationError.isNotEmpty() ? " (" + initialisationError + ")" : juce::String()) +
             ": using the offline audio device (" + describeOfflineDevice (offlineSettings) + ")");
    initialisationError = {};
}

void JuceAudioSystem::timerCallback()
{
    if (deviceLost)
    {
        reopenWhenServerIsBack();
        return;
    }
    if (! deviceStoppedItself.load())
        return;

    auto* device = deviceManager.getCurrentAudioDevice();
    if (device == nullptr || device->getTypeName() != jackTypeName)
    {
        deviceStoppedItself = false;
        return;
    }
    // The thread that stopped the device is still inside its close() when it tells us: the device may
    // go only once that thread has ended. A JACK library whose notifying thread lives on gets the
    // grace time, and then the device's own word that it is closed.
    if (! stopTracker->haveThreadsEnded())
    {
        if (juce::Time::getMillisecondCounter() - stoppedItselfAtMs.load() < stoppingThreadGraceMs || device->isOpen())
            return;
    }

    deviceStoppedItself = false;
    deviceLost = true;
    const auto deviceName = device->getName();
    deviceManager.closeAudioDevice();
    logLine ("the JACK server stopped: the audio device \"" + deviceName + "\" is closed until the server runs again");
    setDeviceProblem ("The JACK server has stopped.\n" + productName + " connects to it again when it is back.");
}

bool JuceAudioSystem::reopenWhenServerIsBack()
{
    // The user chose another device meanwhile: nothing waits for the server any more.
    if (deviceManager.getCurrentAudioDevice() != nullptr || deviceManager.getCurrentAudioDeviceType() != jackTypeName)
    {
        deviceLost = false;
        setDeviceProblem ({});
        return false;
    }

    auto* type = deviceManager.getCurrentDeviceTypeObject();
    if (type == nullptr)
        return false;
    // A scan asks the server for its clients without starting one; where none runs it finds nothing.
    type->scanForDevices();
    const auto setup = deviceManager.getAudioDeviceSetup();
    if (! type->getDeviceNames (false).contains (setup.outputDeviceName) &&
        ! type->getDeviceNames (true).contains (setup.inputDeviceName))
        return false;

    deviceManager.restartLastAudioDevice();
    auto* device = deviceManager.getCurrentAudioDevice();
    if (device == nullptr || ! device->isOpen())
        return false;

    deviceLost = false;
    logLine ("the JACK server runs again: reopened the audio device \"" + device->getName() + "\"");
    setDeviceProblem ({});
    return true;
}

void JuceAudioSystem::setDeviceProblem (const juce::String& text)
{
    if (text == deviceProblem)
        return;
    deviceProblem = text;
    deviceManager.sendChangeMessage();
    if (onDeviceProblemChanged != nullptr)
        onDeviceProblemChanged();
}

bool JuceAudioSystem::isUsingOfflineDevice()
{
    auto* device = deviceManager.getCurrentAudioDevice();
    return device != nullptr && device->getTypeName() == OfflineAudioIODeviceType::typeName;
}

//==============================================================================
std::unique_ptr<juce::XmlElement> JuceAudioSystem::createStateXml()
{
    return deviceManager.createStateXml();
}

juce::String JuceAudioSystem::getDescription()
{
    return "j " + juce::String (getCallbackCount()) + " " + juce::String (getSampleRate()) + " " +
           juce::String (getCallbacksPerSecond());
}

juce::String JuceAudioSystem::start()
{
    if (initialisationError.isNotEmpty())
        return initialisationError;

    logLine ("starting audio system");
    // JUCE tells a new callback about a running device at once, so audioDeviceAboutToStart follows here.
    deviceManager.addAudioCallback (this);
    return {};
}

juce::String JuceAudioSystem::stop()
{
    logLine ("stopping audio system");
    deviceManager.removeAudioCallback (this);
    return {};
}

//==============================================================================
void JuceAudioSystem::audioDeviceIOCallbackWithContext (const float* const* inputs, int inputCount,
                                                        float* const* outputs, int outputCount, int sampleCount,
                                                        const juce::AudioIODeviceCallbackContext&)
{
    callbackCount.fetch_add (1, std::memory_order_relaxed);
    if (offlineDeviceWaiting.load() != nullptr)
    {
        // The program hooks its engine up some time after the device starts: the offline device keeps
        // its input until a block reaches a processor, so the whole file is played to it.
        const juce::ScopedLock sl (getAudioLock());
        if (getCurrentProcessor() != nullptr && offlineInputReleased.load())
            if (auto* offline = offlineDeviceWaiting.exchange (nullptr))
                offline->setHeld (false);
    }
    blockMidi.clear();
    processDeviceBlock (inputs, inputCount, outputs, outputCount, sampleCount, blockMidi);
}

void JuceAudioSystem::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    const double rate = device->getCurrentSampleRate();
    const int size = device->getCurrentBufferSizeSamples();
    logLine ("starting device: " + juce::String (device->getCurrentBitDepth()) + " " + juce::String (rate) + " " +
             juce::String (size));

    // JUCE lists this callback only after this call returns, so the offline device is let go by the first
    // block that reaches a processor, not here: nothing of its files goes to the device manager alone.
    offlineDeviceWaiting = dynamic_cast<OfflineAudioIODevice*> (device);
    startedOfflineDevice = offlineDeviceWaiting.load();

    reserveBlockBuffers (device->getActiveInputChannels().countNumberOfSetBits(),
                         device->getActiveOutputChannels().countNumberOfSetBits(), size);
    prepareProcessor ((int) rate, size);
}

void JuceAudioSystem::audioDeviceStopped()
{
    logLine ("stopping device");
    // The device manager stops devices on the message thread; one that stops on a thread of its own has
    // lost its server (JACK calls this from its shutdown notification). That thread must not touch the
    // device manager, which the message thread may be changing.
    if (! juce::MessageManager::existsAndIsCurrentThread())
    {
        threadEndNotice.add (stopTracker, stopTracker->stops.fetch_add (1) + 1);
        stoppedItselfAtMs = juce::Time::getMillisecondCounter();
        deviceStoppedItself = true;
    }
    releaseProcessor();
    // Unregistered while the device goes on running: the offline device keeps its files for later.
    offlineDeviceWaiting = nullptr;
    if (auto* offline = startedOfflineDevice.exchange (nullptr))
        offline->setHeld (true);
}

void JuceAudioSystem::audioDeviceError (const juce::String& errorMessage)
{
    logLine ("device error: " + errorMessage);
}
