#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <memory>

namespace korvane::test
{

/** What the fake device type's one device offers. */
struct FakeDeviceCapabilities
{
    juce::Array<double> sampleRates{44100.0, 48000.0, 48100.0, 48101.0, 96000.0};
    juce::Array<int> bufferSizes{128, 256, 288, 289, 512, 1024};
    juce::StringArray inputChannels{"In 1", "In 2"};
    juce::StringArray outputChannels{"Out 1", "Out 2"};
    bool hasControlPanel = true;
};

/** A device type without hardware whose one device offers whatever sample rates, buffer sizes and
    channels a test sets, so the device settings can be shown and checked at any set-up. Its device
    never calls back with audio: start only tells the callback that it is about to start. */
class FakeAudioDeviceType : public juce::AudioIODeviceType
{
public:
    static constexpr const char* typeName = "Test Audio";
    static constexpr const char* deviceName = "Test Interface";

    using Capabilities = FakeDeviceCapabilities;

    explicit FakeAudioDeviceType (Capabilities c = {})
        : juce::AudioIODeviceType (typeName)
        , capabilities (std::move (c))
    {
    }

    void scanForDevices() override {}
    juce::StringArray getDeviceNames (bool) const override { return {deviceName}; }
    int getDefaultDeviceIndex (bool) const override { return 0; }
    int getIndexOfDevice (juce::AudioIODevice* device, bool) const override { return device != nullptr ? 0 : -1; }
    bool hasSeparateInputsAndOutputs() const override { return true; }

    juce::AudioIODevice* createDevice (const juce::String& outputName, const juce::String& inputName) override
    {
        if (outputName != deviceName && inputName != deviceName)
            return nullptr;
        return new Device (capabilities);
    }

private:
    class Device : public juce::AudioIODevice
    {
    public:
        explicit Device (const Capabilities& c)
            : juce::AudioIODevice (FakeAudioDeviceType::deviceName, FakeAudioDeviceType::typeName)
            , capabilities (c)
        {
        }

        juce::StringArray getOutputChannelNames() override { return capabilities.outputChannels; }
        juce::StringArray getInputChannelNames() override { return capabilities.inputChannels; }
        juce::Array<double> getAvailableSampleRates() override { return capabilities.sampleRates; }
        juce::Array<int> getAvailableBufferSizes() override { return capabilities.bufferSizes; }
        int getDefaultBufferSize() override { return capabilities.bufferSizes[0]; }

        juce::String open (const juce::BigInteger& inputs, const juce::BigInteger& outputs, double rate,
                           int size) override
        {
            activeInputs = inputs;
            activeOutputs = outputs;
            sampleRate = rate > 0.0 ? rate : capabilities.sampleRates[0];
            bufferSize = size > 0 ? size : getDefaultBufferSize();
            opened = true;
            return {};
        }
        void close() override
        {
            stop();
            opened = false;
        }
        bool isOpen() override { return opened; }
        void start (juce::AudioIODeviceCallback* newCallback) override
        {
            if (newCallback == nullptr || callback != nullptr)
                return;
            newCallback->audioDeviceAboutToStart (this);
            callback = newCallback;
        }
        void stop() override
        {
            if (auto* old = std::exchange (callback, nullptr))
                old->audioDeviceStopped();
        }
        bool isPlaying() override { return callback != nullptr; }
        juce::String getLastError() override { return {}; }
        int getCurrentBufferSizeSamples() override { return bufferSize; }
        double getCurrentSampleRate() override { return sampleRate; }
        int getCurrentBitDepth() override { return 32; }
        juce::BigInteger getActiveOutputChannels() const override { return activeOutputs; }
        juce::BigInteger getActiveInputChannels() const override { return activeInputs; }
        int getOutputLatencyInSamples() override { return 0; }
        int getInputLatencyInSamples() override { return 0; }
        bool hasControlPanel() const override { return capabilities.hasControlPanel; }

    private:
        Capabilities capabilities;
        juce::BigInteger activeInputs, activeOutputs;
        double sampleRate = 0.0;
        int bufferSize = 0;
        bool opened = false;
        juce::AudioIODeviceCallback* callback = nullptr;
    };

    Capabilities capabilities;
};

/** Makes the fake type current in manager (adding it when missing) and opens its device at that set-up;
    the device manager's error text, empty on success. */
inline juce::String openFakeDevice (juce::AudioDeviceManager& manager, double sampleRate, int bufferSize,
                                    FakeAudioDeviceType::Capabilities capabilities = {})
{
    bool present = false;
    for (auto* type : manager.getAvailableDeviceTypes())
        present = present || type->getTypeName() == FakeAudioDeviceType::typeName;
    if (! present)
        manager.addAudioDeviceType (std::make_unique<FakeAudioDeviceType> (std::move (capabilities)));
    manager.setCurrentAudioDeviceType (FakeAudioDeviceType::typeName, true);

    auto setup = manager.getAudioDeviceSetup();
    setup.inputDeviceName = FakeAudioDeviceType::deviceName;
    setup.outputDeviceName = FakeAudioDeviceType::deviceName;
    setup.sampleRate = sampleRate;
    setup.bufferSize = bufferSize;
    setup.useDefaultInputChannels = setup.useDefaultOutputChannels = true;
    return manager.setAudioDeviceSetup (setup, true);
}

} // namespace korvane::test
