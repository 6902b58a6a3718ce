#pragma once

#include <juce_core/juce_core.h>

class KorvaneInterface;
class MainComponent;

/** The card that a control of a feature this build does not have yet puts up instead of changing
    anything: its title and text, built from the running product's name and version and the maker's web
    address as the server setting gives it. */
namespace BetaNotice
{
/** The card's title. */
constexpr const char* title = "Not available in this BETA version";
/** The line of the pitch bends. */
constexpr const char* laterVersionLine = "It is available in version 1.0 and will also be in upcoming updates.";
/** The line of the tuning list. */
constexpr const char* laterBetaLine = "It is available in BETA5 and onwards.";

/** The card's text: the product and version, availabilityLine, and where to read about updates. */
juce::String getText (KorvaneInterface& controller, const juce::String& availabilityLine);

/** Shows the card on main; false when there is no main component to show it on. */
bool show (MainComponent* main, KorvaneInterface& controller, const juce::String& availabilityLine);
} // namespace BetaNotice
