#pragma once

#include "engine/audio/OfflineAudioDevice.h"

#include <memory>

namespace korvane::test
{

/** What the fake device type's one device offers. */
struct FakeDeviceCapabilities
{
    juce::Array<double> sampleRates{44100.0, 48000.0, 48100.0, 48101.0, 96000.0};
    juce::Array<int> bufferSizes{128, 256, 288, 289, 512, 1024};
    int numInputChannels = 2;
    int numOutputChannels = 2;
    bool hasControlPanel = true;
};

/** A device type without hardware whose one device offers whatever sample rates, buffer sizes and
    channels a test sets, so the device settings can be shown and checked at any set-up. The device is
    the offline one: silence in, nothing out. */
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
    /** The one device, in the direction it was opened for: a device opened with no input is no input. */
    int getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const override
    {
        auto* fake = dynamic_cast<Device*> (device);
        return fake != nullptr && (asInput ? fake->hasInput : fake->hasOutput) ? 0 : -1;
    }
    bool hasSeparateInputsAndOutputs() const override { return true; }

    juce::AudioIODevice* createDevice (const juce::String& outputName, const juce::String& inputName) override
    {
        if (outputName != deviceName && inputName != deviceName)
            return nullptr;
        return new Device (capabilities, inputName == deviceName, outputName == deviceName);
    }

private:
    /** The offline device (silence in, nothing out) with the rates, sizes and control panel asked for. */
    class Device : public OfflineAudioIODevice
    {
    public:
        /** Without an input (or output) the device has no channels in that direction, as a real one. */
        Device (const Capabilities& c, bool withInput, bool withOutput)
            : OfflineAudioIODevice (FakeAudioDeviceType::deviceName, settingsFor (c, withInput, withOutput))
            , hasInput (withInput)
            , hasOutput (withOutput)
            , capabilities (c)
        {
            // The device manager takes the current type's name from its device.
            typeName = FakeAudioDeviceType::typeName;
        }

        juce::Array<double> getAvailableSampleRates() override { return capabilities.sampleRates; }
        juce::Array<int> getAvailableBufferSizes() override { return capabilities.bufferSizes; }
        int getDefaultBufferSize() override { return capabilities.bufferSizes[0]; }
        bool hasControlPanel() const override { return capabilities.hasControlPanel; }

        const bool hasInput, hasOutput;

    private:
        static OfflineDeviceSettings settingsFor (const Capabilities& c, bool withInput, bool withOutput)
        {
            OfflineDeviceSettings settings;
            settings.numInputChannels = withInput ? c.numInputChannels : 0;
            settings.numOutputChannels = withOutput ? c.numOutputChannels : 0;
            settings.defaultSampleRate = c.sampleRates[0];
            settings.defaultBufferSize = c.bufferSizes[0];
            return settings;
        }

        Capabilities capabilities;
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
