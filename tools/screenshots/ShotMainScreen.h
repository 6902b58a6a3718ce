#pragma once

#include "app/MainAppWindow.h"
#include "pages/MainComponent.h"
#include "pages/ProgramPages.h"
#include "tools/screenshots/ShotController.h"

/** Runs shoot on a throwaway controller with the program's main screen installed, every mode showing a
    Page (made from the main component's archive); the page and content factories are reset afterwards. */
template <typename Page, typename Shoot>
void withShotMainScreen (ScreenshotContext& context, Shoot&& shoot)
{
    installProgramPages();
    MainComponent::setPageFactory (
        [] (MainComponent& owner, KorvaneInterface&, int)
        { return std::unique_ptr<KVComponent> (std::make_unique<Page> (owner.getResources())); });

    withShotController (context, shoot);

    MainComponent::setPageFactory (nullptr);
    MainAppWindow::setContentFactory (nullptr);
}
