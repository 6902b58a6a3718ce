/*
 * Runs the main screen through its modes, cards, help tours, update checks and keyboard focus, and
 * compares what is on screen with what the controller, log and recorders have stored. The fixture
 * builds the screen with makeMain, and a stub page factory stands in for the real pages, so a test
 * can tell which kind was asked for and act from inside a page. Button clicks and the removal of
 * old pages go through the message queue, so checks on their results come after
 * runPendingMessages. Settings that the screen reads while it is built have to be stored before
 * makeMain is called. The help window and its product details are global, so tests that open a
 * tour also end it.
 */
#include "app/controller/ServerAddress.h"
#include "app/shell/MainAppWindow.h"
#include "pages/LogoComponent.h"
#include "pages/ProgramPages.h"
#include "support/pages/MainComponentFixture.h"
#include "support/ui/RecordingDialogListener.h"
#include "ui/cards/EULAComponent.h"
#include "ui/help/HelpComponent.h"
#include "ui/help/HelpPageTable.h"
#include "ui/widgets/QuotesComponent.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
using korvane::test::MainComponentTest;
using Rect = juce::Rectangle<int>;

/** A page that counts its help calls and can run an action from its own button, as real pages do. */
struct StubPage : KVComponent, juce::Button::Listener
{
    // The kind is the number the factory was given, so a test can read back which mode made the
    // page. Only helpCalls has a default here; the constructor sets kind.
    int kind, helpCalls = 0;
    juce::TextButton button{"act"};
    // Stays empty unless a test sets it. It belongs to the page, so deleting the page while it
    // runs would destroy the function that is executing.
    std::function<void()> onClick;

    // The button is a member, so adding it as a child gives away no ownership, and the listener
    // registration ends when page and button go together.
    StubPage (ResourceArchive* resources, int pageKind)
        : KVComponent (resources)
        , kind (pageKind)
    {
        setName ("Stub " + juce::String (kind));
        button.addListener (this);
        addAndMakeVisible (button);
    }
    void showHelp() override { ++helpCalls; }
    void buttonClicked (juce::Button*) override
    {
        // Calling an empty std::function throws, so a page without an action has to ignore its
        // click.
        if (onClick)
            onClick();
    }
};

using Answers = RecordingDialogListener;

// Fixture for the tests below: it puts the stub factory in place of the real one and counts how
// often the screen asks for a page, so a test can also prove that no page was made.
class MainComponentPages : public MainComponentTest
{
protected:
    MainComponentPages()
    {
        // Set in the constructor so that it is in place before any test body calls makeMain. The
        // lambda holds this, so it must not be called after the fixture has gone.
        services.makePage = [this] (MainComponent& owner, KorvaneInterface&, int kind)
        {
            ++pagesMade;
            return std::unique_ptr<KVComponent> (std::make_unique<StubPage> (owner.getResources(), kind));
        };
    }
    // Gives null when no page is shown or when the page is not a stub, such as the agreement. Ask
    // again after each mode change, because the earlier pointer may belong to a deleted page.
    // Needs main to be set.
    StubPage* stubPage() { return dynamic_cast<StubPage*> (main->getPage()); }
    int pagesMade = 0;
};

// triggerClick only posts the click, so the queue has to run before the handler has done its work.
// The same run also carries out whatever the handler put off, such as deleting the page it left.
void click (juce::Button& button)
{
    button.triggerClick();
    runPendingMessages();
}
} // namespace

//==============================================================================
TEST_F (MainComponentPages, FirstStartShowsOnlyTheAgreementUntilItIsAccepted)
{
    // With false the agreement has not been accepted yet, so the screen opens on it instead of on
    // the first tab's page.
    auto& mainScreen = makeMain (false);
    auto* agreement = dynamic_cast<EULAComponent*> (mainScreen.getPage());
    ASSERT_NE (agreement, nullptr);
    EXPECT_EQ (mainScreen.getMode(), MainComponent::startupMode);
    // StringArray::contains compares whole lines, while the joined text also matches when the
    // phrase is just part of a line.
    EXPECT_TRUE (logLines().contains ("Show EULA") || logLines().joinIntoString ("\n").contains ("Show EULA"));
    EXPECT_FALSE (mainScreen.isTimerRunning());
    // Stops here if the tabs are missing; otherwise the loop would pass with nothing checked and
    // modeTabs()[0] further down would read past the end.
    ASSERT_EQ (modeTabs().size(), 2u);
    for (auto* tab : modeTabs())
        EXPECT_FALSE (tab->isVisible());
    EXPECT_FALSE (requireControl<juce::TextButton> (mainScreen, "help").isVisible());
    EXPECT_FALSE (requireControl<juce::TextButton> (mainScreen, "updateCheck").isVisible());
    EXPECT_FALSE (requireControl<QuotesComponent> (mainScreen, "quotes").isVisible());

    mainScreen.setMode (9); // ignored on the agreement page
    EXPECT_EQ (mainScreen.getPage(), agreement);
    EXPECT_EQ (pagesMade, 0);

    // Accepting from the page's own button replaces the page that is handling the click.
    juce::Component::SafePointer<juce::Component> watch (agreement);
    findControl<juce::TextButton> (*agreement, "accept")->triggerClick();
    runPendingMessages();
    // A SafePointer turns null when its component is deleted, so this proves that the agreement
    // page is really gone and not just hidden.
    EXPECT_EQ (watch.getComponent(), nullptr);
    EXPECT_TRUE (controller->isEulaAccepted());
    EXPECT_EQ (mainScreen.getMode(), MainComponent::advancedMode);
    ASSERT_NE (stubPage(), nullptr);
    // Kind 3 is what the first tab carries, so accepting lands on that tab, which is also the one
    // lit below.
    EXPECT_EQ (stubPage()->kind, 3);
    // The timer was off on the agreement page and starts with the first real page; the tick is
    // what brings up the controller's messages.
    EXPECT_TRUE (mainScreen.isTimerRunning());
    EXPECT_TRUE (modeTabs()[0]->getToggleState());
    EXPECT_TRUE (requireControl<juce::TextButton> (mainScreen, "help").isVisible());
    EXPECT_TRUE (logLines().joinIntoString ("\n").contains ("Show Advanced Mode"));
}

// Pins the layout of the 960 by 657 screen to the pixel. Margins and the gaps along the strip are
// 4 pixels, so widening one control shifts or squeezes its neighbours and breaks several of these
// numbers at once.
TEST_F (MainComponentPages, TheMainScreenHasTheWindowsLayout)
{
    auto& mainScreen = makeMain();
    const auto tabs = modeTabs();
    ASSERT_EQ (tabs.size(), 2u);
    EXPECT_EQ (tabs[0]->getButtonText(), "Settings");
    EXPECT_EQ (tabs[1]->getButtonText(), "Plugins");
    // The second tab starts at 4 + 118 + 4 = 126, and the room after it at 126 + 118 + 4 = 248,
    // where the quotes begin.
    EXPECT_EQ (tabs[0]->getBounds(), Rect (4, 4, 118, 24));
    EXPECT_EQ (tabs[1]->getBounds(), Rect (126, 4, 118, 24));
    EXPECT_EQ (tabs[1]->getTooltip(), MainComponent::getModeTooltip (9));
    // "Check for Update" gets the room its caption needs, with some to spare at its ends.
    EXPECT_EQ (requireControl<juce::TextButton> (mainScreen, "help").getBounds(), Rect (702, 4, 118, 24));
    // The strip ends at 824 + 132 = 956, which leaves the 4 pixel margin on the right of 960.
    EXPECT_EQ (requireControl<juce::TextButton> (mainScreen, "updateCheck").getBounds(), Rect (824, 4, 132, 24));
    // The quotes fill the room between the last tab and Help, and each of their lines fits.
    const auto& quotes = requireControl<QuotesComponent> (mainScreen, "quotes");
    // 248 + 450 = 698, and 4 more pixels reach Help at 702.
    EXPECT_EQ (quotes.getBounds(), Rect (248, 4, 450, 24));
    // The font is chosen per line, so each line is measured in its own font against the 450 pixels
    // available.
    for (const auto& line : MainComponent::getQuoteLines ("www.brevanta.example"))
        EXPECT_LE (QuotesComponent::getFontFor (line).getStringWidthFloat (line), (float) quotes.getWidth()) << line;
    EXPECT_TRUE (requireControl<QuotesComponent> (mainScreen, "quotes").isVisible());
    // The page spans x 4 to 956 and y 32 to 631. Below it the tooltip bar ends at 4 + 887 = 891,
    // and the meter follows 4 pixels later at 895, ending at 956 as well.
    EXPECT_EQ (mainScreen.getPage()->getBounds(), Rect (4, 32, 952, 599));
    EXPECT_EQ (requireControl<TooltipComponent> (mainScreen, "tooltipBar").getBounds(), Rect (4, 635, 887, 18));
    EXPECT_EQ (requireControl<KVCPUUsageCompoenent> (mainScreen, "cpuMeter").getBounds(), Rect (895, 633, 61, 18));
    // The shade stops at y 635, exactly where the tooltip bar starts, so hints stay readable while
    // a card is up.
    EXPECT_EQ (requireControl<KVShadeComponent> (mainScreen, "shade").getBounds(), Rect (0, 0, 960, 635));
    EXPECT_FALSE (requireControl<KVShadeComponent> (mainScreen, "shade").isVisible());
    EXPECT_FALSE (externalPageTab().isVisible());

    const auto image = snapshot (mainScreen);
    // The strip ends at 4 + 24 = 28 and the page begins at 32, so row 29 shows the screen's own
    // background.
    EXPECT_EQ (image.getPixelAt (600, 29), juce::Colour (32, 32, 32)); // between the strip and the page
}

TEST_F (MainComponentPages, ModesByKind)
{
    // Names and tooltips are looked up by kind alone, whether or not a tab carries it. Numbers
    // outside the table, here 10 and -1, have to give empty text.
    struct
    {
        int kind;
        const char* name;
        bool hasTooltip;
    } kinds[] = {{0, "None", false},  {1, "Startup", false},      {2, "Essential", true}, {3, "Advanced", true},
                 {4, "Record", true}, {5, "Record Simple", true}, {6, "Composer", true},  {7, "Rehersal", false},
                 {8, "Other", false}, {9, "Plugins", true},       {10, "", false},        {-1, "", false}};
    for (const auto& k : kinds)
    {
        EXPECT_EQ (MainComponent::getModeName (k.kind), k.name) << k.kind;
        EXPECT_EQ (MainComponent::getModeTooltip (k.kind).isNotEmpty(), k.hasTooltip) << k.kind;
    }

    auto& mainScreen = makeMain();
    mainScreen.setMode (9);
    EXPECT_EQ (stubPage()->kind, 9);
    EXPECT_TRUE (modeTabs()[1]->getToggleState());
    EXPECT_FALSE (modeTabs()[0]->getToggleState());
    EXPECT_TRUE (logLines().joinIntoString ("\n").contains ("Show Plugins Mode"));

    // Asking for the startup kind once the agreement is accepted opens the first tab. Kind 4 below
    // has a name and a tooltip too, but no tab, and ends up with no page at all.
    mainScreen.setMode (1); // the first tab's kind
    EXPECT_EQ (stubPage()->kind, 3);

    // A kind that no tab carries shows nothing and logs nothing.
    const int made = pagesMade;
    const auto linesBefore = logLines().size();
    mainScreen.setMode (4);
    EXPECT_EQ (mainScreen.getPage(), nullptr);
    EXPECT_EQ (pagesMade, made);
    EXPECT_EQ (logLines().size(), linesBefore);

    // Clicking a tab switches to its mode; the help button asks the page for its help.
    click (*modeTabs()[1]);
    // The page was null a moment ago, so this guards the pointer used in the next lines.
    ASSERT_NE (stubPage(), nullptr);
    EXPECT_EQ (stubPage()->kind, 9);
    click (requireControl<juce::TextButton> (mainScreen, "help"));
    EXPECT_EQ (stubPage()->helpCalls, 1);
}

// The old page is taken off the screen at once but deleted later through the queue. Deleting it
// inside setMode would free the button and the onClick function that are still running.
TEST_F (MainComponentPages, APageThatSwitchesModeFromItsOwnButtonLivesUntilTheButtonReturns)
{
    auto& mainScreen = makeMain();
    auto* first = stubPage();
    juce::Component::SafePointer<juce::Component> watch (first);
    bool stillAlive = false;
    first->onClick = [&, first]
    {
        mainScreen.setMode (9);
        // Recorded inside the click, because by the time the queue has run the page is gone. The
        // watch is tested first so that kind is not read through a dead pointer.
        stillAlive = watch != nullptr && first->kind == 3; // the page may still touch itself
    };
    first->button.triggerClick();
    runPendingMessages();
    EXPECT_TRUE (stillAlive);
    EXPECT_EQ (watch.getComponent(), nullptr);
    EXPECT_EQ (stubPage()->kind, 9);
}

// A tour points at controls of the page it was opened on, so it must not outlive that page or the
// screen.
TEST_F (MainComponentPages, ChangingThePageOrClosingTheScreenEndsTheHelpTour)
{
    auto& mainScreen = makeMain();
    juce::ResizableWindow window ("Main", false); // the main component is its window's content
    // Non-owned, because the fixture's main pointer deletes the component; an owning window would
    // delete it a second time. The false keeps the window from resizing to fit it.
    window.setContentNonOwned (&mainScreen, false);
    showHelpPages (mainScreen.getResources(), stubPage(), "Tour", {instrumentsHelp, guitarizerHelp});
    ASSERT_NE (getCurrentHelpWindow(), nullptr);
    // The tour was started from the page, yet it has to cover the whole content of the window that
    // the page sits in.
    EXPECT_EQ (getCurrentHelpWindow()->getContent(), &mainScreen);

    mainScreen.setMode (9);
    // Checked without running the queue: the mode change closes the tour and its shade at once.
    EXPECT_EQ (getCurrentHelpWindow(), nullptr);
    EXPECT_EQ (getHelpShade(), nullptr);

    showHelpPages (mainScreen.getResources(), stubPage(), "Tour", {instrumentsHelp});
    ASSERT_NE (getCurrentHelpWindow(), nullptr);
    // Destroys the screen itself while its window is still there. The mainScreen reference dangles
    // from here on, so only the global help window may be asked about.
    main.reset();
    EXPECT_EQ (getCurrentHelpWindow(), nullptr);
}

TEST_F (MainComponentPages, ExternalPagesComeUnderTheirOwnTab)
{
    auto& mainScreen = makeMain();
    auto updates = std::make_unique<StubPage> (archive.get(), 8);
    // The tab takes its caption from the page's name, so the name is set before the page is handed
    // over.
    updates->setName ("Updates");
    // The unique_ptr is empty after the move, so a raw pointer is kept for comparing.
    auto* external = updates.get();
    ASSERT_TRUE (mainScreen.showExternalPage (std::move (updates)));
    EXPECT_EQ (mainScreen.getPage(), external);
    EXPECT_EQ (mainScreen.getMode(), MainComponent::externalMode);
    EXPECT_EQ (externalPageTab().getButtonText(), "Updates");
    EXPECT_TRUE (externalPageTab().isVisible());
    EXPECT_TRUE (externalPageTab().getToggleState());
    // The external tab takes the place right after the two mode tabs, at x 248, where the quotes
    // normally start; that is why the quotes are hidden meanwhile.
    EXPECT_EQ (externalPageTab().getBounds(), Rect (248, 4, 118, 24));
    EXPECT_FALSE (modeTabs()[0]->getToggleState());
    EXPECT_FALSE (requireControl<QuotesComponent> (mainScreen, "quotes").isVisible());
    EXPECT_FALSE (requireControl<juce::TextButton> (mainScreen, "help").isVisible());
    EXPECT_FALSE (requireControl<juce::TextButton> (mainScreen, "updateCheck").isVisible());

    // Refused while a card is up; the page stays and the offered one is not taken.
    ASSERT_TRUE (mainScreen.showMessage ("Error", "Internal error", 0, nullptr));
    auto refused = std::make_unique<StubPage> (archive.get(), 8);
    juce::Component::SafePointer<juce::Component> watchRefused (refused.get());
    // The page is moved in and destroyed even when the call returns false, so a caller must not go
    // on using a pointer to it.
    EXPECT_FALSE (mainScreen.showExternalPage (std::move (refused)));
    EXPECT_EQ (watchRefused.getComponent(), nullptr);
    EXPECT_EQ (mainScreen.getPage(), external);
    mainScreen.closeOverlay();

    // A tab leaves the external page, which goes once the click has been handled.
    juce::Component::SafePointer<juce::Component> watch (external);
    click (*modeTabs()[0]);
    EXPECT_EQ (watch.getComponent(), nullptr);
    EXPECT_EQ (mainScreen.getMode(), MainComponent::advancedMode);
    EXPECT_FALSE (externalPageTab().isVisible());
    EXPECT_TRUE (requireControl<QuotesComponent> (mainScreen, "quotes").isVisible());
}

//==============================================================================
TEST_F (MainComponentPages, CardRules)
{
    auto& mainScreen = makeMain();
    auto& shade = requireControl<KVShadeComponent> (mainScreen, "shade");

    auto content = std::make_unique<juce::Component>();
    content->setSize (400, 300);
    ASSERT_TRUE (mainScreen.showOverlay ("Editor", std::move (content), "Close", true));
    auto* overlay = mainScreen.getOverlayCard();
    ASSERT_NE (overlay, nullptr);
    // Centred in 960 by 657 with integer division: a card 501 wide would start at (960 - 501) / 2
    // = 229, the half pixel being dropped.
    EXPECT_EQ (overlay->getPosition(),
               juce::Point<int> ((960 - overlay->getWidth()) / 2, (657 - overlay->getHeight()) / 2));
    EXPECT_TRUE (shade.isVisible());
    EXPECT_TRUE (shade.closeOnClick);
    // Children with a higher index are drawn in front, so an index one below the card means
    // nothing can lie between shade and card.
    EXPECT_EQ (mainScreen.getIndexOfChildComponent (&shade) + 1, mainScreen.getIndexOfChildComponent (overlay));

    // A second overlay and a missing content are refused.
    auto second = std::make_unique<juce::Component>();
    EXPECT_FALSE (mainScreen.showOverlay ("Another", std::move (second), "Close", false));
    EXPECT_FALSE (mainScreen.showOverlay ("Nothing", nullptr, "Close", false));
    // Both refused calls passed false, so a flag that is still true shows that a refusal leaves
    // the shade as the card on screen set it.
    EXPECT_TRUE (shade.closeOnClick);

    // Message cards: empty ones refused, a message replaces a message, the others wait.
    EXPECT_FALSE (mainScreen.showMessage ({}, {}, 0, nullptr));
    ASSERT_TRUE (mainScreen.showMessage ("Error", "First", 0, nullptr));
    auto* firstMessage = mainScreen.getMessageCard();
    ASSERT_TRUE (mainScreen.showMessage ("Error", "Second", 0, nullptr));
    // A new card object is built instead of the text being changed in the old one, so firstMessage
    // is good for comparing addresses and nothing else.
    EXPECT_NE (mainScreen.getMessageCard(), firstMessage);
    // A question or a card without buttons does not push a message away: the call returns false
    // and the caller has to ask again later.
    EXPECT_FALSE (mainScreen.showOkCancelMessage ("Delete project", "Sure?", 0, nullptr));
    EXPECT_FALSE (mainScreen.showMessageWithoutButtons ("Scanning", "Please wait"));
    auto* message = mainScreen.getMessageCard();
    EXPECT_GT (mainScreen.getIndexOfChildComponent (message), mainScreen.getIndexOfChildComponent (overlay));
    EXPECT_EQ (mainScreen.getIndexOfChildComponent (&shade) + 1, mainScreen.getIndexOfChildComponent (message));

    mainScreen.setMessageText ("Replaced text");
    EXPECT_TRUE (message->getLayout().getNumLines() > 0);

    // closeOverlay takes the message card first and leaves the shade behind the overlay card.
    mainScreen.closeOverlay();
    EXPECT_EQ (mainScreen.getMessageCard(), nullptr);
    EXPECT_EQ (mainScreen.getOverlayCard(), overlay);
    // With the message gone the shade has to move back down behind the overlay; left in front, it
    // would cover the card and take its clicks.
    EXPECT_EQ (mainScreen.getIndexOfChildComponent (&shade) + 1, mainScreen.getIndexOfChildComponent (overlay));
    EXPECT_TRUE (shade.isVisible());
    mainScreen.closeOverlay();
    EXPECT_EQ (mainScreen.getOverlayCard(), nullptr);
    EXPECT_FALSE (shade.isVisible());
    mainScreen.closeOverlay(); // nothing left: nothing happens
    runPendingMessages();
}

TEST_F (MainComponentPages, TheShadeClosesTheTopCardOnlyWhenTheLastCardAllowedIt)
{
    auto& mainScreen = makeMain();
    auto& shade = requireControl<KVShadeComponent> (mainScreen, "shade");
    // Hands the shade a made-up left-over of a real press: one click at its centre, not dragged.
    // Calling mouseDown directly means the test needs no window on the desktop.
    auto press = [&]
    {
        const auto at = shade.getLocalBounds().getCentre().toFloat();
        shade.mouseDown (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, {}, 1.0f, 0, 0, 0, 0,
                                           &shade, &shade, juce::Time::getCurrentTime(), at,
                                           juce::Time::getCurrentTime(), 1, false));
    };

    ASSERT_TRUE (mainScreen.showMessageWithoutButtons ("Scanning", "Please wait"));
    // A card without buttons tells the user to wait, so a click beside it must not remove it.
    EXPECT_FALSE (shade.closeOnClick);
    press();
    EXPECT_NE (mainScreen.getMessageCard(), nullptr);
    mainScreen.closeOverlay();
    EXPECT_FALSE (shade.closeOnClick); // keeps the last card's choice after it has closed

    ASSERT_TRUE (mainScreen.showMessage ("Hello", "Text", 0, nullptr));
    // A plain message asks for nothing, so clicking beside it is enough to close it.
    EXPECT_TRUE (shade.closeOnClick);
    press();
    EXPECT_EQ (mainScreen.getMessageCard(), nullptr);

    ASSERT_TRUE (mainScreen.showOkCancelMessage ("Delete project", "Sure?", 3, nullptr));
    // A question needs an explicit answer, so a click beside it does not count as one.
    EXPECT_FALSE (shade.closeOnClick);
    runPendingMessages();
}

// The card is closed by its own button, whose listener opens the next card during the same click.
// Clearing the old card must not take the new one with it.
TEST_F (MainComponentPages, AListenerThatOpensTheNextCardKeepsIt)
{
    auto& mainScreen = makeMain();
    Answers answers;
    // The number comes back with the answer, which lets one listener tell several questions apart.
    // In the recorded pairs true means cancelled: the second button gives {4, true} here and the
    // first one {5, false} further down.
    ASSERT_TRUE (mainScreen.showOkCancelMessage ("Delete project", "Sure?", 4, &answers));
    auto* pressed = mainScreen.getMessageCard();
    juce::Component::SafePointer<juce::Component> watch (pressed);

    // The answer to the question asks the next question, and then the error.
    answers.onAnswer = [&]
    {
        EXPECT_TRUE (mainScreen.showOkCancelMessage ("Really", "Really sure?", 5, &answers));
        answers.onAnswer = [&] { EXPECT_TRUE (mainScreen.showMessage ("Error", "Could not delete", 6, &answers)); };
    };
    findControl<juce::Button> (*pressed, "cardSecond")->triggerClick();
    runPendingMessages();
    EXPECT_EQ (watch.getComponent(), nullptr);
    // Exactly one entry shows that closing the old card did not report a second answer.
    ASSERT_EQ (answers.answers.size(), 1u);
    EXPECT_EQ (answers.answers[0], std::make_pair (4, true));
    auto* next = mainScreen.getMessageCard();
    ASSERT_NE (next, nullptr);
    EXPECT_NE (next, pressed);
    EXPECT_TRUE (next->isVisible());

    findControl<juce::Button> (*next, "cardFirst")->triggerClick();
    runPendingMessages();
    EXPECT_EQ (answers.answers.back(), std::make_pair (5, false));
    ASSERT_NE (mainScreen.getMessageCard(), nullptr);
    EXPECT_EQ (findControl<juce::Button> (*mainScreen.getMessageCard(), "cardSecond"),
               nullptr); // the error card stays up
    EXPECT_TRUE (requireControl<KVShadeComponent> (mainScreen, "shade").isVisible());
}

//==============================================================================
TEST_F (MainComponentPages, TheUpdateToggleStoresItsStateAndStartsAUserCheck)
{
    auto& mainScreen = makeMain();
    // A reference to the recorder's own list, so requests made later in the test show up in it.
    auto& checks = korvane::test::recordedUpdateChecks (mainScreen).requests;
    auto& toggle = requireControl<juce::TextButton> (mainScreen, "updateCheck");
    EXPECT_TRUE (toggle.getToggleState());

    click (toggle);
    // The fallback is the opposite of the expected value, here and after the second click. If the
    // setting had not been stored, the fallback would come back and the check would fail.
    EXPECT_FALSE (controller->getSettings()->getBoolValue (SettingsKeys::updateCheck, true));
    EXPECT_TRUE (checks.empty());
    // The click that turns it off answers on screen as a check does, so no click goes unanswered.
    ASSERT_NE (mainScreen.getMessageCard(), nullptr);
    EXPECT_EQ (mainScreen.getMessageCard()->getTitle(), "Update check off");
    click (toggle);
    EXPECT_TRUE (controller->getSettings()->getBoolValue (SettingsKeys::updateCheck, false));
    // An entry of true is a check the user asked for with the toggle; the automatic one at start
    // is recorded as false.
    EXPECT_EQ (checks, std::vector<bool> ({true}));

    mainScreen.checkForUpdatesAtStart();
    mainScreen.checkForUpdatesAtStart();
    EXPECT_EQ (checks, std::vector<bool> ({true, false})); // at most once per run
}

TEST_F (MainComponentPages, NoAutomaticCheckWithTheToggleOffAtStart)
{
    // Stored before makeMain, because the toggle takes its state from the setting while the screen
    // is built.
    controller->getSettings()->setValue (SettingsKeys::updateCheck, false);
    auto& mainScreen = makeMain();
    EXPECT_FALSE (requireControl<juce::TextButton> (mainScreen, "updateCheck").getToggleState());
    mainScreen.checkForUpdatesAtStart();
    // Without a notification the toggle's listener does not run, so no user check is recorded and
    // an entry in the list could only come from the start check.
    requireControl<juce::TextButton> (mainScreen, "updateCheck").setToggleState (true, juce::dontSendNotification);
    mainScreen.checkForUpdatesAtStart(); // the chance at start has gone
    EXPECT_TRUE (korvane::test::recordedUpdateChecks (mainScreen).requests.empty());
}

// The controller just keeps the message; the screen fetches it on its next tick. The tests call
// timerCallback themselves instead of waiting for the timer.
TEST_F (MainComponentPages, TheTickShowsTheControllersPendingMessage)
{
    auto& mainScreen = makeMain();
    controller->showMessage ("Audio device", "The device went away");
    mainScreen.timerCallback();
    ASSERT_NE (mainScreen.getMessageCard(), nullptr);
    EXPECT_EQ (requireControl<juce::Label> (*mainScreen.getMessageCard(), "cardTitle").getText(), "Audio device");
    juce::String title, text;
    // The tick has taken the message out, so it cannot be shown a second time.
    EXPECT_FALSE (controller->takePendingMessage (title, text));
    mainScreen.closeOverlay();
    mainScreen.timerCallback(); // nothing pending: no card
    EXPECT_EQ (mainScreen.getMessageCard(), nullptr);
}

// A withdrawal also waits for the tick, and it takes down a card only if that card came from the
// controller's message with the same title and text.
TEST_F (MainComponentPages, AWithdrawnMessageTakesDownOnlyItsOwnCard)
{
    auto& mainScreen = makeMain();
    controller->showMessage ("Audio Device", "The server has stopped.");
    mainScreen.timerCallback();
    ASSERT_NE (mainScreen.getMessageCard(), nullptr);
    controller->withdrawMessage ("Audio Device", "The server has stopped.");
    mainScreen.timerCallback();
    EXPECT_EQ (mainScreen.getMessageCard(), nullptr);

    // Taken back before the tick showed it: no card comes up.
    controller->showMessage ("Audio Device", "The server has stopped.");
    // Both calls happen between two ticks, so the message has to leave the pending place before it
    // is ever fetched.
    controller->withdrawMessage ("Audio Device", "The server has stopped.");
    mainScreen.timerCallback();
    EXPECT_EQ (mainScreen.getMessageCard(), nullptr);

    // A card that replaced it, or a message of other words, stays up.
    controller->showMessage ("Audio Device", "The server has stopped.");
    mainScreen.timerCallback();
    // This card came from the screen itself and replaced the controller's one, so the withdrawal
    // that follows no longer has a card to close.
    ASSERT_TRUE (mainScreen.showMessage ("Error", "Could not save", 0, nullptr));
    auto* other = mainScreen.getMessageCard();
    controller->withdrawMessage ("Audio Device", "The server has stopped.");
    mainScreen.timerCallback();
    EXPECT_EQ (mainScreen.getMessageCard(), other);
    mainScreen.closeOverlay();
    controller->showMessage ("Audio Device", "The server has stopped.");
    mainScreen.timerCallback();
    // The title matches but the text does not, which is enough to leave the card alone.
    controller->withdrawMessage ("Audio Device", "Another text");
    mainScreen.timerCallback();
    EXPECT_NE (mainScreen.getMessageCard(), nullptr);
}

// The strip is switched as a whole: leaving one button enabled would let the user leave the page
// while the tabs are locked.
TEST_F (MainComponentPages, TabsAndButtonsAreDisabledTogether)
{
    auto& mainScreen = makeMain();
    mainScreen.disableModeTabs();
    ASSERT_EQ (modeTabs().size(), 2u);
    for (auto* tab : modeTabs())
        EXPECT_FALSE (tab->isEnabled());
    EXPECT_FALSE (requireControl<juce::TextButton> (mainScreen, "help").isEnabled());
    EXPECT_FALSE (requireControl<juce::TextButton> (mainScreen, "updateCheck").isEnabled());
    mainScreen.enableModeTabs();
    EXPECT_TRUE (modeTabs()[1]->isEnabled());
    EXPECT_TRUE (requireControl<juce::TextButton> (mainScreen, "updateCheck").isEnabled());
}

TEST_F (MainComponentPages, QuotesAndTheLogo)
{
    const auto lines = MainComponent::getQuoteLines ("www.brevanta.example");
    ASSERT_EQ (lines.size(), 5);
    EXPECT_EQ (lines[0], "BREVANTA");
    EXPECT_EQ (lines[1], "for assistance, check out the interactive help system  =>");
    EXPECT_EQ (lines[2], "to get notified about updates, please join our mailing list");
    EXPECT_EQ (lines[3], "visit us at www dot brevanta dot example");
    EXPECT_EQ (lines[4], "this is a BETA version");

    LogoComponent logo (*controller, "2.0.5");
    // The labels get their places when the logo is sized; at width 400 the version label runs from
    // 220 to 220 + 180 = 400 and ends at the right edge.
    logo.setSize (400, 40);
    auto& version = requireControl<juce::Label> (logo, "version");
    EXPECT_EQ (requireControl<juce::Label> (logo, "product").getText(), "KORVANE");
    EXPECT_EQ (version.getText(), formatDisplayVersion ("2.0.5", false));
    EXPECT_EQ (requireControl<juce::Label> (logo, "product").getBounds(), Rect (0, 0, 225, 30));
    EXPECT_EQ (version.getBounds(), Rect (220, 2, 180, 21));
    EXPECT_EQ (requireControl<juce::Label> (logo, "product").findColour (juce::Label::textColourId),
               juce::Colour (211, 211, 211));
    EXPECT_TRUE (version.isVisible());
    // Both start as true, so finding them false proves that the call wrote them. The logo lets
    // clicks through, its labels included.
    bool clicks = true, childClicks = true;
    logo.getInterceptsMouseClicks (clicks, childClicks);
    EXPECT_FALSE (clicks || childClicks);

    // An empty version text makes the logo show the version of the running program.
    LogoComponent running (*controller, {});
    auto& runningVersion = requireControl<juce::Label> (running, "version");
    EXPECT_EQ (runningVersion.getText(), getDisplayVersion());
    // Stored after the logo was built but before it gets its size, so the version label has to be
    // hidden by the end of that first layout.
    controller->getSettings()->setValue (SettingsKeys::demoMode, "1");
    running.setSize (400, 40);
    EXPECT_FALSE (runningVersion.isVisible());
}

TEST_F (MainComponentPages, ThePluginsPageOpensOnTheServerThroughTheLauncher)
{
    // Nothing opens in a browser here: the launcher's addresses collect in launched, in call
    // order, and are compared together at the end.
    EXPECT_TRUE (openPluginsWebPage (*controller));
    // Plain http is accepted for this loopback address, and the slash at its end is not doubled
    // when /plugins is added.
    controller->getSettings()->setValue (SettingsKeys::serverAddress, "http://127.0.0.1:8123/");
    EXPECT_TRUE (openPluginsWebPage (*controller));
    // Plain http to another host is turned down. The call still returns true, since a page does
    // open, and the refused address goes to the log.
    controller->getSettings()->setValue (SettingsKeys::serverAddress, "http://plain.example");
    EXPECT_TRUE (openPluginsWebPage (*controller)); // refused setting: the built-in server
    const auto plugins = juce::String (ServerAddress::defaultAddress) + "/plugins";
    EXPECT_EQ (launched.joinIntoString (" "), plugins + " http://127.0.0.1:8123/plugins " + plugins);
    EXPECT_TRUE (logLines().joinIntoString ("\n").contains ("http://plain.example"));
}

// The inner block ends the window's life before the last checks, which shows that closing the
// program window also ends a running tour.
TEST_F (MainComponentPages, TheProgramsWindowShowsTheMainComponent)
{
    {
        MainAppWindow window (*controller, {{3, "Settings"}, {9, "Plugins"}}, makeProgramServices (false));
        auto* content = dynamic_cast<MainComponent*> (window.getContentComponent());
        ASSERT_NE (content, nullptr);
        EXPECT_EQ (content->getBounds().getWidth(), 960);
        EXPECT_EQ (content->getPage()->getBounds(), Rect (4, 32, 952, 599));
        EXPECT_EQ (findMainComponent (content->getPage()), content);

        // A tour names the running product and the maker's server as the setting has it.
        controller->getSettings()->setValue (SettingsKeys::serverAddress, "https://help.example.org");
        showHelpPages (content->getResources(), content->getPage(), "Tour", {pluginInWorkstationHelp});
        ASSERT_NE (getCurrentHelpWindow(), nullptr);
        EXPECT_TRUE (
            getCurrentHelpWindow()->getShownPage().text.contains ("Please see help.example.org/daw for more info."));
        EXPECT_EQ (getHelpProductInfo().productName, controller->getProductName());
        EXPECT_EQ (getHelpProductInfo().edition, guitarEdition);
    }
    EXPECT_EQ (getCurrentHelpWindow(), nullptr);
    // The product details are global and would otherwise carry over into the next test.
    setHelpProductInfo ({});
    runPendingMessages();
}

// Keys go to the topmost card first. The recorded pairs tell the ways out apart: true for Cancel,
// false for OK.
TEST_F (MainComponentPages, EscapeAnswersTheTopmostCardAsItsWayOutAndReturnPressesItsDefaultButton)
{
    auto& mainScreen = makeMain();
    Answers answers;
    const auto press = [&] (int keyCode) { return mainScreen.keyPressed (juce::KeyPress (keyCode)); };

    // The delete question: Escape is its Cancel, Return its OK.
    ASSERT_TRUE (mainScreen.showOkCancelMessage ("Delete project", "Sure?", 5, &answers));
    EXPECT_TRUE (press (juce::KeyPress::escapeKey));
    EXPECT_EQ (mainScreen.getMessageCard(), nullptr);
    ASSERT_TRUE (mainScreen.showOkCancelMessage ("Delete project", "Sure?", 6, &answers));
    EXPECT_TRUE (press (juce::KeyPress::returnKey));
    // Escape on question 5 recorded Cancel as true, and Return on question 6 recorded OK as false.
    EXPECT_EQ (answers.answers, (std::vector<std::pair<int, bool>>{{5, true}, {6, false}}));

    // A message over an editor overlay: Escape closes the message first, then the overlay; Return
    // leaves the overlay to its content.
    auto content = std::make_unique<juce::Component>();
    content->setSize (400, 300);
    ASSERT_TRUE (mainScreen.showOverlay ("", std::move (content), "Close", true));
    ASSERT_TRUE (mainScreen.showMessage ("Error", "Something failed", 7, &answers));
    EXPECT_TRUE (press (juce::KeyPress::escapeKey));
    EXPECT_EQ (mainScreen.getMessageCard(), nullptr);
    // A plain message has no Cancel, so Escape counts as its one button and records false.
    EXPECT_EQ (answers.answers.back(), (std::pair<int, bool>{7, false}));
    // Returning false lets the key travel on, so an editor inside the overlay can use Return
    // itself.
    EXPECT_FALSE (press (juce::KeyPress::returnKey));
    EXPECT_NE (mainScreen.getOverlayCard(), nullptr);
    EXPECT_TRUE (press (juce::KeyPress::escapeKey));
    EXPECT_EQ (mainScreen.getOverlayCard(), nullptr);

    // Nothing up: the keys are not taken; a card without buttons cannot be sent away.
    EXPECT_FALSE (press (juce::KeyPress::escapeKey));
    ASSERT_TRUE (mainScreen.showMessageWithoutButtons ("Scanning", "Please wait"));
    EXPECT_FALSE (press (juce::KeyPress::escapeKey));
    EXPECT_NE (mainScreen.getMessageCard(), nullptr);
    mainScreen.closeOverlay();
    runPendingMessages();
}

TEST_F (MainComponentPages, DuringAHelpTourTabGoesRoundTheToursOwnButtonsOnly)
{
    // Keyboard focus needs a real native window, so without a display the test is skipped instead
    // of failing.
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        GTEST_SKIP() << "needs a display (run under xvfb-run)";
    auto& mainScreen = makeMain();
    // The true puts the window on the desktop, which gives it the peer that the key presses below
    // are sent through.
    juce::ResizableWindow window ("Main", true); // the main component is its window's content
    window.setContentNonOwned (&mainScreen, true);
    window.setVisible (true);
    auto& lit = stubPage()->button;
    lit.setBounds (10, 100, 80, 24);
    // Ties the tour's second page to this button, so the tour lights it and focus has something to
    // stray to.
    registerHelp (instrumentsHelp, &lit);
    showHelpPages (mainScreen.getResources(), stubPage(), "Tour", {introductionHelp, instrumentsHelp});
    auto* help = getCurrentHelpWindow();
    ASSERT_NE (help, nullptr);
    // Called directly instead of through triggerClick, so the tour has moved on before the next
    // line reads its page.
    help->buttonClicked (findControl<juce::Button> (*help, "next"));
    ASSERT_EQ (help->getCurrentPageId(), 40);

    const auto press = [&] (const juce::KeyPress& key) { window.getPeer()->handleKeyPress (key); };
    const juce::KeyPress tab (juce::KeyPress::tabKey),
        backTab (juce::KeyPress::tabKey, juce::ModifierKeys::shiftModifier, 0);
    // Round the tabs, the page buttons and the close button, and back the other way; never into the
    // dimmed page, nor onto the control it lights.
    std::set<juce::Component*> visited;
    // Presses 0 to 7 go forward and 8 to 11 backward, so the order is tried in both directions,
    // with a focus check after each press.
    for (int i = 0; i < 12; ++i)
    {
        press (i < 8 ? tab : backTab);
        auto* focused = juce::Component::getCurrentlyFocusedComponent();
        ASSERT_NE (focused, nullptr);
        EXPECT_TRUE (help->isParentOf (focused)) << i << ": " << focused->getName();
        EXPECT_NE (focused, &lit);
        visited.insert (focused);
    }
    // A set holds each control once, so a count of 1 means it was reached at least once. This
    // rules out Tab staying inside the tour merely by never moving.
    for (auto* id : {"previous", "next", "close"})
        EXPECT_EQ (visited.count (findControl<juce::Component> (*help, id)), 1u) << id;
    EXPECT_TRUE (mainScreen.getFocusRing().isFollowingFocus());
    closeHelpWindow();
    runPendingMessages();
    // The window is a local while the screen belongs to the fixture, so the two are parted before
    // the window goes. The tour was closed before that, while its content was still in place.
    window.clearContentComponent();
}

TEST_F (MainComponentPages, TabShowsTheKeyboardFocusGoingRoundThePageOrTheTopCard)
{
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        GTEST_SKIP() << "needs a display (run under xvfb-run)";
    auto& mainScreen = makeMain();
    // Makes the screen a desktop window in its own right, so it has a peer to take key and mouse
    // events.
    mainScreen.addToDesktop (0);
    mainScreen.setVisible (true);
    auto& first = stubPage()->button;
    first.setBounds (10, 10, 80, 24);
    // A second control gives Tab somewhere to go. It is a local that the page does not own, so it
    // is taken off the page again at the end.
    juce::TextButton second ("second");
    second.setBounds (10, 50, 80, 24);
    stubPage()->addAndMakeVisible (second);
    auto& ring = mainScreen.getFocusRing();
    const auto press = [&] (const juce::KeyPress& key) { mainScreen.getPeer()->handleKeyPress (key); };
    const juce::KeyPress tab (juce::KeyPress::tabKey),
        backTab (juce::KeyPress::tabKey, juce::ModifierKeys::shiftModifier, 0);
    const auto focused = [] { return juce::Component::getCurrentlyFocusedComponent(); };
    // The place the ring should have: the control's area in the main screen's coordinates, widened
    // by the gap on every side. An 80 by 24 button gives 80 + 2 * gap by 24 + 2 * gap.
    const auto ringAround = [&] (juce::Component& c)
    { return mainScreen.getLocalArea (&c, c.getLocalBounds()).expanded (KeyboardFocusRing::gap); };

    // Through the window as the keyboard sends it: round the page's controls, never out to the tabs.
    EXPECT_FALSE (ring.isVisible());
    press (tab);
    EXPECT_EQ (focused(), &first);
    EXPECT_TRUE (ring.isVisible());
    EXPECT_EQ (ring.getBounds(), ringAround (first));
    press (tab);
    EXPECT_EQ (focused(), &second);
    EXPECT_EQ (ring.getBounds(), ringAround (second));
    press (tab);
    EXPECT_EQ (focused(), &first);
    press (backTab);
    EXPECT_EQ (focused(), &second);
    // The last child is drawn in front of the others, so the ring is not hidden by the page or a
    // card.
    EXPECT_EQ (mainScreen.getIndexOfChildComponent (&ring), mainScreen.getNumChildComponents() - 1);

    // A card takes the focus and keeps Tab among its own buttons; Escape from its button is Cancel.
    Answers answers;
    ASSERT_TRUE (mainScreen.showOkCancelMessage ("Delete project", "Sure?", 5, &answers));
    auto* card = mainScreen.getMessageCard();
    // The card itself gets the focus first, so no button is marked until the user presses Tab.
    EXPECT_EQ (focused(), card);
    press (tab);
    EXPECT_EQ (focused(), &requireControl<juce::Button> (*card, "cardFirst"));
    press (tab);
    EXPECT_EQ (focused(), &requireControl<juce::Button> (*card, "cardSecond"));
    EXPECT_EQ (ring.getBounds(), ringAround (requireControl<juce::Button> (*card, "cardSecond")));
    press (tab);
    EXPECT_EQ (focused(), &requireControl<juce::Button> (*card, "cardFirst"));
    // The focus is on a button here, not on the screen, so the key has to travel up from that
    // button to reach the card's Cancel.
    press (juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_EQ (answers.answers, (std::vector<std::pair<int, bool>>{{5, true}}));
    EXPECT_EQ (mainScreen.getMessageCard(), nullptr);
    EXPECT_EQ (focused(), &second) << "the focus goes back to where it was before the card";
    runPendingMessages();

    // A mouse press hides the ring until the next Tab.
    press (tab);
    EXPECT_TRUE (ring.isVisible());
    // A point on the page well away from both buttons, which end at x 4 + 10 + 80 = 94, so the
    // press does nothing but hide the ring.
    const auto at = juce::Point<float> (500.0f, 300.0f);
    mainScreen.getPeer()->handleMouseEvent (
        juce::MouseInputSource::InputSourceType::mouse, at, juce::ModifierKeys::leftButtonModifier,
        juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
        juce::Time::currentTimeMillis());
    // The same point with no button held is the release; without it the mouse would still count as
    // pressed afterwards.
    mainScreen.getPeer()->handleMouseEvent (
        juce::MouseInputSource::InputSourceType::mouse, at, {}, juce::MouseInputSource::defaultPressure,
        juce::MouseInputSource::defaultOrientation, juce::Time::currentTimeMillis());
    EXPECT_FALSE (ring.isVisible());
    EXPECT_FALSE (ring.isFollowingFocus());
    stubPage()->removeChildComponent (&second);
    mainScreen.removeFromDesktop();
    runPendingMessages();
}
