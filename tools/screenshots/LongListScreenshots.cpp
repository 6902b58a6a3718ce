// The patch list of a user with 300 patches, open in the main window: with the built-in patch ticked (it
// sorts last) and with one in the middle, and after the keys moved the highlight a long way.

#include "app/shell/MainAppWindow.h"
#include "pages/MainComponent.h"
#include "tools/screenshots/ShotController.h"
#include "ui/widgets/KVList.h"

#include <vector>

namespace
{
void shootLongLists (ScreenshotContext& context)
{
    const auto services = makeProgramServices();
    withShotController (
        context,
        [&context, &services] (KorvaneInterface& controller)
        {
            controller.setEulaAccepted();
            for (int i = 1; i <= 300; ++i)
                if (! controller.createPatchFile ("Guitar Patch " + juce::String (i).paddedLeft ('0', 3), false))
                {
                    std::fprintf (stderr, "korvane_screenshots: patch %d could not be made\n", i);
                    ++context.numFailed;
                    return;
                }
            MainAppWindow window (controller, {{3, "Settings"}, {9, "Plugins"}}, services);
            window.setVisible (true);
            auto& mainScreen = *dynamic_cast<MainComponent*> (window.getContentComponent());
            settleTicker (mainScreen);
            auto& patches = *requireControl<KVList> (mainScreen, "patches").comboBox;
            const auto run = [] (int ms) { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); };

            const auto shootOpen =
                [&] (const juce::String& name, const juce::String& ticked, const std::vector<int>& keys)
            {
                for (int i = 0; i < patches.getNumItems(); ++i)
                    if (patches.getItemText (i) == ticked)
                        patches.setSelectedItemIndex (i, juce::dontSendNotification);
                // The pointer off the menu, so that it highlights nothing of its own.
                juce::Desktop::setMousePosition (window.getScreenBounds().getBottomRight() + juce::Point<int> (20, 20));
                patches.showPopup();
                run (200);
                for (const int key : keys)
                    if (auto* peer = window.getPeer())
                        peer->handleKeyPress (juce::KeyPress (key));
                run (50);
                // As a picture: an open menu scrolls its items past its own edges and lies over the
                // page by design, which is not a layout of the program's to check.
                context.write (name, window.createComponentSnapshot (window.getLocalBounds()));
                juce::PopupMenu::dismissAllActiveMenus();
                run (100);
            };
            shootOpen ("longlist-lastticked", "Test Piano", {});
            shootOpen ("longlist-middleticked", "Guitar Patch 150", {});
            // 35 rows up from the last: the highlight stays in view.
            shootOpen ("longlist-keys", "Test Piano", std::vector<int> (35, juce::KeyPress::upKey));
        });
}

const ScreenshotRegistration longLists ("longlists", shootLongLists);
} // namespace
