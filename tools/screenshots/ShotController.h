#pragma once

#include "app/controller/KorvaneInterface.h"
#include "app/controller/ProductIdentity.h"
#include "app/controller/SettingsKeys.h"
#include "app/shell/MainAppWindow.h"
#include "engine/audio/JuceAudioSystem.h"
#include "pages/MainComponent.h"
#include "pages/ProgramPages.h"
#include "support/engine/AudioSystemTestSupport.h"
#include "support/engine/FakeMidiBackend.h"
#include "support/ui/ComponentTesting.h"
#include "tools/screenshots/Screenshots.h"
#include "ui/widgets/QuotesComponent.h"

#include <cstdlib>

/** Runs shoot (controller, audio system) with a guitar-edition controller that draws from the context's
    archive, in a user folder of its own, so taking pictures never touches the user's settings or log. Its
    server is a closed port on this machine and the automatic update check is off: pictures never reach the
    network. Its audio system is the program's JUCE one on the offline device, over an in-process MIDI
    backend with a few devices, so the device panel shows what the program shows without a sound card. */
template <typename Shoot>
void withShotAudioSystem (ScreenshotContext& context, Shoot&& shoot)
{
    const juce::TemporaryFile home;
    home.getFile().createDirectory();
    const auto config = home.getFile().getChildFile ("config");
    ::setenv ("XDG_CONFIG_HOME", config.getFullPathName().toRawUTF8(), 1);

    setProductIdentity (guitarEdition, "2.0.4", false, "Standalone", "");
    {
        KorvaneInterface controller (&context.resources, guitarEdition, "2.0.4", false, "Standalone", "", "Standalone");
        controller.getSettings()->setValue (SettingsKeys::serverAddress, "http://127.0.0.1:1");
        controller.getSettings()->setValue (SettingsKeys::updateCheck, false);
        auto midi = std::make_shared<korvane::test::FakeMidiBackend>();
        midi->addOutput ("Hardware Synth", "synth-1");
        midi->addOutput ("Drum Machine", "drums-1");
        midi->inputs.add ({"Foot Controller", "foot-1"});
        // The offline device: a sound card or JACK server of the machine never shows in the pictures.
        const auto offline = korvane::test::offlineDeviceState();
        JuceAudioSystem audio ("Korvane", nullptr, offline.get(), korvane::test::offlineAudioOptions (midi));
        audio.getMidiOutputRouting()->rescanNow();
        controller.setAudioSystem (&audio);
        shoot (controller, audio);
        controller.setAudioSystem (nullptr);
    }

    ::unsetenv ("XDG_CONFIG_HOME");
    home.getFile().deleteRecursively();
}

/** withShotAudioSystem for a picture that needs only the controller. */
template <typename Shoot>
void withShotController (ScreenshotContext& context, Shoot&& shoot)
{
    withShotAudioSystem (context, [&shoot] (KorvaneInterface& controller, JuceAudioSystem&) { shoot (controller); });
}

/** Brings the top strip's ticker to its line as it stands for most of its 100 s, so a picture does
    not catch it sliding in. */
inline void settleTicker (MainComponent& mainScreen)
{
    auto& quotes = requireControl<QuotesComponent> (mainScreen, "quotes");
    for (int step = 0; step <= 10 && quotes.getTick() <= 10; ++step)
        quotes.timerCallback(); // without lines the ticker stands still
}

/** Runs shoot (controller, main screen) on the program's main screen in its window, the agreement
    accepted, over a shot controller, with the program's services (the modes' pages from pageFactory
    when one is given). */
template <typename Shoot>
void withMainScreen (ScreenshotContext& context, Shoot&& shoot, ProgramServices::PageFactory pageFactory = {})
{
    auto services = makeProgramServices();
    if (pageFactory)
        services.makePage = std::move (pageFactory);
    withShotController (context,
                        [&shoot, &services] (KorvaneInterface& controller)
                        {
                            controller.setEulaAccepted();
                            MainAppWindow window (controller, {{3, "Settings"}, {9, "Plugins"}}, services);
                            auto& mainScreen = *dynamic_cast<MainComponent*> (window.getContentComponent());
                            settleTicker (mainScreen);
                            shoot (controller, mainScreen);
                        });
}
