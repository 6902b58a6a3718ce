#pragma once

#include "engine/audio/AudioSystemManager.h"
#include "engine/audio/JackMessages.h"
#include "engine/audio/OfflineAudioDevice.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>
#include <functional>
#include <memory>

/** The standalone program's audio system: a juce::AudioDeviceManager with one input and two output
    channels, this object as its audio callback, and the device set-up that JUCE saves as "DEVICESETUP"
    XML.

    Next to the system's own device types it offers the "Offline" device (silence or a WAV file in, a WAV
    file or nothing out, at real-time pace), which it falls back to, saying so in the log, when no sound
    card can be opened. When the JACK server stops under a running JACK device the system says so (log
    and getDeviceProblem) and reopens the device once the server runs again, probing for it from a
    message-thread timer. The offline device plays its files from the first block that reaches a
    processor, so a file is played whole to the processor, whether it is hooked up before or after
    start. A typical run:

    @code
    JuceAudioSystem audio ("Korvane", &logger, savedState.get());
    audio.openMidiOutput (midiOutputName);
    if (auto error = audio.start(); error.isNotEmpty()) logger.logMessage (error);
    audio.hookUpEngine (engine.get());
    audio.onDeviceProblemChanged = [&] { showOnScreen (audio.getDeviceProblem()); };
    ...
    auto state = audio.createStateXml();    // stored under "juceaudiosystem"
    @endcode
*/
class JuceAudioSystem : public AudioSystemManager, public juce::AudioIODeviceCallback, private juce::Timer
{
public:
    /** What the program and tests can choose beyond the saved device state. */
    struct Options
    {
        /** The MIDI devices to use; null for the system's. */
        std::shared_ptr<MidiBackend> midiBackend;
        /** What the offline device reads and writes. */
        OfflineDeviceSettings offlineDevice;
        /** False keeps the MIDI output finder from scanning in the background (it is then scanned on
            demand through the routing). */
        bool startMidiFinder = true;
        /** False leaves out the system's device types (ALSA, JACK): only the offline one (and any a test
            adds) is there, whatever sound devices the machine has. */
        bool systemDeviceTypes = true;
        /** False leaves JACK out of the system's types. Listing JACK's devices opens and closes a client
            of the server, and the JACK library (1.9.21) can hang for good in jack_client_close when another
            client comes or goes at that moment: a caller that never uses JACK need not take that chance. */
        bool jackDeviceType = true;
        /** True keeps the offline device's input until releaseOfflineInput, not just until a processor
            is hooked up: a program whose processor only listens once it has finished starting. */
        bool offlineInputWaitsForRelease = false;
    };

    /** Initialises the device manager from the saved state (may be null; not kept), falling back to the
        default device and then to the offline device. The log is not owned and may be null. */
    JuceAudioSystem (const juce::String& name, juce::Logger* log, const juce::XmlElement* savedState, Options options);
    /** The same with the system's MIDI devices and an offline device of silence in, nothing out. */
    JuceAudioSystem (const juce::String& name, juce::Logger* log, const juce::XmlElement* savedState);
    /** Stops, closes the device and the MIDI input, and leaves the processor to its owner. */
    ~JuceAudioSystem() override;

    //==============================================================================
    /** The last explicitly chosen or loaded device set-up as "DEVICESETUP" XML, or null. */
    std::unique_ptr<juce::XmlElement> createStateXml() override;
    /** "j " + callback count + " " + sample rate + " " + callbacks per second. */
    juce::String getDescription() override;
    /** Registers the callback; returns the initialisation error (and does nothing) when there is one. */
    juce::String start() override;
    /** Unregisters the callback; the device reports its stop and the processor is released. */
    juce::String stop() override;

    //==============================================================================
    /** The device manager, for the device settings page. */
    juce::AudioDeviceManager& getDeviceManager() noexcept { return deviceManager; }
    /** The error the device initialisation left, empty on success. */
    const juce::String& getInitialisationError() const noexcept { return initialisationError; }
    /** True when the open device is the offline one. */
    bool isUsingOfflineDevice();
    /** Lets the offline device's input flow into the processor, from the file's first sample, once a
        processor is hooked up (see Options::offlineInputWaitsForRelease). */
    void releaseOfflineInput() noexcept { offlineInputReleased = true; }
    /** The number of device blocks called back. */
    int getCallbackCount() const noexcept { return callbackCount.load (std::memory_order_relaxed); }

    /** What the user should know about the audio device while it cannot run as chosen (the JACK server
        stopped), at most two short lines, or the empty text. */
    const juce::String& getDeviceProblem() const noexcept { return deviceProblem; }
    /** Called on the message thread whenever getDeviceProblem changes; the device manager also sends a
        change message then. */
    std::function<void()> onDeviceProblemChanged;
    /** JUCE's name of the JACK device type. */
    static constexpr const char* jackTypeName = "JACK";
    /** How often the lost device's server is looked for, in milliseconds. */
    static constexpr int probeIntervalMs = 500;
    /** How long a device that stopped itself is left alone while the thread that stopped it lives on. */
    static constexpr juce::uint32 stoppingThreadGraceMs = 2000;

    /** Counts the stops made by threads of the device's own, and up to which of them those threads
        have ended (so that nothing of them is still inside the device). */
    struct StopTracker
    {
        std::atomic<int> stops{0}, endedUpTo{0};
        bool haveThreadsEnded() const { return endedUpTo.load (std::memory_order_acquire) >= stops.load(); }
    };

    //==============================================================================
    void audioDeviceIOCallbackWithContext (const float* const* inputs, int inputCount, float* const* outputs,
                                           int outputCount, int sampleCount,
                                           const juce::AudioIODeviceCallbackContext& context) override;
    void audioDeviceAboutToStart (juce::AudioIODevice* device) override;
    void audioDeviceStopped() override;
    void audioDeviceError (const juce::String& errorMessage) override;

private:
    void addSystemDeviceTypesButJack();
    void fallBackToOfflineDevice();
    void timerCallback() override;
    void setDeviceProblem (const juce::String& text);
    /** Reopens the lost JACK device when its server runs again; true when it did. */
    bool reopenWhenServerIsBack();
    static juce::String describeOfflineDevice (const OfflineDeviceSettings& settings);

    juce::String initialisationError;
    // Before the device manager: JACK talks while the manager lists its types and while it closes.
    JackMessages::Router jackMessages;
    juce::AudioDeviceManager deviceManager;
    OfflineDeviceSettings offlineSettings;
    std::atomic<int> callbackCount{0};
    std::atomic<OfflineAudioIODevice*> offlineDeviceWaiting{nullptr};
    std::atomic<bool> offlineInputReleased{true};
    // Set when the device stopped itself (JACK's shutdown thread calls audioDeviceStopped), with when.
    std::atomic<bool> deviceStoppedItself{false};
    std::atomic<juce::uint32> stoppedItselfAtMs{0};
    // Shared with the threads that stopped the device, which may end after this object.
    std::shared_ptr<StopTracker> stopTracker = std::make_shared<StopTracker>();
    // The offline device as it started, so that its stop needs nothing of the device manager.
    std::atomic<OfflineAudioIODevice*> startedOfflineDevice{nullptr};
    juce::String productName, deviceProblem;
    bool deviceLost = false;
    juce::MidiBuffer blockMidi;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (JuceAudioSystem)
};
