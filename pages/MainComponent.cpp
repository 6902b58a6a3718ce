/*
 * Fills the main window with a strip of tabs, one page at a time below it, two bars at the bottom
 * and up to two cards on top. The constructor builds the controls and then calls start(), which
 * shows the EULA or goes on to the first page; setMode and showExternalPage later swap pages
 * through setPage. The variable mode decides what resized() shows. Pages and cards that go are
 * handed to retired, since their own handlers may still be running. A timer, started with the main
 * screen, drives the controller, the page timers and the controller's messages.
 */
#include "pages/MainComponent.h"

#include "app/controller/KorvaneInterface.h"
#include "app/controller/ProductIdentity.h"
#include "app/controller/ServerAddress.h"
#include "app/controller/SettingsKeys.h"
#include "app/shell/MainAppWindow.h"
#include "pages/PageKinds.h"
#include "pages/advanced/MIDILearnComponent.h"
#include "pages/advanced/ProjectManagerComponent.h"
#include "ui/cards/EULAComponent.h"
#include "ui/help/HelpComponent.h"
#include "ui/widgets/ResolutionMode.h"

namespace
{
// The pitch is the tab width plus a 4 pixel gap: the third tab starts at 4 + 2 * 122 = 248 and
// ends at 366, and the next starts at 370.
constexpr int tabWidth = 118, tabPitch = 122, stripY = 4, stripHeight = 24;
// Each tab button carries its page kind under this property; addModeTab writes it, and setMode and
// buttonClicked read it back to match a button with a page.
const juce::Identifier kindProperty ("modeKind");

/** Restarts every running timer among the components under parent at its own period. Done in one pass,
    timers of equal periods count down together from then on; done in the tick, they keep in step with it. */
void restartRunningTimers (juce::Component& parent)
{
    for (auto* child : parent.getChildren())
    {
        // startTimer on a running timer begins its period again, so a 500 ms timer with 120 ms
        // left next fires 500 ms from now. A stopped timer is passed over, as starting it would
        // wake something its owner had put to rest.
        if (auto* timer = dynamic_cast<juce::Timer*> (child); timer != nullptr && timer->isTimerRunning())
            timer->startTimer (timer->getTimerInterval());
        restartRunningTimers (*child);
    }
}

/** "www.brevanta.example" read out: "www dot brevanta dot example". */
juce::String spellOut (const juce::String& address)
{
    return address.replace (".", " dot ");
}
} // namespace

//==============================================================================
juce::String MainComponent::getModeName (int kind)
{
    return PageKinds::find (kind).name;
}

juce::String MainComponent::getModeTooltip (int kind)
{
    return PageKinds::find (kind).tooltip;
}

juce::StringArray MainComponent::getQuoteLines (const juce::String& serverDisplayText)
{
    return {"BREVANTA", "for assistance, check out the interactive help system  =>",
            "to get notified about updates, please join our mailing list",
            "visit us at " + spellOut (serverDisplayText), "this is a BETA version"};
}

//==============================================================================
MainComponent::MainComponent (KorvaneInterface& controllerToUse, const ModeList& tabs,
                              const ProgramServices& servicesToUse)
    : KVComponent (controllerToUse.getResourceArchive(), false)
    , controller (controllerToUse)
    , services (servicesToUse)
{
    // The factory is optional, so updateChecker can stay null and its users test it first.
    if (services.makeUpdateCheck)
        updateChecker = services.makeUpdateCheck (*this, controller);

    tooltipBar = std::make_unique<TooltipComponent>();
    tooltipBar->setComponentID ("tooltipBar");
    addAndMakeVisible (*tooltipBar);
    cpuMeter = std::make_unique<KVCPUUsageCompoenent> (resources, &controller);
    cpuMeter->setComponentID ("cpuMeter");
    addAndMakeVisible (*cpuMeter);
    quotes = std::make_unique<QuotesComponent>();
    quotes->setComponentID ("quotes");
    addAndMakeVisible (*quotes);
    quotes->setQuotes (getQuoteLines (controller.getServerDisplayText()));

    // 0 means that no kind has been taken yet; the first tab in the list then sets the kind that
    // setMode uses when asked for startupMode.
    firstTabKind = 0;
    for (const auto& tab : tabs)
    {
        addModeTab (tab.caption, tab.modeId);
        if (firstTabKind == 0)
            firstTabKind = tab.modeId;
    }

    externalPageTab.reset (addToggleButton (this, {}, 1, {}, "externalPageTab"));

    updateCheckToggle.reset (
        addTextButton (this, "Check for Update", "Enable/disable update check for latest version", "updateCheck"));
    updateCheckToggle->setClickingTogglesState (true);
    // The saved choice is set without notification, because a notified change would run
    // buttonClicked and start a check or show a card while the window is being built. With no
    // saved setting the check is on.
    updateCheckToggle->setToggleState (controller.getSettings()->getBoolValue (SettingsKeys::updateCheck, true),
                                       juce::dontSendNotification);

    helpButton.reset (
        addTextButton (this, "Help", "Get instructions on how to use " + controller.getProductName(), "help"));

    shade = std::make_unique<KVShadeComponent> (this, 0.6f);
    shade->closeOnClick = false;
    shade->setComponentID ("shade");
    // Added without being made visible; placeShadeBehindTopCard shows it when a card arrives.
    addChildComponent (*shade);

    focusRing = std::make_unique<KeyboardFocusRing> (*this);

    // Has to come last: it puts up a page and so runs resized(), which uses the tabs, buttons,
    // quotes, bars and shade without null checks.
    start();
}

MainComponent::~MainComponent()
{
    stopTimer();
    closeHelpWindow();
    focusRing.reset();
    page.reset();
    // Pages and cards that were swapped out earlier may still be waiting here; they are deleted
    // while the controls of this component still exist.
    retired.deleteNow();
    updateChecker.reset();
    quotes.reset();
    messageCard.reset();
    overlayCard.reset();
    shade.reset();
    cpuMeter.reset();
    tooltipBar.reset();
    updateCheckToggle.reset();
    externalPageTab.reset();
    helpButton.reset();
    modeTabs.clear();
}

//==============================================================================
void MainComponent::addModeTab (const juce::String& caption, int kind)
{
    // A kind without a tab gets no button, so modeTabs can be shorter than the list given to the
    // constructor.
    if (! PageKinds::find (kind).hasTab)
        return;
    auto* tab = addToggleButton (this, caption, 1, getModeTooltip (kind), "modeTab");
    tab->getProperties().set (kindProperty, kind);
    modeTabs.add (tab);
}

void MainComponent::start()
{
    // While this mode holds, resized() hides the strip and setMode refuses to change the page, so
    // the EULA stays up until enterMainScreen is called.
    mode = startupMode;
    if (controller.isEulaAccepted())
    {
        enterMainScreen();
        return;
    }
    setPage (std::make_unique<EULAComponent> (this, &controller), true);
    controller.log ("Show EULA");
}

void MainComponent::enterMainScreen()
{
    // Leaves startupMode before the setMode call below, which would otherwise return without
    // showing a page.
    mode = noMode;
    controller.startRecognition();
    // The tick begins only here, so timerCallback takes no controller messages while the EULA is
    // shown.
    startTimer (MainAppWindow::tickPeriodMs);
    setMode (advancedMode);
}

void MainComponent::setMode (int kind)
{
    // As an argument, startupMode asks for the first tab's page; it does not bring the EULA back.
    if (kind == startupMode)
        kind = firstTabKind;
    externalPageTab->setVisible (false);
    if (mode == startupMode)
        return;

    // There is no test for the mode already shown: asking for it again retires the page and builds
    // a new one.
    mode = kind;
    // The old page goes before its successor is made, which leaves page null. setPage then hands
    // that null to retired.add again, so add has to accept null.
    retired.add (std::move (page));

    for (auto* tab : modeTabs)
    {
        // A page is made only for a kind that has a tab button. For any other kind nothing below
        // runs, and the page area stays empty.
        if ((int) tab->getProperties()[kindProperty] != mode)
            continue;
        setPage (createModePage (kind), true);
        controller.log ("Show " + getModeName (kind) + " Mode");
        // No notification, as buttonClicked would answer it by calling setMode again.
        tab->setToggleState (true, juce::dontSendNotification);
    }
    // Needed when no tab matched: setPage did not run then, and the strip still has to follow the
    // new mode.
    resized();
}

std::unique_ptr<KVComponent> MainComponent::createModePage (int kind)
{
    // Without a factory the page is null, which setPage and resized() accept as an empty page
    // area.
    return services.makePage ? services.makePage (*this, controller, kind) : nullptr;
}

void MainComponent::setPage (std::unique_ptr<KVComponent> newPage, bool doLayout)
{
    // A tour points at the controls of the page that is going away.
    closeHelpWindow();
    // page owns what it points at, so equal pointers here mean that both are null and there is
    // nothing to swap.
    if (newPage.get() != page.get())
    {
        retired.add (std::move (page));
        page = std::move (newPage);
    }
    if (page != nullptr)
    {
        // Tab goes round the page's own controls, not out into the tabs along the top.
        page->setFocusContainerType (FocusContainerType::keyboardFocusContainer);
        addAndMakeVisible (*page);
        // Cards stay above whatever page arrives beneath them.
        placeShadeBehindTopCard();
    }
    // Also called when page is null, a case in which placeShadeBehindTopCard above has not done
    // it.
    alignTimersWithTick();
    if (doLayout)
        resized();
}

bool MainComponent::showExternalPage (std::unique_ptr<KVComponent> externalPage)
{
    // A page is not changed beneath an open card. On refusal the caller's page is destroyed with
    // the parameter, so the caller cannot try again with the same object.
    if (overlayCard != nullptr || messageCard != nullptr || externalPage == nullptr)
        return false;

    // Read before the move below, which leaves externalPage empty.
    const auto caption = externalPage->getName();
    setPage (std::move (externalPage), true);
    externalPageTab->setButtonText (caption);
    externalPageTab->setToggleState (true, juce::dontSendNotification);
    externalPageTab->setVisible (true);
    quotes->setVisible (false);
    // Set after setPage, whose layout still ran under the previous mode and hid the external tab;
    // the second resized() lays the strip out for externalMode.
    mode = externalMode;
    resized();
    return true;
}

//==============================================================================
bool MainComponent::showOverlay (const juce::String& title, std::unique_ptr<juce::Component> content,
                                 const juce::String& closeText, bool closeOnShadeClick)
{
    // One overlay at a time; a refused content is destroyed on return.
    if (content == nullptr || overlayCard != nullptr)
        return false;

    shade->closeOnClick = closeOnShadeClick;
    // Must come before the card is made, because rememberFocusBeforeCards does nothing once a card
    // exists.
    rememberFocusBeforeCards();

    // release() gives the content up as a raw pointer, so from here on this method no longer owns
    // it.
    overlayCard = std::make_unique<MessageBoxComponent> (this, title, "", 0, nullptr, content.release(), closeText);
    addAndMakeVisible (*overlayCard);
    centreCard (*overlayCard);
    placeShadeBehindTopCard();
    overlayCard->grabKeyboardFocus();
    resized();
    return true;
}

bool MainComponent::showMessage (const juce::String& title, const juce::String& text, int dialogId,
                                 DialogListener2* listener)
{
    // Unlike the two variants below, this one replaces an open message card, whatever its buttons.
    // Closing comes first so that the focus is restored and then remembered afresh for the new
    // card. With an empty title and text it only closes the old card and returns false.
    if (messageCard != nullptr)
        closeCard (messageCard.get());
    return showMessageCard (title, text, dialogId, listener, "OK", {}, true);
}

bool MainComponent::showMessageWithoutButtons (const juce::String& title, const juce::String& text)
{
    if (messageCard != nullptr)
        return false;
    // The card has no button and a click on the shade does not close it, so it stays until code
    // closes it; setMessageText can change its text meanwhile.
    return showMessageCard (title, text, 0, nullptr, {}, {}, false);
}

bool MainComponent::showOkCancelMessage (const juce::String& title, const juce::String& text, int dialogId,
                                         DialogListener2* listener)
{
    if (messageCard != nullptr)
        return false;
    // A question is refused while another message card is open, so the caller must check the
    // result: on false this listener is attached to no card.
    return showMessageCard (title, text, dialogId, listener, "OK", "Cancel", false);
}

bool MainComponent::showMessageCard (const juce::String& title, const juce::String& text, int dialogId,
                                     DialogListener2* listener, const juce::String& first, const juce::String& second,
                                     bool closeOnShadeClick)
{
    // Either text alone is enough for a card; only when both are empty is it refused, before the
    // shade or the remembered focus is touched.
    if (title.isEmpty() && text.isEmpty())
        return false;

    shade->closeOnClick = closeOnShadeClick;
    rememberFocusBeforeCards();

    messageCard = std::make_unique<MessageBoxComponent> (this, title, text, dialogId, listener, nullptr, first, second);
    addAndMakeVisible (*messageCard);
    centreCard (*messageCard);
    placeShadeBehindTopCard();
    resized();
    // So that Escape and Return reach the card at once.
    if (messageCard->isShowing())
        messageCard->grabKeyboardFocus();
    return true;
}

void MainComponent::setMessageText (const juce::String& text)
{
    // Reaches the message card only; an overlay card keeps its text, and with no message card the
    // call does nothing.
    if (messageCard != nullptr)
        messageCard->setMessageText (text);
}

void MainComponent::closeOverlay()
{
    // Null stands for the top card, so with a message card over an overlay the first call closes
    // the message and a second one the overlay.
    closeCard (nullptr);
}

void MainComponent::closeCard (juce::Component* card)
{
    if (card == nullptr)
        card = messageCard != nullptr ? static_cast<juce::Component*> (messageCard.get()) : overlayCard.get();
    if (card == nullptr)
        return;

    // Moving the card out empties the member at once, so getTopCard below already sees the
    // remaining card, while retired keeps the object alive for a handler still running in it.
    if (card == messageCard.get())
        retired.add (std::move (messageCard));
    else if (card == overlayCard.get())
        retired.add (std::move (overlayCard));
    else
        return; // already closed: a card that was replaced while its button was being handled

    placeShadeBehindTopCard();
    // The last card gone: the keyboard goes back to where it was, e.g. a rename row that was refused.
    if (getTopCard() == nullptr && focusBeforeCards != nullptr && focusBeforeCards->isShowing())
        focusBeforeCards->grabKeyboardFocus();
}

void MainComponent::rememberFocusBeforeCards()
{
    // A card over another card must not overwrite the first note: when both have closed, the focus
    // should return to the control on the page, not to one on a card already gone.
    if (getTopCard() != nullptr)
        return;
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    // Focus held outside this component is not remembered, so closing the last card does not move
    // the focus to another window.
    focusBeforeCards = focused != nullptr && isParentOf (focused) ? focused : nullptr;
}

MessageBoxComponent* MainComponent::getTopCard() const noexcept
{
    return messageCard != nullptr ? messageCard.get() : overlayCard.get();
}

bool MainComponent::keyPressed (const juce::KeyPress& key)
{
    // Tab is handled before the cards see any key, and counts as used even when there is nothing
    // to move the focus to.
    if (key.isKeyCode (juce::KeyPress::tabKey))
    {
        // The top card holds the focus; else an open help tour, whose page lies dimmed behind it.
        auto* help = getCurrentHelpWindow();
        auto* within = getTopCard() != nullptr ? static_cast<juce::Component*> (getTopCard())
                       : help != nullptr && help->getParentComponent() == this ? static_cast<juce::Component*> (help)
                                                                               : page.get();
        auto* focused = juce::Component::getCurrentlyFocusedComponent();
        // With the focus on a control inside the area, Tab moves to the next one and Shift+Tab to
        // the previous. With the focus on the area itself or outside it, the area's default
        // control takes it; so the first Tab after a card has grabbed the focus lands on that
        // card's default control.
        if (within != nullptr && focused != nullptr && focused != within && within->isParentOf (focused))
            focused->moveKeyboardFocusToSibling (! key.getModifiers().isShiftDown());
        else if (auto* first =
                     within != nullptr ? within->createKeyboardFocusTraverser()->getDefaultComponent (within) : nullptr)
            first->grabKeyboardFocus();
        // After the move: the desktop tells focus listeners only later.
        focusRing->showForKeyboard();
        return true;
    }

    // The card's answer is final: a key it does not use goes neither to the help tour nor to the
    // page beneath it.
    if (auto* card = getTopCard(); card != nullptr && card->isVisible())
        return card->keyPressed (key);

    // Then the help tour and MIDI Learn, when the key did not pass through them on its way here: with
    // nothing focused the window hands it straight to this component.
    const auto offer = [&key] (juce::Component* over)
    { return over != nullptr && ! over->hasKeyboardFocus (true) && over->keyPressed (key); };
    if (auto* help = getCurrentHelpWindow(); help != nullptr && help->getContent() == this && offer (help))
        return true;
    if (auto* host = dynamic_cast<MidiLearnHost*> (page.get()))
        return offer (host->getMidiLearnOverlay());
    return false;
}

void MainComponent::centreCard (juce::Component& card)
{
    // A 400 pixel card in a 1000 pixel window starts at x 300. The place is computed when the card
    // opens; resized() does not call this again.
    card.setTopLeftPosition ((getWidth() - card.getWidth()) / 2, (getHeight() - card.getHeight()) / 2);
}

void MainComponent::placeShadeBehindTopCard()
{
    // Called whenever a card comes or goes.
    alignTimersWithTick();

    // The overlay is raised first and the message card after it, which puts the message on top
    // whichever opened last. Passing false leaves the keyboard focus where it is.
    if (overlayCard != nullptr)
        overlayCard->toFront (false);
    // The message card always lies above the overlay card.
    if (messageCard != nullptr)
        messageCard->toFront (false);

    auto* top = messageCard != nullptr ? static_cast<juce::Component*> (messageCard.get()) : overlayCard.get();
    if (top == nullptr)
    {
        shade->setVisible (false);
        return;
    }
    shade->setVisible (true);
    // Directly behind the top card, the shade also covers an overlay lying under a message card.
    shade->toBehind (top);
}

//==============================================================================
//==============================================================================
void MainComponent::disableModeTabs()
{
    // Clicks on the tabs, the update toggle and Help are blocked until enableModeTabs;
    // externalPageTab is left as it is.
    for (auto* tab : modeTabs)
        tab->setEnabled (false);
    updateCheckToggle->setEnabled (false);
    helpButton->setEnabled (false);
    repaint();
}

void MainComponent::enableModeTabs()
{
    for (auto* tab : modeTabs)
        tab->setEnabled (true);
    updateCheckToggle->setEnabled (true);
    helpButton->setEnabled (true);
    repaint();
}

void MainComponent::checkForUpdatesAtStart()
{
    // A toggle that is off drops the pending check for good; turning it on later starts a check
    // through buttonClicked instead.
    if (! updateCheckToggle->getToggleState())
        pendingStartupCheck = false;
    if (pendingStartupCheck)
    {
        // Cleared before the check starts, so later calls do not start it again.
        pendingStartupCheck = false;
        if (updateChecker != nullptr)
            updateChecker->startCheck (false);
    }
}

//==============================================================================
void MainComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour ((juce::uint8) 32, (juce::uint8) 32, (juce::uint8) 32));
}

void MainComponent::resized()
{
    const int w = getWidth(), h = getHeight();

    for (int i = 0; i < modeTabs.size(); ++i)
    {
        modeTabs[i]->setBounds (4 + tabPitch * i, stripY, tabWidth, stripHeight);
        modeTabs[i]->setVisible (mode != startupMode);
    }
    // Takes the place after the last tab, which is also where the quotes begin; the two do not
    // collide because the quotes show only in advancedMode and pluginsMode.
    externalPageTab->setBounds (4 + tabPitch * modeTabs.size(), stripY, tabWidth, stripHeight);
    externalPageTab->setVisible (mode == externalMode);

    // "Check for Update" is the widest caption of the strip: its tab is wider than the others, so the
    // caption keeps some room at its ends.
    constexpr int updateTabWidth = tabWidth + 14;
    updateCheckToggle->setBounds (w - 4 - updateTabWidth, stripY, updateTabWidth, stripHeight);
    updateCheckToggle->setVisible (mode != startupMode && mode != externalMode &&
                                   ! isSmallScreenMode (currentResolutionMode));
    // Placed from the toggle's bounds even while the toggle is hidden, so Help does not move
    // between modes. At a width of 1024 the toggle starts at 1024 - 4 - 132 = 888 and Help at 888
    // - 4 - 118 = 766.
    helpButton->setBounds (updateCheckToggle->getX() - 4 - tabWidth, stripY, tabWidth, stripHeight);
    // The quotes take the room between the last tab and Help, so every line fits with the "=>" that
    // points at Help.
    const int quotesX = 4 + tabPitch * modeTabs.size();
    // With four tabs and a width of 1024 the quotes start at 492 and are 766 - 4 - 492 = 270 wide.
    quotes->setBounds (quotesX, stripY, helpButton->getX() - 4 - quotesX, stripHeight);
    quotes->setVisible (mode == advancedMode || mode == pluginsMode);
    // An external page that has a tour (the script editor) keeps the help button: it is the tour's only way in.
    helpButton->setVisible (mode != startupMode && (mode != externalMode || (page != nullptr && page->hasHelp())));

    // The bars keep their place below the page area whether or not a page is shown, so the shade
    // always stops above them.
    const juce::Rectangle<int> pageArea (4, 32, w - 8, h - 58);
    if (page != nullptr)
    {
        page->setBounds (pageArea);
        // setBounds lays the page out only when its size changes, so this call makes sure that a
        // page of unchanged size is laid out too.
        page->resized();
        page->repaint();
    }
    // At 1024 by 700 the page area ends at 674 and this bar runs from 678 to 696, ending at x 955;
    // the meter then takes 959 to 1020, which leaves a 4 pixel margin.
    tooltipBar->setBounds (4, pageArea.getBottom() + 4, w - 73, 18);
    cpuMeter->setBounds (tooltipBar->getRight() + 4, pageArea.getBottom() + 2, w - tooltipBar->getRight() - 8, 18);
    shade->setBounds (0, 0, w, tooltipBar->getY());
}

void MainComponent::buttonClicked (juce::Button* button)
{
    // Only a tab that is now on selects a page; a tab that reports being switched off is ignored
    // here.
    for (auto* tab : modeTabs)
        if (button == tab && tab->getToggleState())
        {
            setMode ((int) tab->getProperties()[kindProperty]);
            return;
        }

    if (button == updateCheckToggle.get())
    {
        // The button has already flipped when this runs, so the state read is the new one, and it
        // is what gets saved below for the next start.
        const bool on = updateCheckToggle->getToggleState();
        if (on && updateChecker != nullptr)
            updateChecker->startCheck (true);
        // A click that turns the check off answers too: its caption reads as a check, and the user should
        // not wait for one.
        if (! on)
            showMessage ("Update check off",
                         controller.getProductName() + " will not look for a new version when it starts. Click \"Check "
                                                       "for Update\" again to check now.",
                         0, nullptr);
        controller.getSettings()->setValue (SettingsKeys::updateCheck, on);
    }
    else if (button == helpButton.get() && page != nullptr)
    {
        page->showHelp();
    }
}

void MainComponent::timerCallback()
{
    // Runs before the messages are taken further down.
    controller.tick();

    if (timersNeedAligning)
    {
        timersNeedAligning = false;
        // The tick's clients first: their timers stop, so the restart below passes over them.
        uiTick.takeAll (*this);
        restartRunningTimers (*this);
    }
    uiTick.run();

    juce::String title, text;
    if (controller.takePendingMessage (title, text))
    {
        controller.showMessage ({}, {});
        // Remembers which card shows the controller's message. A later withdrawal closes the card
        // only if it is still the current one with the same title and body, so a card put up by
        // another caller since then stays open.
        if (showMessage (title, text, 0, nullptr))
            controllerCard = messageCard.get();
    }
    // A message that no longer holds (the JACK server is back) goes, if its card is still up.
    if (controller.takeWithdrawnMessage (title, text) && controllerCard != nullptr &&
        controllerCard == messageCard.get() && title == controllerCard->getTitle() &&
        text == controllerCard->getBodyText())
        closeCard (messageCard.get());
}

//==============================================================================
MainComponent* findMainComponent (juce::Component* component)
{
    if (component == nullptr)
        return nullptr;
    if (auto* main = dynamic_cast<MainComponent*> (component))
        return main;
    if (auto* main = component->findParentComponentOfClass<MainComponent>())
        return main;
    // Covers a component that is neither the main component nor inside it. The cast gives null
    // when that first child is something else, so callers must be ready for null.
    return dynamic_cast<MainComponent*> (getFirstChildOfTopLevelComponent (component));
}

HelpProductInfo MainComponent::getHelpProductInfo() const
{
    return HelpProductInfo{controller.getProductName(), getEditionInstrumentWord(), getEdition(),
                           controller.getServerDisplayText()};
}

bool openPluginsWebPage (KorvaneInterface& controller)
{
    return controller.openWebAddress (ServerAddress::withPath (controller.getServerAddress(), "/plugins"));
}
