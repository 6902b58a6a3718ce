/*
 * Decides which server address the program uses and builds page addresses from it. A setting
 * passes through fromSetting, which asks isAcceptable and falls back to the default; the check
 * takes scheme and host from the address's text. hostOf serves both this check and the displayed
 * name, so the host shown is the one that was judged.
 */
#include "app/controller/ServerAddress.h"

namespace ServerAddress
{
namespace
{
// Compares exactly, so the host must come in lower case, as isAcceptable passes it.
bool isLoopbackHost (const juce::String& host)
{
    if (host == "localhost" || host == "[::1]")
        return true;
    // 127.x.y.z, and not a name that merely starts so ("127.0.0.1.example").
    juce::StringArray parts;
    parts.addTokens (host, ".", {});
    if (parts.size() != 4 || parts[0] != "127")
        return false;
    // Empty parts are refused here: "127..0.1" also splits into four.
    for (const auto& part : parts)
        if (part.isEmpty() || part.length() > 3 || ! part.containsOnly ("0123456789"))
            return false;
    return true;
}

/** The host of the address's text: what follows "://" up to the path, without user or port; a
    bracketed IPv6 host keeps its brackets. */
juce::String hostOf (const juce::URL& address)
{
    // Text without "://" gives an empty host, which isAcceptable refuses.
    auto authority = address.toString (false).fromFirstOccurrenceOf ("://", false, false);
    authority = authority.upToFirstOccurrenceOf ("/", false, false).upToFirstOccurrenceOf ("?", false, false);
    // The path is cut off before this, so an '@' in it does not count: "user:pw@host:8080/x@y"
    // leaves "host:8080".
    authority = authority.fromLastOccurrenceOf ("@", false, false);
    // Handled before the port is cut, because an IPv6 host has colons of its own.
    if (authority.startsWithChar ('['))
        return authority.upToFirstOccurrenceOf ("]", true, false);
    return authority.upToFirstOccurrenceOf (":", false, false);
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

juce::URL fromSetting (const juce::String& settingValue, juce::String* reason)
{
    const auto trimmed = settingValue.trim();
    if (trimmed.isNotEmpty())
    {
        juce::URL address (trimmed);
        if (isAcceptable (address))
            return address;
        // Written only for a refused setting; an empty one takes the default silently and leaves
        // reason untouched.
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
    // Strips every trailing slash, so exactly one joins the parts: "base//" with "plugins" gives
    // "base/plugins".
    while (base.endsWithChar ('/'))
        base = base.dropLastCharacters (1);
    return juce::URL (base + (path.startsWithChar ('/') ? path : "/" + path));
}
} // namespace ServerAddress
