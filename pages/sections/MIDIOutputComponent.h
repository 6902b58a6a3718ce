#pragma once

#include "pages/sections/MIDIOutputListManager.h"
#include "pages/sections/SectionComponent.h"
#include "ui/widgets/KVHeaderComponent.h"

#include <memory>

class MainComponent;

/** The Advanced page's "MIDI Output" section: where the recognised MIDI goes (nowhere, the program's own
    virtual port or a system device) and a "Panic" button that silences every sounding note on all 16
    channels, whatever output is chosen. */
class MIDIOutputComponent : public SectionComponent, public juce::Button::Listener, public KVHeaderListener
{
public:
    MIDIOutputComponent (MainComponent* mainComponent, const SectionContext& context);
    ~MIDIOutputComponent() override;

    //==============================================================================
    void resized() override;
    void headerButtonClicked() override;
    void buttonClicked (juce::Button* button) override;

    //==============================================================================
    MIDIOutputListManager& getListManager() noexcept { return *listManager; }

private:
    MainComponent* mainComponent;
    std::unique_ptr<KVHeaderComponent> header;
    std::unique_ptr<juce::Label> outputRouteTitle, panicTitle;
    std::unique_ptr<KVList> deviceList;
    std::unique_ptr<MIDIOutputListManager> listManager;
    std::unique_ptr<juce::TextButton> panicButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MIDIOutputComponent)
};
