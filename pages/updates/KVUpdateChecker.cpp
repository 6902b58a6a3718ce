#include "pages/updates/KVUpdateChecker.h"

#include "app/controller/KorvaneInterface.h"
#include "app/controller/ProductIdentity.h"
#include "app/controller/ServerAddress.h"
#include "pages/updates/UpdatesMode.h"

KVUpdateChecker::KVUpdateChecker (MainComponent& owner, KorvaneInterface& controllerToUse)
    : mainComponent (owner)
    , controller (controllerToUse)
    , checker (controllerToUse.getProductName())
{
    const auto address = getUpdateAddress (controller).toString (false);
    checker.setUrl (address);
    controller.log ("Update URL: " + address);
    // A check can wait many seconds for the network: its polls run with the screen's tick, so the
    // window wakes no more often meanwhile.
    mainComponent.tickWithScreen (*this);
}

KVUpdateChecker::~KVUpdateChecker()
{
    stopTicking();
}

juce::URL KVUpdateChecker::getUpdateAddress (KorvaneInterface& controller)
{
    return ServerAddress::withPath (controller.getServerAddress(), "/downloads/updateinfo.json");
}

void KVUpdateChecker::startCheck (bool wasUserInitiated)
{
    userInitiated = wasUserInitiated;
    // The setting may have changed since the last check; the checker ignores this while one runs.
    checker.setUrl (getUpdateAddress (controller).toString (false));
    if (checker.startChecking (getProductVersion(), isBetaBuild(), this))
        startTicking (pollPeriodMs);
}

bool KVUpdateChecker::isWaitingForMessages() const
{
    return isTicking();
}

void KVUpdateChecker::timerCallback()
{
    // Asked before the queue: a check that had ended then has posted all it will, so an empty queue
    // means nothing more comes, and the window need not wake for it until the next check.
    const bool checkHasEnded = ! checker.isThreadRunning();
    UpdateMessage::Ptr message;
    if (checker.popMessage (message))
        message->deliver();
    else if (checkHasEnded)
        stopTicking();
}

void KVUpdateChecker::updateCheckFailed (const juce::String& text)
{
    controller.log ("UpdateChecker Error: " + text);
    if (userInitiated)
        mainComponent.showMessage (
            "No Internet Access", "Could not reach the server to check for updates. Are you connected to the internet?",
            0, nullptr);
}

void KVUpdateChecker::latestVersionInstalled()
{
    if (userInitiated)
        mainComponent.showMessage ("Latest version", "You have the latest version of " + controller.getProductName(), 0,
                                   nullptr);
}

void KVUpdateChecker::newVersionAvailable (const juce::String&, const juce::String& version,
                                           const juce::StringArray& whatsNew, const juce::String&,
                                           const juce::String& downloadAddress, const juce::String& sha256)
{
    // Refused while a card is up: the page is then destroyed here, which also turns recognition back on.
    mainComponent.showExternalPage (
        std::make_unique<UpdatesMode> (mainComponent, controller, version, whatsNew, downloadAddress, sha256));
}

void KVUpdateChecker::blacklistReceived (const juce::String& instruments)
{
    controller.setUpdateInstruments (instruments);
}

void KVUpdateChecker::pageReceived (const juce::var& page)
{
    // Bounded, as every check adds its pages again.
    if (mainComponent.receivedPages.size() < maxKeptElements)
        mainComponent.receivedPages.add (page);
}

void KVUpdateChecker::recommendationReceived (const juce::var& recommendation)
{
    if (mainComponent.receivedRecommendations.size() < maxKeptElements)
        mainComponent.receivedRecommendations.add (recommendation);
}

void KVUpdateChecker::updateCheckNote (const juce::String& text)
{
    controller.log ("UpdateChecker: " + text);
}
