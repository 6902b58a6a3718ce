#pragma once

#include <juce_core/juce_core.h>

/** The maker's web server, where the update information, the downloads and the plug-in page live.

    The address is the setting "serveraddress"; without one (or with one that is not acceptable) the
    compiled-in default is used. Only https is accepted, and plain http only for a loopback host, so that
    tests can serve the update information themselves.
*/
namespace ServerAddress
{
/** The release's address; the one place it is set. */
constexpr const char* defaultAddress = "https://www.brevanta.example";

/** True for an https address with a host, or an http address whose host is loopback. */
bool isAcceptable (const juce::URL& address);

/** The setting's address when acceptable, else the default (a refused setting is reported in reason). */
juce::URL fromSetting (const juce::String& settingValue, juce::String* reason = nullptr);

/** The address as a person reads it in a sentence: its host ("www.brevanta.example"). */
juce::String toDisplayText (const juce::URL& address);

/** address with path appended ("/plugins"), keeping no trailing slash of the base. */
juce::URL withPath (const juce::URL& address, const juce::String& path);
} // namespace ServerAddress
