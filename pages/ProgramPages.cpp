#include "pages/ProgramPages.h"

#include "app/MainAppWindow.h"
#include "pages/MainComponent.h"
#include "pages/updates/KVUpdateChecker.h"

void installProgramPages()
{
    MainAppWindow::setContentFactory (
        [] (KorvaneInterface& controller, const ModeList& modes)
        { return std::unique_ptr<juce::Component> (std::make_unique<MainComponent> (controller, modes)); });

    MainComponent::setUpdateCheckFactory (
        [] (MainComponent& main, KorvaneInterface& controller)
        { return std::unique_ptr<UpdateCheckFront> (std::make_unique<KVUpdateChecker> (main, controller)); });
}
