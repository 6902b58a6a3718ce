#pragma once

#include "app/controller/KorvaneInterfaceObserver.h"
#include "pages/advanced/MessageOverlay.h"
#include "pages/advanced/ProjectManagerComponent.h"
#include "ui/help/HelpPageId.h"
#include "ui/widgets/KVComponent.h"

#include <memory>
#include <vector>

class KorvaneInterface;
class MainComponent;
class MIDILearnComponent;
struct MidiLearnTarget;
class RecognitionComponent2;
class MIDIOutputComponent;
class AudioDeviceSettingsComponent;
class InstrumentOutputComponent;
class EffectOutputComponent;
class MIDIVelocityComponent;
class OutputVisualisationComponent;
class MIDIPitchComponent;
class MIDIMachineComponent;
class MasterOutputComponent;

/** The page of the "Settings" tab: every setup control on one screen. The project strip runs along the
    top right; three columns of section panels stand below and beside it. A patch load makes every panel
    re-read the controller (the parameters' controls by themselves); a program change flashes the chosen
    patch's name. It hosts the MIDI learn overlay, which it owns. */
class AdvancedControlComponent : public KVComponent, public KorvaneInterfaceObserver, public MidiLearnHost
{
public:
    /** Panel heights, top to bottom, of each column. */
    static const std::vector<int>& getColumnHeights (int column);

    AdvancedControlComponent (MainComponent* mainComponent, KorvaneInterface& controller);
    ~AdvancedControlComponent() override;

    /** Every panel re-reads what the patch holds besides its parameters (whose controls follow the store),
        in the page's order; nothing is written back. */
    void refresh();

    void showMidiLearn() override;
    void closeMidiLearn() override;
    /** The controls MIDI learn lays its buttons over. */
    std::vector<MidiLearnTarget> getMidiLearnTargets();

    void resized() override;
    void showHelp() override;
    /** The ids of the page's help tour, in order. */
    std::vector<HelpPageId> getHelpPageIds();
    void patchLoaded() override;
    void patchChangePending (const juce::String& patchName) override;

    MIDILearnComponent* getMidiLearnOverlay() const noexcept override { return midiLearnOverlay.get(); }

private:
    MainComponent* mainComponent;
    KorvaneInterface& controller;
    std::unique_ptr<juce::Component> column1, column2, column3;
    std::unique_ptr<RecognitionComponent2> recognitionSection;
    std::unique_ptr<MIDIOutputComponent> midiOutputSection;
    std::unique_ptr<AudioDeviceSettingsComponent> deviceSection;
    std::unique_ptr<InstrumentOutputComponent> instrumentSection;
    std::unique_ptr<EffectOutputComponent> guitarOutputSection;
    std::unique_ptr<MIDIVelocityComponent> velocitySection;
    std::unique_ptr<OutputVisualisationComponent> visualisationSection;
    std::unique_ptr<MIDIPitchComponent> pitchSection;
    std::unique_ptr<MIDIMachineComponent> machinesSection;
    std::unique_ptr<MasterOutputComponent> reverbSection;
    std::unique_ptr<ProjectManagerComponent> projectManager;
    std::unique_ptr<MessageOverlay> statusOverlay;
    std::unique_ptr<MIDILearnComponent> midiLearnOverlay;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AdvancedControlComponent)
};
