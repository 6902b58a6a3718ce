#pragma once

#include "pages/updates/HttpGet.h"

#include <juce_events/juce_events.h>

/** The Updates page's download of an update package: a GET on a worker thread that streams the reply
    into a temporary file (at most maxBytes) and takes its SHA-256, with the progress and the end told
    to a listener on the message thread by a 100 ms timer.

    The received file is the listener's to read during responseReceived only: the downloader deletes
    it as soon as that call returns, and every failed transfer deletes it at once, so nothing is left
    behind whatever happens.
    @code
    downloader.setListener (this);
    downloader.startDownload (juce::URL (address), controller.getUserDirectory (UserFolderChildren::updates));
    @endcode
*/
class UpdateDownloader : private juce::Thread, private juce::Timer
{
public:
    struct Listener
    {
        virtual ~Listener() = default;
        /** The fraction received (of the announced length, or of expectedBytes without one). */
        virtual void downloadProgress (float fraction) = 0;
        /** A reply came: for status 200 received is the whole body and sha256 its checksum (lower-case
            hex); for any other status both are empty. path is the address's path without the leading
            "/" and parameters. */
        virtual void responseReceived (const juce::String& path, int statusCode, const juce::File& received,
                                       const juce::String& sha256) = 0;
        /** No reply, or a transfer that broke off or stalled. */
        virtual void noResponse() = 0;
        /** The reply was refused: larger than maxBytes, or redirected away from the server. */
        virtual void downloadRefused (const juce::String& reason) = 0;
    };

    UpdateDownloader();
    /** Stops a transfer (within about a second) and deletes what it received. */
    ~UpdateDownloader() override;

    void setListener (Listener* newListener) { listener = newListener; }
    /** Connection and stall time-out of the transfers that start afterwards. */
    void setTimeout (int milliseconds) { http.setTimeout (milliseconds); }
    /** Lowers the cap (maxBytes) of the transfers that start afterwards. */
    void setSizeLimit (juce::int64 bytes) { sizeLimit = juce::jlimit ((juce::int64) 0, maxBytes, bytes); }

    /** Starts fetching address into a new file in temporaryFolder; false while a transfer is under way
        or when the folder cannot take the file. */
    bool startDownload (const juce::URL& address, const juce::File& temporaryFolder);
    /** True from startDownload until the end of the transfer has been told. */
    bool isDownloading() const noexcept { return ! url.isEmpty(); }

    /** What the progress is measured against when the reply announces no length. */
    static constexpr juce::int64 expectedBytes = 50'000'000;
    /** The largest package taken. */
    static constexpr juce::int64 maxBytes = 200'000'000;

private:
    void run() override;
    void timerCallback() override;
    float getFraction() const noexcept;

    Listener* listener = nullptr;
    juce::URL url;
    juce::File partFile;
    HttpGet http;
    juce::int64 sizeLimit = maxBytes;
    std::atomic<juce::int64> bytesReceived{0}, announcedBytes{-1};
    // Written by the worker, read only after it has ended.
    HttpGet::Result result;
    juce::String receivedSha256;
    std::atomic<bool> finished{false};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UpdateDownloader)
};
