#pragma once

#include "pages/sections/PluginListManager.h"
#include "pages/sections/SectionComponent.h"
#include "ui/widgets/KVHeaderComponent.h"

#include <array>
#include <functional>
#include <memory>

class MainComponent;

/** "Advanced MIDI Transforms": chooses the MIDI Machine of each of the player's three machine slots
    (which run in series), opens a loaded machine's controls and opens the script editor page.
    Message thread only. */
class MIDIMachineComponent : public SectionComponent, public juce::Button::Listener, public KVHeaderListener
{
public:
    static constexpr int numMachines = 3;

    /** "Create Midi Machines" opens the page the main component's services make (makeScriptEditor);
        nothing happens without one. */
    MIDIMachineComponent (MainComponent* mainComponent, const SectionContext& context);
    ~MIDIMachineComponent() override;

    /** After a patch load: every list again from its slot. */
    void refresh();

    void resized() override;
    void buttonClicked (juce::Button* button) override;
    void headerButtonClicked() override;

    //==============================================================================
    /** The player slot of machine 0, 1 or 2. */
    static int slotOf (int machine) noexcept;

private:
    MainComponent* getMainComponent();

    MainComponent* mainComponent;
    std::unique_ptr<KVHeaderComponent> header;
    std::unique_ptr<juce::Label> createTitleLabel;
    std::array<std::unique_ptr<juce::Label>, numMachines> machineLabels;
    std::array<std::unique_ptr<KVList>, numMachines> machineLists;
    std::array<std::unique_ptr<juce::TextButton>, numMachines> showButtons;
    std::unique_ptr<juce::TextButton> createButton;
    std::array<std::unique_ptr<PluginListManager>, numMachines> managers;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MIDIMachineComponent)
};
