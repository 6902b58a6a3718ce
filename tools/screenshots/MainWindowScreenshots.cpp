// The main window as the program opens it, on the controller of a fresh user folder.

#include "app/MainAppWindow.h"
#include "tools/screenshots/ShotController.h"

namespace
{
void shootMainWindow (ScreenshotContext& context)
{
    withShotController (context,
                        [&context] (KorvaneInterface& controller)
                        {
                            MainAppWindow window (controller, {{3, "Settings"}, {9, "Plugins"}});
                            if (auto* content = window.getContentComponent())
                                context.write ("mainwindow", *content);
                        });
}

const ScreenshotRegistration mainWindow ("mainwindow", shootMainWindow);
} // namespace
