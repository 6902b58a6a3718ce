#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>

/** One HTTP GET of the update check or the update download, on a worker thread, with the limits a
    reply from the network needs: bounded connection and stall time-outs, an overall deadline that
    follows from the cap on the body (a server dripping bytes just fast enough never to stall would
    otherwise keep a transfer going for days), a cap on the body, only a 200
    reply's body is kept (an error page is never taken for the document), and redirects are followed
    only while they stay on the same scheme, host and port.

    Another thread may cancel a fetch at any moment (cancel), which ends it within a second.
    @code
    HttpGet get;
    juce::MemoryOutputStream body;
    const auto result = get.fetch (address, body, 1 << 20, {});   // worker thread
    if (result.outcome == HttpGet::Outcome::ok) use (body.toString());
    @endcode
*/
class HttpGet
{
public:
    enum class Outcome
    {
        ok,              ///< a 200 reply, whole, written to the output
        noResponse,      ///< no connection, no reply, a stalled or broken transfer
        badStatus,       ///< a reply with another status; statusCode holds it, nothing was written
        tooLarge,        ///< the body is larger than the cap; what was written must be thrown away
        redirectRefused, ///< a redirect away from the host, or too many of them
        notStored,       ///< the output refused what was received (a full disk, say)
        cancelled        ///< cancel was called
    };

    struct Result
    {
        Outcome outcome = Outcome::noResponse;
        int statusCode = 0;
        juce::int64 bytesWritten = 0;
        /** Why, for the log ("the server answered 404"); empty for ok. */
        juce::String reason;
    };

    /** Told the bytes received so far and the announced length (-1 when unknown) after every read. */
    using Progress = std::function<void (juce::int64 received, juce::int64 total)>;

    /** Connection and stall time-out in milliseconds (a transfer slower than 100 bytes a second for that
        long is given up). */
    explicit HttpGet (int timeoutMilliseconds = 10000);

    /** Changes the time-out of the fetches that start afterwards. */
    void setTimeout (int timeoutMilliseconds) { timeoutMs = juce::jmax (1, timeoutMilliseconds); }

    //==============================================================================
    /** Fetches address and writes a 200 reply's body to out, at most maxBytes of it. */
    Result fetch (const juce::URL& address, juce::OutputStream& out, juce::int64 maxBytes, const Progress& progress);

    /** Ends a fetch in progress, or the next one, from any thread. */
    void cancel();

    //==============================================================================
    /** True when both addresses have the same scheme, host and port (and no user part that differs). */
    static bool isSameServer (const juce::URL& a, const juce::URL& b);

    /** The address a redirect's Location names, resolved against the address that was asked for. */
    static juce::URL resolveLocation (const juce::URL& base, const juce::String& location);

    static constexpr int maxRedirects = 5;

    /** The slowest average rate a transfer may keep: a fetch capped at maxBytes must end within the
        time-out plus maxBytes at this rate (a 200 MB package within about three and a half hours). */
    static constexpr juce::int64 minimumBytesPerSecond = 16 * 1024;

    /** The milliseconds a fetch capped at maxBytes may take in all, with the given time-out. */
    static juce::int64 getDeadlineMs (juce::int64 maxBytes, int timeoutMilliseconds) noexcept;

private:
    Result fetchWithRedirects (const juce::URL& address, juce::OutputStream& out, juce::int64 maxBytes,
                               const Progress& progress);
    Result fetchOnce (const juce::URL& address, juce::OutputStream& out, juce::int64 maxBytes, const Progress& progress,
                      juce::URL& redirect);

    int timeoutMs;
    juce::CriticalSection streamLock;
    juce::WebInputStream* activeStream = nullptr; // guarded by streamLock
    std::atomic<bool> cancelled{false};
    std::atomic<bool> expired{false};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HttpGet)
};
