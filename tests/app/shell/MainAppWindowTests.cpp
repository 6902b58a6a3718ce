// The main window on a display (under xvfb-run): size, title, mode table and look and feel, the saved
// position round trip with off-screen positions brought back, the close button, and the placeholder
// page that shows what the program hears.
#include "app/controller/SettingsKeys.h"
#include "app/shell/MainAppWindow.h"
#include "app/shell/OMApplication.h"
#include "app/shell/StatusComponent.h"
#include "support/app/ControllerFixture.h"

#include <gtest/gtest.h>

namespace
{
using korvane::test::ControllerTest;

struct MainWindow : ControllerTest
{
    // A skip here returns before the controller is made and keeps the test body from running, so
    // the tests can use the controller and the primary display without null checks.
    void SetUp() override
    {
        if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
            GTEST_SKIP() << "needs a display (run under xvfb-run)";
        controller = makeController (guitarEdition, &resources);
    }

    // userArea leaves out task bars and the like, so positions are measured against the space a
    // window can really use.
    juce::Rectangle<int> mainArea() const
    {
        return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
    }

    // 480 and 328 are half of the 960 by 657 window, rounded down. On an area of 1280 by 800 at
    // the origin this gives (160, 72). On 800 by 600 the plain result would be (-80, -28), and
    // jmax holds it at (0, 0) so that the window's top left corner stays visible.
    juce::Point<int> centredPosition() const
    {
        const auto area = mainArea();
        return {juce::jmax (area.getX(), area.getCentreX() - 480), juce::jmax (area.getY(), area.getCentreY() - 328)};
    }

    // Declared before the controller, and so destroyed after it: the pointer passed to
    // makeController stays valid for the controller's whole life.
    ResourceArchive resources = OMApplication::openPackedArchive (guitarEdition);
    std::unique_ptr<KorvaneInterface> controller;
    ModeList modes{{3, "Settings"}, {9, "Plugins"}};
};

TEST_F (MainWindow, FirstStartIsCentredAtTheDesktopSizeWithTheProgramsLookAndFeel)
{
    {
        MainAppWindow window (*controller, modes);
        EXPECT_EQ (window.getName(), "Korvane");
        EXPECT_EQ (window.getWidth(), 960);
        EXPECT_EQ (window.getHeight(), 657);
        ASSERT_NE (window.getContentComponent(), nullptr);
        // The content covers the window exactly, so no title bar or border takes part of the 960
        // by 657.
        EXPECT_EQ (window.getContentComponent()->getBounds(), juce::Rectangle<int> (0, 0, 960, 657));
        EXPECT_EQ (window.getPosition(), centredPosition());
        EXPECT_EQ (window.getResolutionMode(), 1);
        EXPECT_EQ (window.getResolutionModeName(), "Desktop");
        EXPECT_EQ (currentResolutionMode, 1);
        EXPECT_FALSE (window.isVisible()) << "the application shows it";
        EXPECT_EQ (window.getModes().size(), 2u);
        EXPECT_NE (dynamic_cast<KVLookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr);
        EXPECT_EQ (getFirstChildOfTopLevelComponent (window.getContentComponent()), window.getContentComponent());
        EXPECT_FALSE (window.keyPressed (juce::KeyPress ('a'), &window));
    }
    // Checked after the window's scope has ended: the window installs its look and feel as the
    // global default and must take it back when destroyed.
    EXPECT_EQ (dynamic_cast<KVLookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr)
        << "no component may draw with a deleted look and feel";
}

TEST_F (MainWindow, OpensWhereItWasClosedAndBringsAnOffScreenPositionBack)
{
    {
        MainAppWindow window (*controller, modes);
        window.setTopLeftPosition (100, 80);
    }
    // Read only after the window is gone, by which time its position must be in the settings.
    EXPECT_EQ (controller->getSettings()->getIntValue (SettingsKeys::windowX), 100);
    EXPECT_EQ (controller->getSettings()->getIntValue (SettingsKeys::windowY), 80);
    {
        MainAppWindow window (*controller, modes);
        EXPECT_EQ (window.getPosition(), juce::Point<int> (100, 80));
    }

    // A position saved on a display that has gone since is moved onto the main display; one that
    // leaves enough of the window's top on a display stays where the user put it.
    const auto area = mainArea();
    struct Case
    {
        juce::Point<int> saved;
        bool kept;
    };
    // The first three positions leave nothing of the window on the main display. The last two
    // leave a strip 60 pixels wide: one starts 60 short of the right edge, the other starts 900
    // left of the area, and 960 - 900 = 60.
    for (const auto c : {Case{{-5000, -5000}, false}, Case{{area.getRight() + 10, 100}, false},
                         Case{{100, area.getBottom() + 10}, false}, Case{{area.getRight() - 60, 100}, true},
                         Case{{area.getX() - 900, 100}, true}})
    {
        // Both values are written for each case before the window is built, because the window
        // reads them at construction and the previous one stored its own position when it was
        // destroyed.
        controller->getSettings()->setValue (SettingsKeys::windowX, c.saved.x);
        controller->getSettings()->setValue (SettingsKeys::windowY, c.saved.y);
        MainAppWindow window (*controller, modes);
        EXPECT_EQ (window.getPosition(), c.kept ? c.saved : centredPosition()) << c.saved.toString();
        // Holds for kept and moved positions alike: wherever the window opens, the user can get
        // hold of it.
        EXPECT_TRUE (MainAppWindow::isReachableOnSomeDisplay (window.getBounds())) << c.saved.toString();
    }
}

TEST_F (MainWindow, ModesResizeTheContentEveryTimeAndUnknownModesChangeNothing)
{
    struct CountingContent : juce::Component
    {
        // JUCE calls resized from setBounds only when the size changes, so a count that rises on
        // an unchanged mode shows that the window asks for the layout itself.
        void resized() override { ++resizes; }
        int resizes = 0;
    };
    MultiResolutionWindow window ("Modes", juce::Colours::black);
    window.addResolutionMode (1, "Desktop", 960, 657);
    window.addResolutionMode (3, "iPhone", 480, 320);
    window.setResolutionMode (1);
    auto content = std::make_unique<CountingContent>();
    // setContent takes ownership, so this plain pointer is valid only as long as the window holds
    // the content.
    auto* counting = content.get();
    window.setContent (std::move (content));
    EXPECT_EQ (counting->getBounds(), juce::Rectangle<int> (0, 0, 960, 657));

    const int before = counting->resizes;
    window.setResolutionMode (1);
    EXPECT_GT (counting->resizes, before) << "the same mode again still lays the content out";
    window.setResolutionMode (3);
    EXPECT_EQ (window.getWidth(), 480);
    EXPECT_EQ (counting->getBounds(), juce::Rectangle<int> (0, 0, 480, 320));
    // 42 was never added to the table, so the window must keep both mode 3 and its size.
    window.setResolutionMode (42);
    EXPECT_EQ (window.getResolutionMode(), 3);
    EXPECT_EQ (counting->getWidth(), 480);
}

TEST_F (MainWindow, CloseButtonAndCtrlQAskTheApplicationToQuit)
{
    // Constructing a JUCEApplication makes it the current instance, which is how the window's
    // request arrives here. The override only counts, so the test process does not quit.
    struct RecordingApplication : juce::JUCEApplication
    {
        const juce::String getApplicationName() override { return "Recording"; }
        const juce::String getApplicationVersion() override { return "1"; }
        void initialise (const juce::String&) override {}
        void shutdown() override {}
        void systemRequestedQuit() override { ++quitRequests; }
        int quitRequests = 0;
    };
    RecordingApplication application;
    MainAppWindow window (*controller, modes);
    window.closeButtonPressed();
    EXPECT_EQ (application.quitRequests, 1);

    // Ctrl+Q, from wherever the focus is; other keys stay with the pages.
    juce::Component focused;
    window.getContentComponent()->addAndMakeVisible (focused);
    // The second argument is the component the key came from, here a child that has the window
    // only as an ancestor.
    EXPECT_TRUE (window.keyPressed (juce::KeyPress ('q', juce::ModifierKeys::ctrlModifier, 0), &focused));
    EXPECT_EQ (application.quitRequests, 2);
    // None of these has both Q and Ctrl. Returning false leaves a key unconsumed, so others can
    // still handle it.
    for (const auto& key : {juce::KeyPress ('q'), juce::KeyPress ('q', juce::ModifierKeys::altModifier, 0),
                            juce::KeyPress ('w', juce::ModifierKeys::ctrlModifier, 0)})
        EXPECT_FALSE (window.keyPressed (key, &focused)) << key.getTextDescription();
    EXPECT_EQ (application.quitRequests, 2);
}

TEST_F (MainWindow, PlaceholderPageShowsTheRecognisedNotesAndStartsRecognition)
{
    // Stopped first, so that the check below proves the page's constructor started recognition
    // again.
    controller->stopRecognition();
    StatusComponent page (*controller);
    EXPECT_FALSE (controller->isRecognitionStopped());

    // A velocity of 0 ends a note. Note 40 is therefore no longer sounding, but it stays in the
    // recent list, and the event that ends it adds no second E2.
    for (const auto& [note, velocity] : {std::pair{40, 90}, {45, 80}, {40, 0}, {52, 70}})
        page.noteEvent (nullptr, 0, note, velocity);
    EXPECT_EQ (page.getRecentNotesText(), "E2 A2 E3");
    EXPECT_EQ (page.getSoundingNotesText(), "A2 E3");
    EXPECT_TRUE (page.getStatusLines().contains ("Patch: Test Piano"));
    // Three more than the list holds, which pushes out the earlier notes. Repeats of one pitch
    // each take a place.
    for (int i = 0; i < StatusComponent::maxRecentNotes + 3; ++i)
        page.noteEvent (nullptr, 0, 60, 100);
    EXPECT_EQ (page.getRecentNotesText(), juce::String::repeatedString ("C4 ", StatusComponent::maxRecentNotes).trim());

    // The product name is drawn in the edition's colour.
    page.setSize (960, 657);
    const auto image = page.createComponentSnapshot (page.getLocalBounds());
    const auto nameColour = getEditionColour (guitarEdition, 0.0f);
    int namePixels = 0;
    // Counts exact colour matches in a box of 260 by 70 pixels. The blended pixels at the edges of
    // the letters do not count, so the threshold is far below the box's 18200.
    for (int y = 36; y < 106; ++y)
        for (int x = 40; x < 300; ++x)
            namePixels += image.getPixelAt (x, y) == nameColour ? 1 : 0;
    EXPECT_GT (namePixels, 200);
}
} // namespace
