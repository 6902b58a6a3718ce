/*
 * Turns the text of a setting into a server URL, accepting https anywhere and plain http for a
 * loopback host, and falling back to defaultAddress otherwise. fromSetting puts the question to
 * isAcceptable, which takes the scheme from the URL's text and the host from hostOf, both in lower
 * case.
 */
#include "app/ServerAddress.h"

namespace ServerAddress
{
namespace
{
bool isLoopbackHost (const juce::String& host)
{
    return host == "localhost" || host == "[::1]" || host.startsWith ("127.");
}

juce::String hostOf (const juce::URL& address)
{
    // getDomain keeps the port; a bracketed IPv6 host keeps its brackets.
    const auto domain = address.getDomain();
    // Cutting "[::1]:8080" at its first colon would leave "[", so a bracketed host ends at its
    // bracket instead.
    if (domain.startsWithChar ('['))
        return domain.upToFirstOccurrenceOf ("]", true, false);
    return domain.upToFirstOccurrenceOf (":", false, false);
}
} // namespace

bool isAcceptable (const juce::URL& address)
{
    const auto text = address.toString (false);
    const auto scheme = text.upToFirstOccurrenceOf ("://", false, false).toLowerCase();
    const auto host = hostOf (address).toLowerCase();
    if (host.isEmpty() || text.containsAnyOf (" \t\r\n"))
        return false;
    return scheme == "https" || (scheme == "http" && isLoopbackHost (host));
}

// A blank setting gives the default silently; a refused one also fills reason, when the caller
// passed one.
juce::URL fromSetting (const juce::String& settingValue, juce::String* reason)
{
    const auto trimmed = settingValue.trim();
    if (trimmed.isNotEmpty())
    {
        juce::URL address (trimmed);
        if (isAcceptable (address))
            return address;
        if (reason != nullptr)
            *reason = "the server address \"" + trimmed + "\" is not https (plain http is only for this machine)";
    }
    return juce::URL (defaultAddress);
}

juce::String toDisplayText (const juce::URL& address)
{
    return hostOf (address);
}

juce::URL withPath (const juce::URL& address, const juce::String& path)
{
    auto base = address.toString (false);
    while (base.endsWithChar ('/'))
        base = base.dropLastCharacters (1);
    return juce::URL (base + (path.startsWithChar ('/') ? path : "/" + path));
}
} // namespace ServerAddress
