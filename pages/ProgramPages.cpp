#include "pages/ProgramPages.h"

#include "app/MainAppWindow.h"
#include "pages/MainComponent.h"
#include "pages/scripting/MidiMachineMode.h"
#include "pages/sections/MIDIMachineComponent.h"

void installProgramPages()
{
    MIDIMachineComponent::setScriptEditorFactory (
        [] (MainComponent& main, KorvaneInterface& controller)
        { return std::unique_ptr<KVComponent> (std::make_unique<MidiMachineMode> (&main, controller)); });

    MainAppWindow::setContentFactory (
        [] (KorvaneInterface& controller, const ModeList& modes)
        { return std::unique_ptr<juce::Component> (std::make_unique<MainComponent> (controller, modes)); });
}
