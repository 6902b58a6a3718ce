/*
 * Downloads one body by GET under a size cap and an overall deadline. fetch starts a watchdog
 * thread and runs fetchWithRedirects, which calls fetchOnce per hop until an answer is final or a
 * limit is hit. The fetching thread, the watchdog and a canceller meet at activeStream, guarded by
 * streamLock, and at the flags cancelled and expired. An object serves one fetch at a time, since
 * these are shared, and cancelled is never cleared, so later fetches on a cancelled object end at
 * once too.
 */
#include "pages/updates/HttpGet.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

namespace
{
juce::String schemeOf (const juce::URL& address)
{
    return address.toString (false).upToFirstOccurrenceOf ("://", false, false).toLowerCase();
}

/** "host:port" of an address (juce::URL::getDomain leaves the port out). */
juce::String authorityOf (const juce::URL& address)
{
    const auto text = address.toString (false);
    const auto start = text.indexOf ("://");
    if (start < 0)
        return {};
    auto rest = text.substring (start + 3);
    // The authority runs to the first slash, question mark or hash, or to the end of the text when
    // there is none.
    const auto end = rest.indexOfAnyOf ("/?#");
    return (end < 0 ? rest : rest.substring (0, end)).toLowerCase();
}

bool isRedirect (int status)
{
    // Other 3xx answers, such as 304, are left to the plain status check in fetchOnce and end as
    // badStatus.
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

HttpGet::Result makeResult (HttpGet::Outcome outcome, int status, const juce::String& reason)
{
    HttpGet::Result result;
    result.outcome = outcome;
    result.statusCode = status;
    result.reason = reason;
    return result;
}
} // namespace

HttpGet::HttpGet (int timeoutMilliseconds)
    : timeoutMs (juce::jmax (1, timeoutMilliseconds))
{
}

bool HttpGet::isSameServer (const juce::URL& a, const juce::URL& b)
{
    // The texts are compared as written, so "host" and "host:443" count as different servers. The
    // last test refuses addresses without "://", whose authorities are both empty and would
    // otherwise match.
    return schemeOf (a) == schemeOf (b) && authorityOf (a) == authorityOf (b) && authorityOf (a).isNotEmpty();
}

juce::URL HttpGet::resolveLocation (const juce::URL& base, const juce::String& location)
{
    const auto trimmed = location.trim();
    if (trimmed.contains ("://"))
        return juce::URL (trimmed);

    const auto origin = schemeOf (base) + "://" + authorityOf (base);
    if (trimmed.startsWithChar ('/'))
        return juce::URL (origin + trimmed);

    const auto path = base.getSubPath (false);
    // A relative location replaces what follows the last slash: from the path "a/b.json", "c.json"
    // leads to "/a/c.json"; from "b.json" it leads to "/c.json".
    const auto folder = path.containsChar ('/') ? path.upToLastOccurrenceOf ("/", true, false) : juce::String();
    return juce::URL (origin + "/" + folder + trimmed);
}

void HttpGet::cancel()
{
    const juce::ScopedLock lock (streamLock);
    // fetchOnce tests the flag and registers its stream under this same lock, so a cancel either
    // comes first and is seen as the flag, or comes later and finds the stream.
    cancelled = true;
    if (activeStream != nullptr)
        activeStream->cancel();
}

juce::int64 HttpGet::getDeadlineMs (juce::int64 maxBytes, int timeoutMilliseconds) noexcept
{
    // A cap of 1048576 bytes and a time-out of 10000 ms give 10000 + 64000 = 74000 ms. A negative
    // cap counts as 0 and leaves the time-out alone.
    return (juce::int64) juce::jmax (1, timeoutMilliseconds) +
           juce::jmax ((juce::int64) 0, maxBytes) * 1000 / minimumBytesPerSecond;
}

HttpGet::Result HttpGet::fetch (const juce::URL& address, juce::OutputStream& out, juce::int64 maxBytes,
                                const Progress& progress)
{
    // A read waits for its whole buffer, so the deadline is kept from outside: a watchdog cancels the
    // stream when it passes.
    const auto deadlineMs = getDeadlineMs (maxBytes, timeoutMs);
    // Cleared before the watchdog exists; any later and it could wipe out an expiry just set.
    expired = false;
    std::mutex watchdogMutex;
    std::condition_variable watchdogWake;
    bool finished = false;
    std::thread watchdog;
    try
    {
        watchdog = std::thread (
            [&]
            {
                std::unique_lock<std::mutex> lock (watchdogMutex);
                // Returns true only once finished is set, so a spurious wake-up neither ends the
                // wait nor expires the transfer.
                if (watchdogWake.wait_for (lock, std::chrono::milliseconds (deadlineMs), [&] { return finished; }))
                    return;
                // Holding the lock keeps the stream alive between the null test and the cancel.
                // Between two hops there is no stream, and the next fetchOnce sees expired
                // instead.
                const juce::ScopedLock streamGuard (streamLock);
                expired = true;
                if (activeStream != nullptr)
                    activeStream->cancel();
            });
    }
    catch (const std::system_error&)
    {
        // A transfer without its deadline could be kept going for days by a slow server.
        return makeResult (Outcome::noResponse, 0,
                           "no thread can be started to time the transfer (no memory or no threads left)");
    }

    auto result = fetchWithRedirects (address, out, maxBytes, progress);
    {
        // Without the mutex, finished could change just after the watchdog tested it and before it
        // slept, and the wake-up would be lost.
        const std::lock_guard<std::mutex> lock (watchdogMutex);
        finished = true;
    }
    watchdogWake.notify_all();
    // The watchdog uses locals of this function by reference, so it must end before they go. After
    // the join, expired no longer changes.
    watchdog.join();

    // Also over an "ok": a stream cut off by the watchdog can look like a body that ended.
    if (expired && result.outcome != Outcome::cancelled)
        return makeResult (Outcome::noResponse, result.statusCode,
                           "the transfer took longer than " + juce::String ((deadlineMs + 999) / 1000) + " s");
    return result;
}

HttpGet::Result HttpGet::fetchWithRedirects (const juce::URL& address, juce::OutputStream& out, juce::int64 maxBytes,
                                             const Progress& progress)
{
    auto current = address;
    for (int redirects = 0;; ++redirects)
    {
        juce::URL next;
        // next is filled only for a redirect that names a destination, and such a hop writes
        // nothing to out, so the body comes from a single reply.
        auto result = fetchOnce (current, out, maxBytes, progress, next);
        if (next.isEmpty())
            return result;

        // Followed by hand: the HTTP client would go anywhere, also to another host or scheme.
        if (! isSameServer (next, address))
            return makeResult (Outcome::redirectRefused, result.statusCode,
                               "redirected away from the server, to " + next.toString (false));
        // The count is 0 on the first request: five redirects are followed, and one answered to
        // the sixth request is refused.
        if (redirects == maxRedirects)
            return makeResult (Outcome::redirectRefused, result.statusCode, "too many redirects");
        current = next;
    }
}

HttpGet::Result HttpGet::fetchOnce (const juce::URL& address, juce::OutputStream& out, juce::int64 maxBytes,
                                    const Progress& progress, juce::URL& redirect)
{
    juce::WebInputStream stream (address, false);
    // With no redirects followed by the stream, the 3xx reply itself comes back and its
    // destination can be checked first.
    stream.withConnectionTimeout (timeoutMs).withNumRedirectsToFollow (0);
    {
        const juce::ScopedLock lock (streamLock);
        if (cancelled)
            return makeResult (Outcome::cancelled, 0, "cancelled");
        if (expired)
            return makeResult (Outcome::noResponse, 0, "out of time");
        activeStream = &stream;
    }
    // Declared after stream and so destroyed before it, on every return: activeStream is null
    // again before the stream it pointed to dies.
    struct Unregister
    {
        HttpGet& owner;
        ~Unregister()
        {
            const juce::ScopedLock lock (owner.streamLock);
            owner.activeStream = nullptr;
        }
    } unregister{*this};

    const bool connected = stream.connect (nullptr);
    // Asked before the connection result, because a cancelled connect would otherwise be reported
    // as "no reply".
    if (cancelled)
        return makeResult (Outcome::cancelled, 0, "cancelled");
    const int status = stream.getStatusCode();
    if (! connected || status == 0)
        return makeResult (Outcome::noResponse, 0, "no reply");

    if (isRedirect (status))
    {
        const auto location = stream.getResponseHeaders()["Location"];
        if (location.isEmpty())
            return makeResult (Outcome::badStatus, status, "a redirect without a destination");
        redirect = resolveLocation (address, location);
        // The outcome here is provisional: with redirect set, fetchWithRedirects goes on or builds
        // its own refusal, and uses only the status.
        return makeResult (Outcome::redirectRefused, status, {});
    }
    if (status != 200)
        return makeResult (Outcome::badStatus, status, "the server answered " + juce::String (status));

    // An unknown length of -1 passes this test, which leaves the cap to the count in the loop.
    const auto total = stream.getTotalLength();
    if (total > maxBytes)
        return makeResult (Outcome::tooLarge, status, "larger than " + juce::String (maxBytes) + " bytes");

    Result result = makeResult (Outcome::ok, status, {});
    juce::HeapBlock<char> buffer (65536);
    while (! stream.isExhausted())
    {
        const auto got = stream.read (buffer.get(), 65536);
        if (cancelled)
            return makeResult (Outcome::cancelled, status, "cancelled");
        if (got <= 0)
            break;
        // Tested before the write, so out never receives more than maxBytes. With a cap of 100000,
        // reads of 65536 and 40000 bytes stop at the second, and the first stays written.
        if (result.bytesWritten + got > maxBytes)
            return makeResult (Outcome::tooLarge, status, "larger than " + juce::String (maxBytes) + " bytes");
        if (! out.write (buffer.get(), (size_t) got))
            return makeResult (Outcome::notStored, status, "the received data could not be stored");
        result.bytesWritten += got;
        if (progress)
            progress (result.bytesWritten, total);
    }

    // A transfer that broke off or stalled ends like an exhausted stream: only the error flag and the
    // announced length tell them apart.
    if (stream.isError() || (total >= 0 && result.bytesWritten != total))
        return makeResult (Outcome::noResponse, status, "the transfer broke off");
    return result;
}
