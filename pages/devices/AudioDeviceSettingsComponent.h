#pragma once

#include "pages/devices/BVAudioDeviceSelectorComponent.h"
#include "pages/sections/SectionComponent.h"
#include "ui/widgets/KVHeaderComponent.h"
#include "ui/widgets/KVList.h"

#include <memory>
#include <vector>

class JuceAudioSystem;
class MainComponent;

/** The Advanced page's "Audio/MIDI Devices" section: the audio device selector with its warnings (only
    over the program's own JUCE audio system) and the "External MIDI input" row, whose messages control
    settings and change patches.

    The MIDI inputs are listed once, when the section is built; each entry keeps its device's identifier,
    so a pick opens the device the user saw even when devices came or went since. While the audio device
    cannot run as chosen (its JACK server stopped) the audio system's text saying so stands below the
    selector's rows. */
class AudioDeviceSettingsComponent : public SectionComponent,
                                     public KVHeaderListener,
                                     public KVListListener,
                                     public juce::Button::Listener,
                                     private juce::ChangeListener
{
public:
    /** Only the controller is used; the main component and the archive are the page's. */
    AudioDeviceSettingsComponent (MainComponent* mainComponent, ResourceArchive* resources,
                                  KorvaneInterface& controller);
    ~AudioDeviceSettingsComponent() override;

    //==============================================================================
    /** Builds the device selector and fills the MIDI input list from the controller's audio system. */
    void refresh();

    /** Registers the section's help pages and appends their ids: the selector's, then the MIDI
        input row's. */
    void registerHelpAnchors (std::vector<HelpPageId>& pageIds);

    //==============================================================================
    void resized() override;
    void listChanged (KVList* list) override;
    void headerButtonClicked() override;
    void buttonClicked (juce::Button*) override {}

    static constexpr int noControllerId = 1;

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    /** Shows the audio system's device problem, or hides the line when there is none. */
    void updateDeviceProblem();

    std::unique_ptr<KVHeaderComponent> header;
    std::unique_ptr<BVAudioDeviceSelectorComponent> deviceSelector;
    std::unique_ptr<juce::Label> midiInputTitle;
    /** The device problem's lines, one label each. */
    std::unique_ptr<juce::Label> deviceProblem[2];
    JuceAudioSystem* listenedSystem = nullptr;
    std::unique_ptr<KVList> midiInputList;
    /** The identifiers of the listed inputs: entry id i + 2 is midiInputIdentifiers[i]. */
    juce::StringArray midiInputIdentifiers;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioDeviceSettingsComponent)
};
