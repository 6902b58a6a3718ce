// The main window as the program opens it, on the controller of a fresh user folder: the agreement page
// on first start, then the Settings page (on the built-in patch and on one of the user's own; with MIDI
// learn, also with a learned and a waiting controller, and with a program change over it), an overlay card
// and a message card, and the Plugins page.

#include "app/shell/MainAppWindow.h"
#include "pages/MainComponent.h"
#include "pages/ProgramPages.h"
#include "pages/advanced/AdvancedControlComponent.h"
#include "pages/advanced/MIDILearnComponent.h"
#include "support/pages/LearnBadges.h"
#include "tools/screenshots/ShotController.h"

namespace
{
/** A page of the later modes' size, with a few words, so the cards have something to cover. */
struct SamplePage : KVComponent
{
    explicit SamplePage (ResourceArchive* resources)
        : KVComponent (resources, true)
    {
        words.reset (addLabel ("A page of the main screen", {}, "bebas"));
    }
    void resized() override { words->setBounds (20, 20, 400, 30); }
    std::unique_ptr<juce::Label> words;
};

void shootMainWindow (ScreenshotContext& context)
{
    const auto services = makeProgramServices();

    withShotController (
        context,
        [&context, &services] (KorvaneInterface& controller)
        {
            {
                MainAppWindow window (controller, {{3, "Settings"}, {9, "Plugins"}}, services);
                context.write ("mainwindow-agreement", *window.getContentComponent());
            }
            controller.setEulaAccepted();
            MainAppWindow window (controller, {{3, "Settings"}, {9, "Plugins"}}, services);
            auto& mainScreen = *dynamic_cast<MainComponent*> (window.getContentComponent());
            juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
            settleTicker (mainScreen);
            context.write ("mainwindow", mainScreen);

            // A patch of the user's own, which can also be saved, renamed and deleted; then the built-in
            // one again for the shots after.
            if (controller.createPatchFile ("My Patch", true) && controller.loadPatch ("My Patch"))
            {
                juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
                context.write ("mainwindow-userpatch", mainScreen);
                controller.loadPatch ("Test Piano");
                juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
            }
            else
            {
                std::fprintf (stderr, "korvane_screenshots: no patch of the user's own could be made\n");
                ++context.numFailed;
            }

            if (auto* page = dynamic_cast<AdvancedControlComponent*> (mainScreen.getPage()))
            {
                page->showMidiLearn();
                context.write ("mainwindow-midilearn", mainScreen);

                // A controller learned (the reverb's dry/wet follows it to 100) and a badge
                // waiting for one; then the patch as it was for the shots after.
                const float wet = controller.getMasterWet();
                controller.armMidiLearn (masterWetKey);
                controller.handleIncomingController (7, 127);
                // Armed as a click arms it, so the overlay knows its armed badge.
                if (auto* badge = korvane::test::learnBadge (*page->getMidiLearnOverlay(), pitchShiftKey))
                    badge->setToggleState (true, juce::sendNotificationSync);
                context.write ("mainwindow-midilearn-assigned", mainScreen);
                controller.armMidiLearn (noParameter);
                controller.forgetMidiLearn (7);
                controller.setMasterWet (wet);
                controller.getParameters().notifyReloaded();
                page->refresh();
                page->closeMidiLearn();
                page->patchChangePending ("5 Clean");
                context.write ("mainwindow-programchange", mainScreen);
            }

            auto content = std::make_unique<SamplePage> (mainScreen.getResources());
            content->setSize (500, 300);
            mainScreen.showOverlay ("An Overlay Card", std::move (content), "Close", true);
            context.write ("mainwindow-overlay", mainScreen);

            mainScreen.showOkCancelMessage ("Delete project", "Are you sure you want to delete My Project 1?", 0,
                                            nullptr);
            context.write ("mainwindow-message", mainScreen);
            mainScreen.closeOverlay();
            mainScreen.closeOverlay();

            mainScreen.setMode (MainComponent::pluginsMode);
            juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
            context.write ("mainwindow-plugins", mainScreen);
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        });
}

const ScreenshotRegistration mainWindow ("mainwindow", shootMainWindow);
} // namespace
