/*
 * Builds two light grey labels, the upper-cased product name and a version, and places them side
 * by side, with the texts fixed at construction.
 */
#include "pages/LogoComponent.h"

#include "app/controller/KorvaneInterface.h"
#include "app/controller/ProductIdentity.h"
#include "app/controller/SettingsKeys.h"

namespace
{
const juce::Colour lightGrey ((juce::uint8) 211, (juce::uint8) 211, (juce::uint8) 211);
}

LogoComponent::LogoComponent (KorvaneInterface& controllerToUse, const juce::String& versionText)
    : KVComponent (controllerToUse.getResourceArchive(), false)
    , controller (controllerToUse)
{
    setInterceptsMouseClicks (false, false);

    productLabel.reset (addLabel (controller.getProductName().toUpperCase(), {}, "logo", "product"));
    productLabel->setColour (juce::Label::textColourId, lightGrey);

    const auto shown = versionText.isNotEmpty() ? formatDisplayVersion (versionText, false) : getDisplayVersion();
    versionLabel.reset (addLabel (shown, {}, "bebas", "version"));
    versionLabel->setColour (juce::Label::textColourId, lightGrey);
}

LogoComponent::~LogoComponent() = default;

void LogoComponent::resized()
{
    // The name shrinks when the component is lower than 30 pixels; the version starts at x 220, 5
    // pixels inside the name's right edge.
    productLabel->setBounds (0, 0, 225, juce::jmin (30, getHeight()));
    versionLabel->setBounds (productLabel->getRight() - 5, productLabel->getY() + 2, 180, 21);
    // The setting is read at layout, so a change to it shows only after the next resized().
    versionLabel->setVisible (controller.getSettings()->getValue (SettingsKeys::demoMode).isEmpty());
}
