// Escape closes the topmost card, overlay or editor, whichever kind it is: every kind the program shows,
// put up as the program puts it up and sent Escape through the window as the keyboard sends it.
#include "app/shell/MainAppWindow.h"
#include "engine/player/PluginSlot.h"
#include "pages/advanced/MIDILearnComponent.h"
#include "pages/editor/AudioProcessorEditorMode2.h"
#include "pages/plugins/FailedPluginsComponent.h"
#include "pages/plugins/PluginBrowser.h"
#include "pages/plugins/PluginScanDialog.h"
#include "support/pages/MainComponentFixture.h"
#include "support/pages/PluginScanFolder.h"
#include "support/ui/RecordingDialogListener.h"
#include "ui/help/HelpComponent.h"

#include <gtest/gtest.h>

namespace
{
class EscapeOnCards : public korvane::test::MainComponentTest
{
protected:
    void SetUp() override
    {
        if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
            GTEST_SKIP() << "needs a display (run under xvfb-run)";
        // In the program's window, where the help system finds the main component.
        controller->setEulaAccepted();
        useProgramPages();
        window = std::make_unique<MainAppWindow> (*controller, ModeList{{3, "Settings"}, {9, "Plugins"}}, services);
        window->setVisible (true);
        screen = dynamic_cast<MainComponent*> (window->getContentComponent());
        ASSERT_NE (screen, nullptr);
        runPendingMessages();
    }

    void TearDown() override
    {
        window.reset();
        runPendingMessages();
    }

    PluginBrowser& pluginsPage()
    {
        screen->setMode (MainComponent::pluginsMode);
        runPendingMessages();
        auto* page = dynamic_cast<PluginBrowser*> (screen->getPage());
        if (page == nullptr)
            throw std::runtime_error ("no plug-in page");
        return *page;
    }

    juce::Button& showingButton (const juce::String& text)
    {
        for (auto* button : findControls<juce::Button> (*screen))
            if (button->getButtonText() == text && button->isShowing())
                return *button;
        throw std::runtime_error ("no button " + text.toStdString());
    }

    bool anyCardUp() const
    {
        return screen->getMessageCard() != nullptr || screen->getOverlayCard() != nullptr ||
               getCurrentHelpWindow() != nullptr || ! findControls<MIDILearnComponent> (*screen).empty();
    }

    std::unique_ptr<MainAppWindow> window;
    MainComponent* screen = nullptr;
    RecordingDialogListener answers;
    korvane::test::PluginScanFolder scanFiles;
};
} // namespace

TEST_F (EscapeOnCards, EscapeClosesEveryKindOfCardAndOverlay)
{
    struct Kind
    {
        const char* name;
        std::function<void()> show;
    };
    const std::vector<Kind> kinds{
        {"a message", [&] { screen->showMessage ("Error", "Something failed", 1, &answers); }},
        {"a question", [&] { screen->showOkCancelMessage ("Clear", "Are you sure?", 2, &answers); }},
        {"Manage Plugin Folders", [&] { requireControl<juce::Button> (pluginsPage(), "folders").triggerClick(); }},
        {"the failed plug-ins list",
         [&]
         {
             screen->showOverlay ("Failed to load the following plugins",
                                  std::make_unique<FailedPluginsComponent> (*screen, juce::StringArray{"/x/Broken.so"},
                                                                            juce::StringArray()),
                                  "Close", true);
         }},
        {"a scan's progress",
         [&]
         {
             ASSERT_TRUE (scanFiles.create (userHome.getHome()));
             auto& page = pluginsPage();
             page.getLists().getPluginFolders() = {scanFiles.folder.getFullPathName()};
             page.setFolderScanSettings (korvane::test::PluginScanFolder::settings (60000));
             page.startFolderScan (juce::File (KORVANE_EXECUTABLE));
         }},
        {"a parameter card", [&] { showSlotEditor (screen, *controller, INSTRUMENT, 900); }},
        {"a help tour", [&] { requireControl<juce::Button> (*screen, "help").triggerClick(); }},
        {"MIDI Learn", [&] { showingButton ("MIDI Learn").triggerClick(); }},
    };

    // With the focus where showing it left it, and with nothing focused, as after a click on a control
    // that takes no focus or when the window got the focus back: the window then gets the key first.
    for (const bool unfocused : {false, true})
        for (const auto& kind : kinds)
        {
            SCOPED_TRACE (juce::String (kind.name) + (unfocused ? ", nothing focused" : ""));
            screen->setMode (MainComponent::advancedMode);
            runPendingMessages();
            kind.show();
            runPendingMessages();
            ASSERT_TRUE (anyCardUp());
            if (unfocused)
                juce::Component::unfocusAllComponents();

            screen->getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::escapeKey));
            EXPECT_TRUE (runMessageLoopUntil ([&] { return ! anyCardUp(); }, 20000)) << "Escape leaves it up";
        }
    // The questions were answered as their way out: OK for the message, Cancel for the question.
    EXPECT_EQ (answers.answers, (std::vector<std::pair<int, bool>>{{1, false}, {2, true}, {1, false}, {2, true}}));
}

TEST_F (EscapeOnCards, EscapeClosesOnlyTheTopmostCard)
{
    // A message over the folder editor, then over a parameter card: the message goes first.
    const std::vector<std::pair<const char*, std::function<void()>>> below{
        {"Manage Plugin Folders", [&] { requireControl<juce::Button> (pluginsPage(), "folders").triggerClick(); }},
        {"a parameter card", [&] { showSlotEditor (screen, *controller, INSTRUMENT, 900); }},
    };
    for (const auto& [name, show] : below)
    {
        SCOPED_TRACE (name);
        show();
        runPendingMessages();
        ASSERT_NE (screen->getOverlayCard(), nullptr);
        screen->showMessage ("Error", "Something failed", 3, &answers);
        runPendingMessages();

        screen->getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::escapeKey));
        runPendingMessages();
        EXPECT_EQ (screen->getMessageCard(), nullptr);
        EXPECT_NE (screen->getOverlayCard(), nullptr) << "the card below stays";

        screen->getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::escapeKey));
        runPendingMessages();
        EXPECT_EQ (screen->getOverlayCard(), nullptr);
    }
}
