#pragma once

#include "pages/MainComponent.h"
#include "pages/updates/UpdateChecker.h"
#include "ui/widgets/UiTick.h"

/** The main component's update check: it owns the checker thread, points it at the update information
    on the maker's server (the "serveraddress" setting), and on the message thread turns the checker's
    messages into what the user sees: nothing, a message card, or the "Updates" page.

    A check the user asked for answers every failure with "No Internet Access" and says when the latest
    version is installed; the automatic check at start speaks only when a newer version is offered.
    Message thread only.
*/
class KVUpdateChecker : public UpdateCheckFront, public UpdateCheckerObserver, private UiTick::Client
{
public:
    KVUpdateChecker (MainComponent& mainComponent, KorvaneInterface& controller);
    /** Waits for a running check to end (it stops within about a second). */
    ~KVUpdateChecker() override;

    /** Starts a check of the running version; userInitiated decides which outcomes are shown. */
    void startCheck (bool userInitiated) override;

    /** The address of the update information on the server. */
    static juce::URL getUpdateAddress (KorvaneInterface& controller);

    UpdateChecker& getChecker() noexcept { return checker; }
    /** Whether it polls the checker for messages: from the start of a check until the last message of
        that check is delivered. */
    bool isWaitingForMessages() const;

    /** The most pages, and recommendations, kept in the main component's lists. */
    static constexpr int maxKeptElements = 200;

    //==============================================================================
    void updateCheckFailed (const juce::String& text) override;
    void latestVersionInstalled() override;
    void newVersionAvailable (const juce::String& server, const juce::String& version,
                              const juce::StringArray& whatsNew, const juce::String& moreInfo,
                              const juce::String& downloadAddress, const juce::String& sha256) override;
    void blacklistReceived (const juce::String& instruments) override;
    void pageReceived (const juce::var& page) override;
    void recommendationReceived (const juce::var& recommendation) override;
    void updateCheckNote (const juce::String& text) override;

private:
    void timerCallback() override;

    static constexpr int pollPeriodMs = 33;

    MainComponent& mainComponent;
    KorvaneInterface& controller;
    bool userInitiated = false;
    UpdateChecker checker;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KVUpdateChecker)
};
