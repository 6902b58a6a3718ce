#pragma once

#include <juce_core/juce_core.h>

#include <csignal>
#include <map>

namespace korvane::test
{

/** A small HTTP/1.1 server on 127.0.0.1 (a free port) for tests of code that fetches from the maker's
    server: each path gets a canned reply, and every request line is recorded. It serves one connection
    at a time on its own thread and closes each after the reply. A reply can hang (accept the request,
    send nothing) until the server stops, announce a length and send less, or drip its body one byte at
    a time.

    @code
    LoopbackHttpServer server;
    server.setReply ("/downloads/updateinfo.json", LoopbackHttpServer::Reply::ok (document));
    fetch (server.getAddress ("/downloads/updateinfo.json"));
    EXPECT_EQ (server.getRequests(), juce::StringArray ("GET /downloads/updateinfo.json"));
    @endcode
*/
class LoopbackHttpServer : private juce::Thread
{
public:
    struct Reply
    {
        int status = 200;
        juce::MemoryBlock body;
        juce::StringPairArray headers;
        bool hang = false;
        /** Sends only this many bytes of the body (after announcing all of it), then closes; -1 sends all. */
        int truncateAt = -1;
        /** Without a Content-Length the body ends when the connection closes. */
        bool announceLength = true;
        /** Sends the body one byte every this many milliseconds (until the client hangs up); 0 at once. */
        int dripIntervalMs = 0;

        static Reply ok (const juce::String& text) { return withStatus (200, text); }
        static Reply ok (const juce::MemoryBlock& data)
        {
            Reply r;
            r.body = data;
            return r;
        }
        static Reply withStatus (int status, const juce::String& text)
        {
            Reply r;
            r.status = status;
            r.body.append (text.toRawUTF8(), text.getNumBytesAsUTF8());
            return r;
        }
        static Reply redirect (const juce::String& location)
        {
            auto r = withStatus (302, {});
            r.headers.set ("Location", location);
            return r;
        }
        static Reply hanging()
        {
            Reply r;
            r.hang = true;
            return r;
        }
    };

    LoopbackHttpServer()
        : juce::Thread ("LoopbackHttpServer")
    {
        // A client that hangs up early (a refused download) must not end the test run with SIGPIPE.
        std::signal (SIGPIPE, SIG_IGN);
        if (listener.createListener (0, "127.0.0.1"))
            startThread();
    }

    ~LoopbackHttpServer() override
    {
        signalThreadShouldExit();
        waitForThreadToExit (10000);
        listener.close();
    }

    bool isListening() const { return listener.isConnected() && isThreadRunning(); }
    int getPort() const { return listener.getBoundPort(); }
    /** "http://127.0.0.1:port" followed by path. */
    juce::String getAddress (const juce::String& path = {}) const
    {
        return "http://127.0.0.1:" + juce::String (getPort()) + path;
    }

    /** The reply for a path (the part of the request target before any '?'); others get 404. */
    void setReply (const juce::String& path, Reply reply)
    {
        const juce::ScopedLock lock (mutex);
        replies[path] = std::move (reply);
    }

    /** "GET /path" for every request so far, in order. */
    juce::StringArray getRequests() const
    {
        const juce::ScopedLock lock (mutex);
        return requests;
    }

private:
    void run() override
    {
        while (! threadShouldExit())
        {
            if (listener.waitUntilReady (true, 50) != 1)
                continue;
            std::unique_ptr<juce::StreamingSocket> connection (listener.waitForNextConnection());
            if (connection != nullptr)
                serve (*connection);
        }
    }

    void serve (juce::StreamingSocket& connection)
    {
        juce::MemoryBlock request;
        char buffer[4096];
        while (! threadShouldExit() && request.toString().indexOf ("\r\n\r\n") < 0 && request.getSize() < 65536)
        {
            const auto ready = connection.waitUntilReady (true, 50);
            if (ready < 0)
                return;
            if (ready == 0)
                continue;
            const auto got = connection.read (buffer, (int) sizeof (buffer), false);
            if (got <= 0)
                return;
            request.append (buffer, (size_t) got);
        }

        const auto requestLine = request.toString().upToFirstOccurrenceOf ("\r\n", false, false);
        const auto method = requestLine.upToFirstOccurrenceOf (" ", false, false);
        const auto target =
            requestLine.fromFirstOccurrenceOf (" ", false, false).upToFirstOccurrenceOf (" ", false, false);
        const auto path = target.upToFirstOccurrenceOf ("?", false, false);

        Reply reply = Reply::withStatus (404, "not here");
        {
            const juce::ScopedLock lock (mutex);
            requests.add (method + " " + target);
            if (auto found = replies.find (path); found != replies.end())
                reply = found->second;
        }

        if (reply.hang)
        {
            // Until the client gives up and closes (or the server stops), so later requests get served.
            while (! threadShouldExit())
            {
                const auto ready = connection.waitUntilReady (true, 20);
                char byte;
                if (ready < 0 || (ready == 1 && connection.read (&byte, 1, false) <= 0))
                    return;
            }
            return;
        }

        juce::String head = "HTTP/1.1 " + juce::String (reply.status) + " Canned\r\nConnection: close\r\n";
        if (reply.announceLength)
            head << "Content-Length: " << (juce::int64) reply.body.getSize() << "\r\n";
        for (const auto& key : reply.headers.getAllKeys())
            head << key << ": " << reply.headers[key] << "\r\n";
        head << "\r\n";

        const auto bodyBytes =
            reply.truncateAt >= 0 ? juce::jmin ((size_t) reply.truncateAt, reply.body.getSize()) : reply.body.getSize();
        if (! sendAll (connection, head.toRawUTF8(), head.getNumBytesAsUTF8()))
            return;
        if (reply.dripIntervalMs <= 0)
        {
            sendAll (connection, reply.body.getData(), bodyBytes);
            return;
        }
        for (size_t i = 0; i < bodyBytes && ! threadShouldExit(); ++i)
        {
            if (! sendAll (connection, static_cast<const char*> (reply.body.getData()) + i, 1))
                return;
            wait (reply.dripIntervalMs);
        }
    }

    bool sendAll (juce::StreamingSocket& connection, const void* data, size_t size)
    {
        // Reading the request left the socket non-blocking, so a full send buffer fails the write: wait
        // and try again, a bounded number of times (a client that has gone fails every time).
        auto* bytes = static_cast<const char*> (data);
        int failures = 0;
        while (size > 0 && ! threadShouldExit())
        {
            const auto sent = connection.write (bytes, (int) juce::jmin (size, (size_t) 65536));
            if (sent <= 0)
            {
                if (++failures > 100 || connection.waitUntilReady (false, 50) < 0)
                    return false;
                continue;
            }
            failures = 0;
            bytes += sent;
            size -= (size_t) sent;
        }
        return size == 0;
    }

    juce::StreamingSocket listener;
    juce::CriticalSection mutex;
    std::map<juce::String, Reply> replies;
    juce::StringArray requests;
};

} // namespace korvane::test
