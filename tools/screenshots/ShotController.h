#pragma once

#include "app/KorvaneInterface.h"
#include "app/ProductIdentity.h"
#include "tools/screenshots/Screenshots.h"

#include <cstdlib>

/** Runs shoot with a guitar-edition controller that draws from the context's archive, in a user folder
    of its own, so taking pictures never touches the user's settings or log. */
template <typename Shoot>
void withShotController (ScreenshotContext& context, Shoot&& shoot)
{
    const juce::TemporaryFile home;
    home.getFile().createDirectory();
    const auto config = home.getFile().getChildFile ("config");
    ::setenv ("XDG_CONFIG_HOME", config.getFullPathName().toRawUTF8(), 1);

    setProductIdentity (guitarEdition, "2.0.4", false, "Standalone", "");
    {
        KorvaneInterface controller (&context.resources, guitarEdition, "2.0.4", false, "Standalone", "", "Standalone");
        shoot (controller);
    }

    ::unsetenv ("XDG_CONFIG_HOME");
    home.getFile().deleteRecursively();
}
