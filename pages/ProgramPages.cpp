#include "pages/ProgramPages.h"

#include "app/MainAppWindow.h"
#include "pages/MainComponent.h"

void installProgramPages()
{
    MainAppWindow::setContentFactory (
        [] (KorvaneInterface& controller, const ModeList& modes)
        { return std::unique_ptr<juce::Component> (std::make_unique<MainComponent> (controller, modes)); });
}
