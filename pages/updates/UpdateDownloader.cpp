#include "pages/updates/UpdateDownloader.h"

#include <juce_cryptography/juce_cryptography.h>

UpdateDownloader::UpdateDownloader()
    : juce::Thread ("UpdateDownloader")
{
}

UpdateDownloader::~UpdateDownloader()
{
    stopTimer();
    signalThreadShouldExit();
    http.cancel();
    // The transfer gives up within a second of the cancel, so this wait is bounded.
    waitForThreadToExit (-1);
    partFile.deleteFile();
}

bool UpdateDownloader::startDownload (const juce::URL& address, const juce::File& temporaryFolder)
{
    if (isDownloading() || isThreadRunning() || ! temporaryFolder.isDirectory())
        return false;

    partFile = temporaryFolder.getNonexistentChildFile ("download", ".part", false);
    if (! partFile.create())
        return false;

    url = address;
    bytesReceived = 0;
    announcedBytes = -1;
    finished = false;
    result = {};
    receivedSha256.clear();
    // Without a thread the download ends at once, refused with the reason, at the timer's next tick.
    if (! startThread (juce::Thread::Priority::background))
    {
        result = {HttpGet::Outcome::notStored, 0, 0,
                  "no thread can be started for the download (no memory or no threads left)"};
        finished = true;
    }
    startTimer (100);
    return true;
}

void UpdateDownloader::run()
{
    {
        juce::FileOutputStream out (partFile, 16384);
        if (out.openedOk() && out.setPosition (0) && out.truncate().wasOk())
            result = http.fetch (url, out, sizeLimit,
                                 [this] (juce::int64 received, juce::int64 total)
                                 {
                                     bytesReceived = received;
                                     announcedBytes = total;
                                 });
        else
            result = {HttpGet::Outcome::notStored, 0, 0, {}};
        out.flush();
        // A full disk, told as such: a reply of unannounced length would otherwise look cut short.
        if (out.getStatus().failed() &&
            (result.outcome == HttpGet::Outcome::ok || result.outcome == HttpGet::Outcome::noResponse))
            result.outcome = HttpGet::Outcome::notStored;
        if (result.outcome == HttpGet::Outcome::notStored)
            result.reason =
                "it could not be stored in " + partFile.getParentDirectory().getFullPathName() +
                (out.getStatus().failed() ? " (" + out.getStatus().getErrorMessage() + ")" : juce::String());
    }

    if (result.outcome == HttpGet::Outcome::ok)
        receivedSha256 = juce::SHA256 (partFile).toHexString().toLowerCase();
    else
        partFile.deleteFile();
    finished = true;
}

float UpdateDownloader::getFraction() const noexcept
{
    const auto total = announcedBytes.load();
    return (float) ((double) bytesReceived.load() / (double) (total > 0 ? total : expectedBytes));
}

void UpdateDownloader::timerCallback()
{
    if (isThreadRunning())
    {
        if (listener != nullptr)
            listener->downloadProgress (getFraction());
        return;
    }
    if (! finished)
        return;

    stopTimer();
    finished = false;
    const auto path = url.getSubPath (false);
    // Taken out first, so that a new download started from a callback keeps its own file.
    const auto received = partFile;
    partFile = juce::File();
    url = juce::URL();

    if (listener != nullptr)
    {
        switch (result.outcome)
        {
        case HttpGet::Outcome::ok:
            // An empty reply is no package at all: the server did not really answer.
            if (result.bytesWritten == 0)
            {
                listener->noResponse();
                break;
            }
            listener->downloadProgress (getFraction());
            listener->responseReceived (path, result.statusCode, received, receivedSha256);
            break;
        case HttpGet::Outcome::badStatus:
            listener->responseReceived (path, result.statusCode, {}, {});
            break;
        case HttpGet::Outcome::tooLarge:
        case HttpGet::Outcome::redirectRefused:
        case HttpGet::Outcome::notStored:
            listener->downloadRefused (result.reason);
            break;
        case HttpGet::Outcome::noResponse:
            listener->noResponse();
            break;
        case HttpGet::Outcome::cancelled:
            break;
        }
    }
    received.deleteFile();
}
