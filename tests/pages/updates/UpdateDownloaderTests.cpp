/*
 * Downloads packages from a local HTTP server into a temporary folder and checks what the listener
 * is told and what stays on disk. The fixture starts a transfer and runs the message loop until
 * the downloader reports that it is no longer busy. The listener copies the received file during
 * its callback, because the file is gone afterwards. Whatever the ending, be it success, refusal,
 * a silent server, a full disk, destruction or a missing thread, the folder has to be empty at the
 * end.
 */
#include "pages/updates/UpdateDownloader.h"
#include "support/ScopedFileSizeLimit.h"
#include "support/TemporaryFolder.h"
#include "support/ThreadlessChild.h"
#include "support/pages/LoopbackHttpServer.h"
#include "support/pages/StringArrayPrinting.h"
#include "support/ui/ComponentTesting.h"

#include <juce_cryptography/juce_cryptography.h>

#include <gtest/gtest.h>

#include <chrono>

namespace
{
using korvane::test::LoopbackHttpServer;

/** Records what the downloader tells, and what the received file held while it could be read. */
struct RecordingDownloadListener : UpdateDownloader::Listener
{
    juce::StringArray events;
    std::vector<float> fractions;
    juce::MemoryBlock receivedData;
    juce::File receivedFile;
    juce::String receivedSha;

    void downloadProgress (float fraction) override { fractions.push_back (fraction); }
    void responseReceived (const juce::String& path, int status, const juce::File& received,
                           const juce::String& sha256) override
    {
        events.add ("response " + juce::String (status) + " " + path);
        receivedFile = received;
        receivedSha = sha256;
        // The file can be read during this callback alone, as the downloader deletes it
        // afterwards. If there is no file, receivedData stays empty, which the tests of failed
        // transfers rely on.
        if (received.existsAsFile())
            received.loadFileAsData (receivedData);
    }
    void noResponse() override { events.add ("no response"); }
    void downloadRefused (const juce::String& reason) override { events.add ("refused: " + reason); }
};

class UpdateDownloaderTest : public ::testing::Test
{
protected:
    /** Runs one download of path from the server and waits (bounded) until its end is told. */
    void download (const juce::String& path)
    {
        // The listener is set before the start so that no event is missed. A failed ASSERT in here
        // leaves this helper but not the test that called it.
        downloader.setListener (&listener);
        ASSERT_TRUE (downloader.startDownload (juce::URL (server.getAddress (path)), folder.getFile()));
        EXPECT_TRUE (downloader.isDownloading());
        EXPECT_TRUE (runMessageLoopUntil ([this] { return ! downloader.isDownloading(); }, 20000));
    }

    juce::Array<juce::File> leftInFolder() const
    {
        // Directories are counted as well as files, so a leftover of either kind shows. Subfolders
        // are not searched.
        return folder.getFile().findChildFiles (juce::File::findFilesAndDirectories, false, "*");
    }

    static juce::MemoryBlock bytes (size_t size)
    {
        juce::MemoryBlock block (size);
        // The fixed seed gives the same bytes for the same size in each run, so a failure can be
        // repeated.
        juce::Random random (42);
        random.fillBitsRandomly (block.getData(), block.getSize());
        return block;
    }

    // Members are destroyed in reverse order: the downloader goes first, while the listener it
    // points to, its target folder and the server still exist.
    LoopbackHttpServer server;
    korvane::test::TemporaryFolder folder{"korvane-downloads"};
    RecordingDownloadListener listener;
    UpdateDownloader downloader;
};

TEST_F (UpdateDownloaderTest, APackageArrivesWholeWithItsChecksumAndProgressAndIsThenDeleted)
{
    const auto package = bytes (3'000'000);
    server.setReply ("/downloads/Korvane-2.0.5-Linux.zip", LoopbackHttpServer::Reply::ok (package));
    // The query is sent to the server, as the recorded request shows, but the path told to the
    // listener comes without the query and without the leading slash.
    download ("/downloads/Korvane-2.0.5-Linux.zip?from=app");

    EXPECT_EQ (listener.events, juce::StringArray ("response 200 downloads/Korvane-2.0.5-Linux.zip"));
    EXPECT_EQ (listener.receivedData, package);
    EXPECT_EQ (listener.receivedSha, juce::SHA256 (package).toHexString());
    ASSERT_FALSE (listener.fractions.empty());
    EXPECT_FLOAT_EQ (listener.fractions.back(), 1.0f) << "measured against the announced length";
    for (size_t i = 1; i < listener.fractions.size(); ++i)
        EXPECT_GE (listener.fractions[i], listener.fractions[i - 1]);
    EXPECT_EQ (server.getRequests(), juce::StringArray ("GET /downloads/Korvane-2.0.5-Linux.zip?from=app"));
    EXPECT_FALSE (listener.receivedFile.exists());
    EXPECT_TRUE (leftInFolder().isEmpty());
}

TEST_F (UpdateDownloaderTest, FailedAndRefusedTransfersAreToldAndLeaveNothing)
{
    struct Case
    {
        LoopbackHttpServer::Reply reply;
        juce::String event;
    };
    // Of 3000 announced bytes 1000 arrive. Both numbers lie under the limit of 4096, so the broken
    // transfer itself is what ends it.
    auto truncated = LoopbackHttpServer::Reply::ok (bytes (3000));
    truncated.truncateAt = 1000;
    // Without an announced length the limit has to be applied to the bytes as they arrive, since
    // there is no header to refuse beforehand.
    auto unannounced = LoopbackHttpServer::Reply::ok (bytes (10'000));
    unannounced.announceLength = false;
    // Fast enough never to stall, far too slow to end: the deadline from the cap ends it.
    auto dripping = LoopbackHttpServer::Reply::ok (bytes (4000));
    // The 4000 bytes stay below the limit of 4096, so the size cannot be what ends this transfer.
    dripping.dripIntervalMs = 5;
    const Case cases[] = {
        {LoopbackHttpServer::Reply::withStatus (404, "gone"), "response 404 p.zip"},
        {LoopbackHttpServer::Reply::withStatus (203, "busy"), "response 203 p.zip"},
        {truncated, "no response"},
        {LoopbackHttpServer::Reply::ok (bytes (5000)), "refused: larger than 4096 bytes"},
        {unannounced, "refused: larger than 4096 bytes"},
        {LoopbackHttpServer::Reply::redirect ("https://elsewhere.example/p.zip"),
         "refused: redirected away from the server, to https://elsewhere.example/p.zip"},
        {dripping, "no response"},
        {LoopbackHttpServer::Reply::hanging(), "no response"},
    };
    downloader.setSizeLimit (4096);
    downloader.setTimeout (1000);
    for (const auto& c : cases)
    {
        // Assigning a fresh value clears the records and keeps the object's address, so the
        // pointer held by the downloader stays valid.
        listener = {};
        server.setReply ("/p.zip", c.reply);
        download ("/p.zip");
        EXPECT_EQ (listener.events, juce::StringArray (c.event));
        EXPECT_TRUE (listener.receivedData.isEmpty()) << c.event;
        EXPECT_TRUE (leftInFolder().isEmpty()) << c.event;
    }
}

TEST_F (UpdateDownloaderTest, ADownloadOntoAFullDiskIsToldAsSuch)
{
    // With or without its length announced, the reply is whole: only the disk could not take it.
    for (const bool announced : {true, false})
    {
        auto reply = LoopbackHttpServer::Reply::ok (bytes (100'000));
        reply.announceLength = announced;
        server.setReply ("/p.zip", reply);
        listener = {};
        {
            // The limit of 20,000 bytes lets the file begin and stops it within the 100,000 of the
            // reply. The braces lift it again before the results are checked.
            korvane::test::ScopedFileSizeLimit fullDisk (20'000);
            download ("/p.zip");
        }
        ASSERT_EQ (listener.events.size(), 1) << announced;
        // Only the start is compared, because the text goes on after "stored in ".
        EXPECT_TRUE (listener.events[0].startsWith ("refused: it could not be stored in ")) << listener.events[0];
        EXPECT_TRUE (leftInFolder().isEmpty());
    }
}

TEST_F (UpdateDownloaderTest, DestroyingItMidTransferStopsAtOnceAndDeletesThePart)
{
    server.setReply ("/p.zip", LoopbackHttpServer::Reply::hanging());
    const auto started = std::chrono::steady_clock::now();
    {
        UpdateDownloader transfer;
        ASSERT_TRUE (transfer.startDownload (juce::URL (server.getAddress ("/p.zip")), folder.getFile()));
        EXPECT_FALSE (transfer.startDownload (juce::URL (server.getAddress ("/p.zip")), folder.getFile()))
            << "one transfer at a time";
        // Waiting for the part file makes sure the transfer is under way when the block ends and
        // destroys it; otherwise an empty folder afterwards would prove nothing.
        EXPECT_TRUE (runMessageLoopUntil ([&] { return leftInFolder().size() == 1; }, 5000));
    }
    EXPECT_LT (std::chrono::steady_clock::now() - started, std::chrono::seconds (5));
    EXPECT_TRUE (leftInFolder().isEmpty());
}

TEST_F (UpdateDownloaderTest, WithoutAThreadTheDownloadIsRefusedWithTheReasonAndLeavesNothing)
{
    if (! korvane::test::isThreadlessChildPossible())
        GTEST_SKIP() << "a sanitizer's shadow memory does not fit under an address-space cap";

    // Room for the event is reserved before the cap, so that recording it need not grow the array
    // where memory is short.
    listener.events.ensureStorageAllocated (4);
    downloader.setListener (&listener);
    const auto run = korvane::test::runWhereNoThreadCanStart (
        [this]
        {
            // The start returns true even without a thread. The refusal is told to the listener on
            // the next timer tick.
            if (! downloader.startDownload (juce::URL (server.getAddress ("/p.zip")), folder.getFile()))
                return 2;
            // Where no thread starts, JUCE's timer thread does not either: its tick is called here. The
            // downloader is a timer privately, which only a cast of this kind reaches.
            ((juce::Timer*) &downloader)->timerCallback();
            if (downloader.isDownloading())
                return 3;
            if (listener.events != juce::StringArray ("refused: no thread can be started for the download (no "
                                                      "memory or no threads left)"))
                return 4;
            // The part file has to be gone by the time the refusal is told, with no thread left to
            // clean up later.
            return leftInFolder().isEmpty() ? 0 : 5;
        });
    // The codes 2 to 5 mean something only if the child exited by itself, so its outcome is
    // settled first.
    ASSERT_EQ (run.outcome, korvane::test::ThreadlessRun::exited) << run.outcome;
    EXPECT_EQ (run.status, 0) << "2: refused to start, 3: still under way, 4: told nothing or something else, "
                                 "5: left its part file";
}

} // namespace
