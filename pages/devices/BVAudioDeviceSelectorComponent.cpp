#include "pages/devices/BVAudioDeviceSelectorComponent.h"

#include "app/controller/ProductIdentity.h"
#include "ui/help/HelpRegistry.h"

BVAudioDeviceSelectorComponent::BVAudioDeviceSelectorComponent (ResourceArchive* archive, juce::Colour labelColour,
                                                                juce::AudioDeviceManager& manager, int minInputs,
                                                                int maxInputs, int minOutputs, int maxOutputs,
                                                                bool showMidiInputs)
    : KVComponent (archive, false)
    , deviceManager (manager)
{
    const auto warning = loadPNG (resources, "Warning");
    driverWarning.reset (addImage (warning,
                                   "You need an ASIO driver for your audio/guitar interface. Other types of "
                                   "drivers have too much latency and other quality issues",
                                   "driverWarning"));
    sampleRateWarning.reset (addImage (warning,
                                       "You are running at a high samplerate. This will cause a CPU overhead "
                                       "and no quality benefits as far as " +
                                           getProductName() + " is concerned.",
                                       "sampleRateWarning"));
    bufferWarning.reset (addImage (warning, "This buffer size is too high and will cause latency.", "bufferWarning"));

    selector = std::make_unique<BVSelectorComponent> (labelColour, deviceManager, minInputs, maxInputs, minOutputs,
                                                      maxOutputs, showMidiInputs, driverWarning.get(),
                                                      sampleRateWarning.get(), bufferWarning.get(), resources);
    selector->setComponentID ("selector");
    addAndMakeVisible (*selector);
    // The rows below the selector (the section's MIDI input row) follow its last row.
    selector->onRowsMoved = [this]
    {
        if (auto* parent = getParentComponent())
            parent->resized();
    };
    deviceManager.addChangeListener (this);
    updateWarnings();
}

BVAudioDeviceSelectorComponent::~BVAudioDeviceSelectorComponent()
{
    deviceManager.removeChangeListener (this);
    // The selector keeps pointers to the icons.
    selector.reset();
}

bool BVAudioDeviceSelectorComponent::isPoorSampleRate (double sampleRate) noexcept
{
    return sampleRate < 44000.0 || sampleRate > 48100.0;
}

bool BVAudioDeviceSelectorComponent::isLatencyBuffer (int bufferSize, double sampleRate) noexcept
{
    // 6 ms as the single-precision constant it is compared with in double precision: 288 samples at
    // 48000 Hz (exactly 6 ms) pass, 289 do not.
    return sampleRate > 0.0 && (double) bufferSize / sampleRate > (double) 0.006f;
}

bool BVAudioDeviceSelectorComponent::isLatencyDriver (const juce::String& typeName)
{
    return typeName == "Windows Audio" || typeName == "DirectSound";
}

void BVAudioDeviceSelectorComponent::updateWarnings()
{
    driverWarning->setVisible (isLatencyDriver (deviceManager.getCurrentAudioDeviceType()));

    // The manager holds only a device it opened, so the device itself is asked nothing: this runs also
    // when a JACK server has stopped, while the server's thread may still be closing the device (the
    // audio system takes that device away soon after, and the manager says so again).
    const bool open = deviceManager.getCurrentAudioDevice() != nullptr;
    const auto setup = deviceManager.getAudioDeviceSetup();
    sampleRateWarning->setVisible (open && isPoorSampleRate (setup.sampleRate));
    bufferWarning->setVisible (open && isLatencyBuffer (setup.bufferSize, setup.sampleRate));

    for (auto* icon : {driverWarning.get(), sampleRateWarning.get(), bufferWarning.get()})
        icon->toFront (false);
    resized();
    // The rows below the selector follow its last row, which moves as devices come and go.
    if (auto* parent = getParentComponent())
        parent->resized();
}

void BVAudioDeviceSelectorComponent::resized()
{
    selector->setBounds (getLocalBounds());
    // The selector lays its rows over JUCE's layout; that has to happen also when its size stays.
    selector->resized();
}

void BVAudioDeviceSelectorComponent::changeListenerCallback (juce::ChangeBroadcaster*)
{
    updateWarnings();
}

void BVAudioDeviceSelectorComponent::registerHelpAnchors (std::vector<HelpPageId>& pageIds)
{
    const auto p = selector->getSelectorParts();
    const auto either = [] (juce::Component* a, juce::Component* b) { return a != nullptr ? a : b; };
    const auto reg = [this] (HelpPageId page, juce::Component* target, juce::Component* anchor)
    {
        // A registration without its anchor control is skipped; the page is listed all the same.
        if (target != nullptr && anchor != nullptr)
            HelpRegistry::getInstance().registerHelp (page, target, anchor, nullptr, this);
    };

    if (p.deviceTypeLabel != nullptr && p.deviceTypeLabel->isVisible())
        reg (audioDeviceHelp, p.deviceTypeLabel,
             either (p.outputDeviceBox, either (p.inputDeviceBox, p.deviceTypeBox)));
    else
        reg (audioDeviceHelp, p.inputDeviceLabel, either (p.outputDeviceBox, p.inputDeviceBox));
    pageIds.push_back (audioDeviceHelp);

    if (p.inputChannelList != nullptr || p.outputChannelList != nullptr)
    {
        if (p.inputChannelList != nullptr && p.outputChannelList != nullptr)
            reg (audioChannelsHelp, p.inputChannelLabel, p.outputChannelList);
        else if (p.inputChannelList != nullptr)
            reg (audioChannelsHelp, p.inputChannelLabel, p.inputChannelList);
        else
            reg (audioChannelsHelp, p.outputChannelLabel, p.outputChannelList);
        pageIds.push_back (audioChannelsHelp);
    }
    if (p.sampleRateBox != nullptr)
    {
        reg (sampleRateHelp, p.sampleRateLabel, p.sampleRateBox);
        pageIds.push_back (sampleRateHelp);
    }
    if (p.bufferSizeBox != nullptr)
    {
        reg (bufferSizeHelp, p.bufferSizeLabel, p.bufferSizeBox);
        pageIds.push_back (bufferSizeHelp);
    }
    if (p.midiInputsList != nullptr && p.midiInputsList->isVisible())
    {
        reg (midiInputsHelp, p.midiInputsLabel, p.midiInputsList);
        pageIds.push_back (midiInputsHelp);
    }
}
