// The main window as the program opens it, on the controller of a fresh user folder.

#include "app/KorvaneInterface.h"
#include "app/MainAppWindow.h"
#include "app/ProductIdentity.h"
#include "tools/screenshots/Screenshots.h"

#include <cstdlib>

namespace
{
void shootMainWindow (ScreenshotContext& context)
{
    // A user folder of its own, so taking pictures never touches the user's settings or log.
    const juce::TemporaryFile home;
    home.getFile().createDirectory();
    const auto config = home.getFile().getChildFile ("config");
    ::setenv ("XDG_CONFIG_HOME", config.getFullPathName().toRawUTF8(), 1);

    setProductIdentity (guitarEdition, "2.0.4", false, "Standalone", "");
    {
        KorvaneInterface controller (&context.resources, guitarEdition, "2.0.4", false, "Standalone", "", "Standalone");
        MainAppWindow window (controller, {{3, "Settings"}, {9, "Plugins"}});

        if (auto* content = window.getContentComponent())
            context.write ("mainwindow", *content);
    }

    ::unsetenv ("XDG_CONFIG_HOME");
    home.getFile().deleteRecursively();
}

const ScreenshotRegistration mainWindow ("mainwindow", shootMainWindow);
} // namespace
