/*
 * Builds the notice for an unavailable feature and passes it to the main component's message card.
 */
#include "pages/sections/BetaNotice.h"

#include "app/controller/KorvaneInterface.h"
#include "app/controller/ProductIdentity.h"
#include "pages/MainComponent.h"

namespace BetaNotice
{
juce::String getText (KorvaneInterface& controller, const juce::String& availabilityLine)
{
    // In a build that is not a beta the suffix is empty, so the bracket closes right after the
    // version.
    return "This feature has not been implemented in the current version (" + getProductName() + " " +
           getProductVersion() + (isBetaBuild() ? " BETA" : "") + ").\r\n" + availabilityLine + "\nPlease check " +
           controller.getServerDisplayText() + " for the latest news on updates.";
}

bool show (MainComponent* main, KorvaneInterface& controller, const juce::String& availabilityLine)
{
    if (main == nullptr)
        return false;
    // Returns showMessage's own answer, not a fixed true.
    return main->showMessage (title, getText (controller, availabilityLine), 0, nullptr);
}
} // namespace BetaNotice
