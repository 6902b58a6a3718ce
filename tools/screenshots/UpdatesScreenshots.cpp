// The Updates page for an offered version with three lines of what's new: idle, downloading and with the
// package saved; and the cards of the update check and of the page. Nothing is fetched from the network:
// the check runs against a closed port on this machine, and the saved package is handed to the page.

#include "app/controller/SettingsKeys.h"
#include "app/shell/MainAppWindow.h"
#include "engine/core/CadenzorEngine.h"
#include "engine/files/UserFolderChildren.h"
#include "engine/platform/Platform.h"
#include "pages/MainComponent.h"
#include "pages/ProgramPages.h"
#include "pages/updates/KVUpdateChecker.h"
#include "pages/updates/UpdatesMode.h"
#include "tools/screenshots/ShotController.h"
#include "ui/widgets/OMProgressBar.h"

#include <juce_cryptography/juce_cryptography.h>

#include <cstdlib>

namespace
{
/** Opens nothing: the Install button would show a folder in the file browser. */
struct SilentLauncher : Launcher
{
    bool openAddress (const juce::URL&) override { return true; }
    bool openFolder (const juce::File&) override { return true; }
};

/** A small zip archive, as a downloaded package would be. */
juce::MemoryBlock makePackage()
{
    juce::ZipFile::Builder builder;
    builder.addEntry (new juce::MemoryInputStream (juce::MemoryBlock ("Korvane", 7), true), 0, "Korvane/Korvane",
                      juce::Time());
    juce::MemoryOutputStream out;
    builder.writeToStream (out, nullptr);
    return out.getMemoryBlock();
}

void shootUpdates (ScreenshotContext& context)
{
    // The saved package goes to the Downloads folder of the home folder: a throwaway one here.
    const juce::TemporaryFile home;
    home.getFile().getChildFile ("Downloads").createDirectory();
    const juce::String oldHome = std::getenv ("HOME") != nullptr ? std::getenv ("HOME") : "";
    ::setenv ("HOME", home.getFile().getFullPathName().toRawUTF8(), 1);

    withMainScreen (context,
                    [&context] (KorvaneInterface& controller, MainComponent& mainScreen)
                    {
                        controller.getEngine()->getPlatform().setLauncher (std::make_unique<SilentLauncher>());

                        const auto package = makePackage();
                        const auto sha = juce::SHA256 (package).toHexString();
                        auto page = std::make_unique<UpdatesMode> (
                            mainScreen, controller, "2.0.5",
                            juce::StringArray ({"Faster note tracking on the low strings",
                                                "Twelve new instrument presets", "The tuner follows drop tunings"}),
                            "http://127.0.0.1:1/downloads/Korvane-2.0.5-Linux.zip", sha);
                        auto* updates = page.get();
                        mainScreen.showExternalPage (std::move (page));
                        context.write ("updates", mainScreen);

                        findControl<OMProgressBar> (*updates, "progress")->progress = 0.4f;
                        // As refresh shows a transfer under way: the bar in the Download button's place.
                        findControl<OMProgressBar> (*updates, "progress")->setVisible (true);
                        findControl<juce::TextButton> (*updates, "download")->setVisible (false);
                        context.write ("updates-downloading", mainScreen);
                        updates->refresh();

                        const auto received =
                            controller.getUserDirectory (UserFolderChildren::updates).getChildFile ("download.part");
                        received.replaceWithData (package.getData(), package.getSize());
                        updates->responseReceived ("downloads/Korvane-2.0.5-Linux.zip", 200, received, sha);
                        received.deleteFile();
                        context.write ("updates-saved", mainScreen);

                        updates->buttonClicked (findControl<juce::TextButton> (*updates, "install"));
                        context.write ("updates-card-install", mainScreen);
                        mainScreen.closeOverlay();

                        updates->responseReceived ("downloads/Korvane-2.0.5-Linux.zip", 203, {}, {});
                        context.write ("updates-card-busy", mainScreen);
                        mainScreen.closeOverlay();

                        updates->responseReceived ("downloads/Korvane-2.0.5-Linux.zip", 200, received, juce::String());
                        context.write ("updates-card-broken", mainScreen);
                        mainScreen.closeOverlay();

                        mainScreen.setMode (1);
                        runMessageLoop (20);
                        auto& check = dynamic_cast<KVUpdateChecker&> (*mainScreen.getUpdateCheck());
                        check.startCheck (true);
                        runMessageLoopUntil ([&] { return mainScreen.getMessageCard() != nullptr; }, 10000);
                        context.write ("updates-card-nointernet", mainScreen);
                        mainScreen.closeOverlay();

                        check.latestVersionInstalled();
                        context.write ("updates-card-latest", mainScreen);
                        mainScreen.closeOverlay();
                        runMessageLoop (20);
                    });

    ::setenv ("HOME", oldHome.toRawUTF8(), 1);
}

const ScreenshotRegistration updates ("updates", shootUpdates);
} // namespace
