#pragma once

#include "ui/lookandfeel/KVLookAndFeel.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include <functional>

/** The controls of a juce::AudioDeviceSelectorComponent and of its device settings panel, each null
    when the selector has none. JUCE keeps them private: they are found by walking the children and
    matching JUCE 7.0.5's own label texts (or the texts this program gives the labels), and each box or
    list through the label attached to it. */
struct SelectorParts
{
    juce::Component* settingsPanel = nullptr;
    juce::Label* deviceTypeLabel = nullptr;
    juce::Label* inputDeviceLabel = nullptr;
    juce::Label* outputDeviceLabel = nullptr;
    juce::Label* midiInputsLabel = nullptr;
    juce::Label* sampleRateLabel = nullptr;
    juce::Label* bufferSizeLabel = nullptr;
    juce::Label* inputChannelLabel = nullptr;
    juce::Label* outputChannelLabel = nullptr;
    juce::ListBox* inputChannelList = nullptr;
    juce::ListBox* outputChannelList = nullptr;
    juce::ListBox* midiInputsList = nullptr;
    juce::ComboBox* deviceTypeBox = nullptr;
    juce::ComboBox* inputDeviceBox = nullptr;
    juce::ComboBox* outputDeviceBox = nullptr;
    juce::ComboBox* sampleRateBox = nullptr;
    juce::ComboBox* bufferSizeBox = nullptr;
    juce::Button* controlPanelButton = nullptr;
    juce::Button* resetButton = nullptr;
    /** JUCE's test-tone button and input level meter, for which the program's rows have no room. */
    juce::Button* testButton = nullptr;
    juce::Component* inputLevelMeter = nullptr;
};

/** Finds the parts of selector (see SelectorParts). */
SelectorParts findSelectorParts (juce::AudioDeviceSelectorComponent& selector);

/** JUCE's device selector with the program's row layout, label texts, typeface and hints; the warning
    icons (owned by the panel around it) stand at the right end of their rows' labels.

    JUCE lays itself out again on every change of the device manager and then calls resized, so the
    program's layout is laid over JUCE's each time. */
class BVSelectorComponent : public juce::AudioDeviceSelectorComponent
{
public:
    /** The icons are not owned; any may be null. */
    BVSelectorComponent (juce::Colour labelColour, juce::AudioDeviceManager& deviceManager, int minInputChannels,
                         int maxInputChannels, int minOutputChannels, int maxOutputChannels, bool showMidiInputs,
                         juce::Component* driverWarning, juce::Component* sampleRateWarning,
                         juce::Component* bufferWarning, ResourceArchive* resources = nullptr);
    ~BVSelectorComponent() override;

    void resized() override;

    SelectorParts getSelectorParts() { return findSelectorParts (*this); }
    /** The bottom of the lowest row shown, in this component; 0 before JUCE has made its rows. */
    int getRowsBottom();

    /** Called after a layout that moved the lowest row, so that what stands below the rows follows.
        JUCE makes its rows anew after every change of the device manager, and only after everyone
        who listens to the manager (the panel around this selector too) has heard of the change. */
    std::function<void()> onRowsMoved;

    /** The row grid's row height, which is also the labels' font height. */
    static constexpr int rowHeight = 21;
    /** The device panel's title column, shared with the MIDI input row below the selector: a little
        wider than the sections' so "External MIDI input" keeps clear of its list. */
    static constexpr float titleShare = 0.46f;
    static constexpr int warningSize = 22;

private:
    void layOut (int width, int height);
    static int getLowestRowBottom (juce::Component& panel);

    static constexpr int maxItemHeightSteps = 16;

    juce::Component* driverWarning;
    juce::Component* sampleRateWarning;
    juce::Component* bufferWarning;
    juce::Colour labelColour;
    juce::LookAndFeel_V4 juceLookAndFeel;
    /** The channel and MIDI lists name their rows in the default face: this one makes it the program's. */
    std::unique_ptr<juce::LookAndFeel> listLookAndFeel;
    bool layingOut = false;
    int reportedRowsBottom = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BVSelectorComponent)
};
