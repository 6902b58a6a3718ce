#pragma once

#include "app/shell/ModeList.h"
#include "app/shell/ProgramServices.h"
#include "ui/cards/KVShadeComponent.h"
#include "ui/cards/MainComponentInterface.h"
#include "ui/cards/MessageBoxComponent.h"
#include "ui/help/HelpPageTable.h"
#include "ui/widgets/KVCPUUsageCompoenent.h"
#include "ui/widgets/KVComponent.h"
#include "ui/widgets/KeyboardFocusRing.h"
#include "ui/widgets/QuotesComponent.h"
#include "ui/widgets/TooltipComponent.h"
#include "ui/widgets/UiTick.h"

#include <functional>
#include <memory>
#include <vector>

class KorvaneInterface;
class MainComponent;

/** What the main component asks of the update check: start one, remembering whether the user asked. */
class UpdateCheckFront
{
public:
    virtual ~UpdateCheckFront() = default;
    virtual void startCheck (bool userInitiated) = 0;
};

/** The content of the main window: the mode tabs, the help button and the update toggle along the top,
    the current page below them, the tooltip bar and the CPU meter along the bottom, and the cards above
    everything (a dimming shade, one overlay card and one message card on top of it).

    Until the agreement of this version is accepted it shows the agreement page and nothing else; then it
    starts recognition, ticks the controller every 33 ms and shows the first tab's page. Pages reach the
    cards through it.

    Cards and pages are closed by identity and deleted on a later turn of the message loop, so a page or a
    card may ask to be replaced from inside its own button handler.
    @code
    MainComponent main (controller, {{3, "Settings"}, {9, "Plugins"}});
    main.showMessage ("Error", "Project x could not be loaded", 0, nullptr);
    @endcode
    Message thread only.
*/
class MainComponent : public ModeKinds,
                      public HelpProductInfoProvider,
                      public KVComponent,
                      public juce::Timer,
                      public MainComponentInterface,
                      public DialogListener2,
                      public juce::Button::Listener
{
public:
    /** The mode kinds are ModeKinds'; the kind's name as logged ("Advanced"); "" for a kind outside the table. */
    static juce::String getModeName (int kind);
    /** The tooltip of the kind's tab; "" for kinds that have no tab. */
    static juce::String getModeTooltip (int kind);

    /** Builds the component and starts it (agreement page, or the main screen when accepted). The
        pages of the modes, the update check and the script editor come from services (empty factories
        give none). */
    MainComponent (KorvaneInterface& controller, const ModeList& tabs, const ProgramServices& services = {});
    ~MainComponent() override;

    //==============================================================================
    void addModeTab (const juce::String& caption, int kind);
    /** Shows the agreement page, or enters the main screen when it has been accepted. */
    void start();
    /** Leaves the start-up state: starts recognition and the tick and shows mode 3. */
    void enterMainScreen() override;
    /** Builds and shows the page of a mode (startupMode means the first tab's kind); ignored on the
        agreement page. The old page is deleted after the current callback returns. */
    void setMode (int kind);
    /** The page of a mode from the services' page factory, or null. */
    std::unique_ptr<KVComponent> createModePage (int kind);
    /** Replaces the current page (the old one is deleted after the current callback). */
    void setPage (std::unique_ptr<KVComponent> page, bool doLayout);
    /** Shows a page built elsewhere under its own tab (mode 8); false, with the page not taken, while a
        card is up. The page's component name is its tab's caption. */
    bool showExternalPage (std::unique_ptr<KVComponent> page);

    /** Shows content in the overlay card; false, with content not taken, when it is null or an overlay
        card is up. */
    bool showOverlay (const juce::String& title, std::unique_ptr<juce::Component> content,
                      const juce::String& closeText, bool closeOnShadeClick);
    /** A message card with "OK"; replaces a message card that is up. False when title and text are both
        empty. The listener (or none) is told which button was pressed. */
    bool showMessage (const juce::String& title, const juce::String& text, int dialogId, DialogListener2* listener);
    /** A message card without buttons; false while a message card is up. */
    bool showMessageWithoutButtons (const juce::String& title, const juce::String& text);
    /** A message card with "OK" and "Cancel"; false while a message card is up. */
    bool showOkCancelMessage (const juce::String& title, const juce::String& text, int dialogId,
                              DialogListener2* listener);
    /** Replaces the body text of the message card, when one is up. */
    void setMessageText (const juce::String& text);
    /** Closes the topmost card. */
    void closeOverlay();
    /** Closes that card (the message or the overlay card), whichever is on top; null means the topmost.
        The card is detached at once and deleted after the current callback. */
    void closeCard (juce::Component* card);
    void closeOverlay (juce::Component* card) override { closeCard (card); }

    void disableModeTabs();
    void enableModeTabs();
    /** Starts the automatic update check, at most once per run and only with the toggle on. */
    void checkForUpdatesAtStart();
    /** Restarts the window's running component timers together in the next tick, so that timers of one
        period fire in one wake-up, and those of the tick's period with the tick. Pages and cards ask
        for it when they arrive; a section that builds new children asks for it itself. */
    void alignTimersWithTick() noexcept { timersNeedAligning = true; }
    /** Puts the periodic work of a part that is no component under the screen (the update check) on the
        screen's tick from now on, running or not. */
    void tickWithScreen (UiTick::Client& client) { uiTick.take (client); }

    ResourceArchive* getResources() override { return KVComponent::getResources(); }
    /** The running edition and the server setting, as the help texts name them. */
    HelpProductInfo getHelpProductInfo() const override;
    KorvaneInterface& getController() const noexcept { return controller; }
    /** The factories this main screen was made with. */
    const ProgramServices& getServices() const noexcept { return services; }

    //==============================================================================
    void paint (juce::Graphics& g) override;
    void resized() override;
    void buttonClicked (juce::Button* button) override;
    void dialogFinished (int, bool) override {}
    void timerCallback() override;
    /** Escape and Return go to the topmost card wherever the focus is; Tab moves a visible keyboard
        focus through the controls of the topmost card, or of the page when no card is up. */
    bool keyPressed (const juce::KeyPress& key) override;
    /** The ring that shows the keyboard focus after Tab. */
    KeyboardFocusRing& getFocusRing() noexcept { return *focusRing; }

    //==============================================================================
    int getMode() const noexcept { return mode; }
    KVComponent* getPage() const noexcept { return page.get(); }
    MessageBoxComponent* getOverlayCard() const noexcept { return overlayCard.get(); }
    MessageBoxComponent* getMessageCard() const noexcept { return messageCard.get(); }
    /** The update check, null when the services give none. */
    UpdateCheckFront* getUpdateCheck() noexcept { return updateChecker.get(); }
    /** The quote strip's five lines; the fourth reads out the maker's web address. */
    static juce::StringArray getQuoteLines (const juce::String& serverDisplayText);

    /** Filled by the update check's page and recommendation messages; nothing here reads them. */
    juce::Array<juce::var> receivedPages, receivedRecommendations;

private:
    bool showMessageCard (const juce::String& title, const juce::String& text, int dialogId, DialogListener2* listener,
                          const juce::String& first, const juce::String& second, bool closeOnShadeClick);
    void centreCard (juce::Component& card);
    void placeShadeBehindTopCard();
    /** The message card over the overlay card, or null. */
    MessageBoxComponent* getTopCard() const noexcept;
    /** Before the first card comes up: the control that has the keyboard focus, to give it back. */
    void rememberFocusBeforeCards();

    KorvaneInterface& controller;
    ProgramServices services;
    bool pendingStartupCheck = true;
    bool timersNeedAligning = false;
    /** Runs the periodic work of the widgets under this screen from its own tick. */
    UiTick::Tick uiTick;
    std::unique_ptr<juce::TextButton> helpButton, externalPageTab, updateCheckToggle;
    std::unique_ptr<KVComponent> page;
    std::unique_ptr<TooltipComponent> tooltipBar;
    std::unique_ptr<KVCPUUsageCompoenent> cpuMeter;
    std::unique_ptr<KVShadeComponent> shade;
    std::unique_ptr<MessageBoxComponent> overlayCard, messageCard;
    // The message card last put up for the controller's pending message.
    juce::Component::SafePointer<MessageBoxComponent> controllerCard;
    std::unique_ptr<QuotesComponent> quotes;
    std::unique_ptr<KeyboardFocusRing> focusRing;
    juce::Component::SafePointer<juce::Component> focusBeforeCards;
    int mode = startupMode;
    std::unique_ptr<UpdateCheckFront> updateChecker;
    juce::OwnedArray<juce::TextButton> modeTabs;
    int firstTabKind = 0;
    /** Pages and cards that were closed, kept until the callback that closed them has returned. */
    DeferredDeletion retired;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainComponent)
};

/** The main component of component's window (its top-level component's first child), or null. */
MainComponent* findMainComponent (juce::Component* component);

/** Opens the maker's plug-in page ("/plugins" on the server) through the controller's launcher. */
bool openPluginsWebPage (KorvaneInterface& controller);
