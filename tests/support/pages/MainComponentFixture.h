// A running main screen for page tests: the real controller (fresh user folder, agreement accepted,
// a launcher that records instead of opening) and the real main component at the window's size.
#pragma once

#include "app/controller/SettingsKeys.h"
#include "engine/core/CadenzorEngine.h"
#include "engine/platform/Platform.h"
#include "pages/MainComponent.h"
#include "pages/ProgramPages.h"
#include "support/app/ControllerFixture.h"
#include "support/engine/RecordingLauncher.h"
#include "support/pages/RecordingUpdateCheck.h"
#include "support/ui/ComponentTesting.h"
#include "support/ui/TestArchives.h"

namespace korvane::test
{

class MainComponentTest : public ControllerTest
{
protected:
    std::unique_ptr<ResourceArchive> archive = openPackedArchive (guitarEdition);
    std::unique_ptr<KorvaneInterface> controller = makeController (guitarEdition, archive.get());
    juce::StringArray launched;
    /** What makeMain builds the main screen with: no pages and a recording update check, unless a test
        changes it (useProgramPages, or its own page factory). */
    ProgramServices services = makeTestServices (false);

    MainComponentTest()
    {
        controller->getEngine()->getPlatform().setLauncher (std::make_unique<RecordingLauncher> (launched));
    }

    ~MainComponentTest() override
    {
        main.reset();
        runPendingMessages(); // lets deferred deletions finish while the controller still exists
    }

    /** Makes the main component with the application's tabs, at 960 x 657; accepted = false leaves the
        agreement page up. */
    MainComponent& makeMain (bool accepted = true, ModeList tabs = {{3, "Settings"}, {9, "Plugins"}})
    {
        if (accepted)
            controller->setEulaAccepted();
        main = std::make_unique<MainComponent> (*controller, tabs, services);
        main->setSize (960, 657);
        return *main;
    }

    /** The program's own pages (an update check that records all the same). */
    void useProgramPages() { services = makeTestServices (true); }

    /** The log's lines so far. */
    juce::StringArray logLines() const
    {
        juce::StringArray lines;
        controller->getLogFile().readLines (lines);
        return lines;
    }

    /** The main screen's mode tabs, in their order along the top strip. */
    std::vector<juce::TextButton*> modeTabs() const { return findControls<juce::TextButton> (*main, "modeTab"); }
    /** The tab of a page shown outside the modes, such as the updates page. */
    juce::TextButton& externalPageTab() const { return requireControl<juce::TextButton> (*main, "externalPageTab"); }

    std::unique_ptr<MainComponent> main;
};

} // namespace korvane::test
