#pragma once

#include "pages/devices/BVSelectorComponent.h"
#include "ui/help/HelpPageId.h"
#include "ui/widgets/KVComponent.h"

#include <memory>
#include <vector>

/** The device selector with its three warning icons, which it keeps in step with the device manager:
    the driver type (a type with too much latency), the sample rate (below 44000 or above 48100 Hz) and
    the buffer size (more than 6 ms). Message thread only. */
class BVAudioDeviceSelectorComponent : public KVComponent, public juce::ChangeListener
{
public:
    BVAudioDeviceSelectorComponent (ResourceArchive* resources, juce::Colour labelColour,
                                    juce::AudioDeviceManager& deviceManager, int minInputChannels, int maxInputChannels,
                                    int minOutputChannels, int maxOutputChannels, bool showMidiInputs);
    ~BVAudioDeviceSelectorComponent() override;

    //==============================================================================
    /** Shows or hides each icon for the device manager's current set-up. */
    void updateWarnings();

    /** Registers the selector's help pages (audio device, channels, sample rate, buffer size, MIDI
        inputs) on the controls it shows and appends their ids to pageIds. */
    void registerHelpAnchors (std::vector<HelpPageId>& pageIds);

    /** The bottom of the selector's lowest row shown, in this component; 0 before JUCE has made its rows. */
    int getRowsBottom() { return selector->getY() + selector->getRowsBottom(); }

    /** True when a device of that rate is resampled or runs high for no gain in recognition. */
    static bool isPoorSampleRate (double sampleRate) noexcept;
    /** True when buffer samples at that rate hold more than 6 ms. */
    static bool isLatencyBuffer (int bufferSize, double sampleRate) noexcept;
    /** True for the device types with too much latency. */
    static bool isLatencyDriver (const juce::String& typeName);

    //==============================================================================
    void resized() override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

private:
    juce::AudioDeviceManager& deviceManager;
    std::unique_ptr<BVSelectorComponent> selector;
    std::unique_ptr<juce::ImageComponent> driverWarning, sampleRateWarning, bufferWarning;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BVAudioDeviceSelectorComponent)
};
