/*
 * Runs update checks against a local HTTP server and compares what an observer is told. Helpers
 * build the JSON, set it as the server's reply, start a checker and deliver its messages, so a
 * result is a list of text lines in order of arrival. The tests go from parsing version texts
 * through the choice of entry and the order of messages to failure reasons, size bounds and
 * escaped characters. The last concerns are the checker's thread: destroying the checker during a
 * request, and a process in which no thread can start.
 */
#include "pages/updates/UpdateChecker.h"
#include "support/ThreadlessChild.h"
#include "support/engine/AudioSystemTestSupport.h"
#include "support/pages/LoopbackHttpServer.h"
#include "support/pages/RecordingUpdateObserver.h"
#include "support/pages/StringArrayPrinting.h"

#include <gtest/gtest.h>

#include <chrono>

namespace
{
using korvane::test::LoopbackHttpServer;
using korvane::test::RecordingUpdateObserver;

const juce::String infoPath = "/downloads/updateinfo.json";

/** A product entry of the update information. */
juce::String entry (const juce::String& version, const juce::String& name = "Korvane")
{
    // The pieces are joined without JSON escaping, so name and version must hold no quote or
    // backslash. The version is repeated in the instruments, the news line and the address, which
    // lets a test see which entry a message came from.
    return "{\"name\": \"" + name + "\", \"version\": \"" + version + "\", \"instruments\": \"i" + version +
           "\", \"whatsnew\": [\"line of " + version + "\"], \"download-linux\": \"https://x/" + version + ".zip\"}";
}

juce::String document (const juce::StringArray& entries, const juce::String& extra = {})
{
    // The extra text goes behind the closed products array but inside the same object, so it has
    // to bring its own leading comma.
    return "{\"server\": \"s\", \"products\": [" + entries.joinIntoString (", ") + "]" + extra + "}";
}

/** Serves the reply at the update path and runs one check of a build at version. */
juce::StringArray check (LoopbackHttpServer& server, const LoopbackHttpServer::Reply& reply,
                         const juce::String& version = "2.0.4", bool beta = false, int timeoutMs = 10000)
{
    // The reply has to be in place before the check starts, because the request is made on the
    // checker's own thread and may go out at once.
    server.setReply (infoPath, reply);
    UpdateChecker checker ("Korvane");
    checker.setUrl (server.getAddress (infoPath));
    checker.setTimeout (timeoutMs);
    RecordingUpdateObserver observer;
    EXPECT_TRUE (checker.startChecking (version, beta, &observer));
    // The observer's lines are complete only after this call; they are then returned by value, as
    // the observer ends with this function.
    korvane::test::deliverAll (checker);
    return observer.lines;
}

/** The outcome line of a check (the one that is not a blacklist, note, page or recommendation). */
juce::String outcomeOf (const juce::StringArray& lines)
{
    for (const auto& line : lines)
        if (line == "latest" || line.startsWith ("new: ") || line.startsWith ("failed: "))
            return line;
    // A visible marker, so that a failed comparison shows that messages came without an outcome
    // among them.
    return "(none)";
}

TEST (UpdateChecker, VersionNumbersReadThreeClampedParts)
{
    struct Case
    {
        const char* text;
        int expected;
    };
    // The major part is shifted by 16 and the minor by 8: 2.0.4 gives 131072 + 4 = 131076. A patch
    // of 256 reaches into the minor's bits, so 2.0.256 and 2.1.0 both give 131328. Blanks around
    // the parts and text after the last number are ignored, while fewer or more than three parts
    // give 0.
    for (const auto& c : {Case{"2.0.4", 131076}, Case{"2.0.10", (2 << 16) + 10}, Case{"2.0.256", (2 << 16) | (1 << 8)},
                          Case{"2.1.0", (2 << 16) | (1 << 8)}, Case{"2.1", 0}, Case{"2.1.0.", 0}, Case{"2..1.0", 0},
                          Case{"2.1.0beta3", (2 << 16) | (1 << 8)}, Case{" 2 . 1 . 0 ", (2 << 16) | (1 << 8)},
                          Case{"", 0}, Case{"a.b.c", 0}, Case{"99999999999.0.0", 0x7fff << 16},
                          Case{"2.99999999999.99999999999", (2 << 16) | (0xffff << 8) | 0xffff}, Case{"-1.0.5", 5}})
    {
        // The major part is clamped to 0 at the bottom, so "-1.0.5" gives 5, and to 0x7fff at the
        // top, so the sign bit stays clear even with the lower parts or-ed in. Minor and patch
        // stop at 0xffff and their bits overlap: 2.99999999999.99999999999 comes out as 0xffffff.
        EXPECT_EQ (UpdateChecker::parseVersionNumber (c.text), c.expected) << c.text;
        EXPECT_GE (UpdateChecker::parseVersionNumber (c.text), 0) << c.text;
    }
}

TEST (UpdateChecker, OnlyPlainVersionsWithAnOptionalBetaAreVersions)
{
    // Stricter than the number parser, which puts up with blanks and trailing text. Here a space
    // or line break at the end, a prefix, a fourth part or a path segment makes the text invalid,
    // and "beta" has to be in lower case with nothing but digits after it.
    for (auto* good : {"2.0.5", "10.20.30", "2.1.0beta", "2.1.0beta12"})
        EXPECT_TRUE (UpdateChecker::isValidVersionText (good)) << good;
    for (auto* bad : {"", "2.0", "2.0.5.1", "2.0.5 ", "2.0.*", "../2.0.5", "2.0.5/../../x", "2.0.5beta/", "2.0.5-rc1",
                      "2.0.5BETA", "v2.0.5", "2.0.5beta3x", "2.0.5\n"})
        EXPECT_FALSE (UpdateChecker::isValidVersionText (bad)) << bad;
}

TEST (UpdateChecker, OffersTheNewestEntryWhateverTheOrder)
{
    struct Case
    {
        juce::StringArray entries;
        const char* version;
        bool beta;
        const char* outcome;
    };
    // With beta off a release beats a beta of a higher number, 2.0.5 before 2.1.0beta, but a beta
    // is still offered when it is the sole entry. With beta on the higher number wins. Product
    // names match regardless of case. A list without an entry for the product counts as a failed
    // fetch, and one without a valid version is reported with the last bad text.
    const Case cases[] = {
        {{entry ("2.1.0beta"), entry ("2.0.5")}, "2.0.4", false, "new: 2.0.5"},
        {{entry ("2.0.5"), entry ("2.1.0beta")}, "2.0.4", false, "new: 2.0.5"},
        {{entry ("2.1.0beta"), entry ("2.0.5")}, "2.0.4", true, "new: 2.1.0beta"},
        {{entry ("2.0.5"), entry ("2.1.0beta")}, "2.0.4", true, "new: 2.1.0beta"},
        {{entry ("2.1.0beta")}, "2.0.4", false, "new: 2.1.0beta"},
        {{entry ("2.0.6"), entry ("2.0.5")}, "2.0.4", false, "new: 2.0.6"},
        {{entry ("2.0.5"), entry ("2.0.6")}, "2.0.4", false, "new: 2.0.6"},
        // An older entry after a newer one must not hide the update.
        {{entry ("2.0.6"), entry ("1.9.0")}, "2.0.4", false, "new: 2.0.6"},
        {{entry ("1.9.0"), entry ("2.0.6")}, "2.0.4", false, "new: 2.0.6"},
        {{entry ("2.0.4")}, "2.0.4", false, "latest"},
        {{entry ("1.9.0"), entry ("2.0.4")}, "2.0.4", false, "latest"},
        {{entry ("2.0.5", "KORVANE")}, "2.0.4", false, "new: 2.0.5"},
        {{entry ("2.0.5", "Dulmere")}, "2.0.4", false, "failed: Could not fetch information about updates from server"},
        {{}, "2.0.4", false, "failed: Could not fetch information about updates from server"},
        {{entry ("2.0.*"), entry ("2.0.5/../../x")}, "2.0.4", false, "failed: Could not parse version: 2.0.5/../../x"},
        {{entry ("2.0.*"), entry ("2.0.5")}, "2.0.4", false, "new: 2.0.5"},
        // Large major numbers: a release still beats every beta.
        {{entry ("200.0.0"), entry ("300.0.0beta")}, "2.0.4", false, "new: 200.0.0"},
    };

    LoopbackHttpServer server;
    ASSERT_TRUE (server.isListening());
    // The server is shared by the cases, while check() makes a fresh checker and observer, so no
    // message carries over from one case to the next.
    for (const auto& c : cases)
        EXPECT_EQ (outcomeOf (check (server, LoopbackHttpServer::Reply::ok (document (c.entries)), c.version, c.beta)),
                   c.outcome)
            << document (c.entries) << " for " << c.version << (c.beta ? " beta" : "");

    // Equal ranks keep the entry listed first.
    server.setReply (infoPath, LoopbackHttpServer::Reply::ok (document ({entry ("2.0.5"), entry ("2.0.5")})));
    UpdateChecker checker ("Korvane");
    checker.setUrl (server.getAddress (infoPath));
    RecordingUpdateObserver observer;
    ASSERT_TRUE (checker.startChecking ("2.0.4", false, &observer));
    korvane::test::deliverAll (checker);
    EXPECT_EQ (observer.lastOffer.whatsNew, juce::StringArray ("line of 2.0.5"));
    EXPECT_EQ (observer.lastOffer.server, "s");
    EXPECT_EQ (observer.lastOffer.downloadAddress, "https://x/2.0.5.zip");
    // Index 0 is the first request of this whole test, so it belongs to the first case of the
    // table and not to the check just above.
    EXPECT_EQ (server.getRequests()[0], "GET " + infoPath);
}

TEST (UpdateChecker, MessagesArriveAsNotesAndBlacklistsThenTheOutcomeThenPagesThenRecommendations)
{
    LoopbackHttpServer server;
    // The middle entry has no valid version: a note takes its place and its instruments text is
    // not passed on. Version 1.0.0 is older than the running build and still yields its blacklist
    // line. Pages and recommendations arrive as JSON text, which is why "r1" keeps its quotes.
    const auto doc =
        document ({entry ("2.0.5"), entry ("2.0.*"), entry ("1.0.0")},
                  ", \"pages\": [{\"p\": 1}, {\"p\": 2}, {\"p\": 3}], \"recommendations\": [\"r1\", \"r2\"]");
    EXPECT_EQ (check (server, LoopbackHttpServer::Reply::ok (doc)),
               juce::StringArray ({"blacklist: i2.0.5",
                                   "note: Skipped an update entry whose version is not a version: \"2.0.*\"",
                                   "blacklist: i1.0.0", "new: 2.0.5", "page: {\"p\": 1}", "page: {\"p\": 2}",
                                   "page: {\"p\": 3}", "recommendation: \"r1\"", "recommendation: \"r2\""}));
}

TEST (UpdateChecker, FailuresPostOneMessageWithTheirReason)
{
    LoopbackHttpServer server;
    const auto url = server.getAddress (infoPath);
    // A hundred thousand open brackets, enough to exhaust the stack of a parser that recurses once
    // per level. The expected answer is an ordinary failure message.
    juce::String deep;
    for (int i = 0; i < 100000; ++i)
        deep << "[";

    struct Case
    {
        LoopbackHttpServer::Reply reply;
        juce::String outcome;
    };
    // Status 203 fails like 404, although the body holds a usable document. The oversized body is
    // one byte over the limit, 1048577 against 1048576. Another host name on the same port counts
    // as leaving the server, and a path that redirects to itself ends as too many redirects. The
    // document with 60000 nested arrays closes 60001 brackets, the products array included, so it
    // is not refused for a missing bracket.
    const Case cases[] = {
        {LoopbackHttpServer::Reply::withStatus (404, document ({entry ("2.0.5")})),
         "failed: Could not download version file: " + url + " (the server answered 404)"},
        {LoopbackHttpServer::Reply::withStatus (203, document ({entry ("2.0.5")})),
         "failed: Could not download version file: " + url + " (the server answered 203)"},
        {LoopbackHttpServer::Reply::ok (juce::String()), "failed: Could not download version file: " + url},
        {LoopbackHttpServer::Reply::ok (juce::String::repeatedString ("x", UpdateChecker::maxDocumentBytes + 1)),
         "failed: Could not download version file: " + url + " (larger than 1048576 bytes)"},
        {LoopbackHttpServer::Reply::redirect ("http://localhost:" + juce::String (server.getPort()) + infoPath),
         "failed: Could not download version file: " + url + " (redirected away from the server, to http://localhost:" +
             juce::String (server.getPort()) + infoPath + ")"},
        {LoopbackHttpServer::Reply::redirect (infoPath),
         "failed: Could not download version file: " + url + " (too many redirects)"},
        {LoopbackHttpServer::Reply::ok ("{\"products\": [" + entry ("2.0.5")),
         "failed: The update information is not valid JSON: " + url},
        {LoopbackHttpServer::Reply::ok (deep), "failed: The update information is not valid JSON: " + url},
        // A double quote inside a single-quoted string starts no string, so the depth still counts.
        {LoopbackHttpServer::Reply::ok ("{\"products\": ['\"', " + juce::String::repeatedString ("[", 60000) +
                                        juce::String::repeatedString ("]", 60001) + "}"),
         "failed: The update information is not valid JSON: " + url},
        {LoopbackHttpServer::Reply::ok ("[1, 2]"), "failed: Could not fetch information about updates from server"},
        {LoopbackHttpServer::Reply::ok ("{\"products\": 3}"),
         "failed: Could not fetch information about updates from server"},
    };
    // The whole list is compared, so a failed check has to post its one message and no blacklist,
    // note or page beside it.
    for (const auto& c : cases)
        EXPECT_EQ (check (server, c.reply), juce::StringArray (c.outcome)) << c.outcome;

    // A redirect that stays on the server is followed.
    server.setReply ("/moved.json", LoopbackHttpServer::Reply::ok (document ({entry ("2.0.5")})));
    EXPECT_EQ (outcomeOf (check (server, LoopbackHttpServer::Reply::redirect ("/moved.json"))), "new: 2.0.5");

    // No address has been set here. The start still succeeds and the failure comes through the
    // observer, whereas the two calls below return false for a bad version and a null observer.
    UpdateChecker checker ("Korvane");
    RecordingUpdateObserver observer;
    ASSERT_TRUE (checker.startChecking ("2.0.4", false, &observer));
    korvane::test::deliverAll (checker);
    EXPECT_EQ (observer.lines, juce::StringArray ("failed: Update URL is not well formed: "));

    EXPECT_FALSE (checker.startChecking ("2.0", false, &observer)) << "the running version must be a version";
    EXPECT_FALSE (checker.startChecking ("2.0.4", false, nullptr));
}

TEST (UpdateChecker, AServerThatHangsFailsAfterTheTimeOutAndNeverHoldsUpShutdown)
{
    LoopbackHttpServer server;
    // The time-out of 1000 ms keeps the wait short and still takes the path on which the server
    // accepts the request and sends nothing.
    EXPECT_EQ (
        check (server, LoopbackHttpServer::Reply::hanging(), "2.0.4", false, 1000),
        juce::StringArray ("failed: Could not download version file: " + server.getAddress (infoPath) + " (no reply)"));

    // Destroyed mid-check with the default ten-second time-out: it stops at once, posting nothing.
    const auto started = std::chrono::steady_clock::now();
    {
        UpdateChecker checker ("Korvane");
        checker.setUrl (server.getAddress (infoPath));
        RecordingUpdateObserver observer;
        ASSERT_TRUE (checker.startChecking ("2.0.4", false, &observer));
        // Inside the hanging request once the server has it.
        EXPECT_TRUE (korvane::test::waitFor ([&] { return ! server.getRequests().isEmpty(); }, 5000));
        EXPECT_TRUE (checker.isThreadRunning());
    }
    // The block above ends the checker's life before the clock is read. Five seconds lie under the
    // default time-out of ten, so a destructor that waited for the request to expire would exceed
    // the bound.
    EXPECT_LT (std::chrono::steady_clock::now() - started, std::chrono::seconds (5));
}

TEST (UpdateChecker, TextsFromTheServerAreBoundedAndAFullQueueKeepsTheOutcome)
{
    LoopbackHttpServer server;
    juce::StringArray lines;
    // The elements carry their own quotes because they are joined straight into the JSON array.
    // Both their number and their length go beyond the bounds checked below.
    for (int i = 0; i < 30; ++i)
        lines.add ("\"" + juce::String::repeatedString ("w", 300) + "\"");
    juce::StringArray pages;
    for (int i = 0; i < 150; ++i)
        pages.add (juce::String (i));
    // Written out by hand because entry() has no room for a checksum or a long news list. The
    // checksum is 64 upper-case hex digits and is expected back in lower case.
    const auto doc = "{\"products\": [{\"name\": \"Korvane\", \"version\": \"2.0.5\", \"instruments\": \"" +
                     juce::String::repeatedString ("i", 10000) + "\", \"whatsnew\": [" + lines.joinIntoString (",") +
                     "], \"sha256\": \"" + juce::String::repeatedString ("AB", 32) + "\"}], \"pages\": [" +
                     pages.joinIntoString (",") + "]}";

    server.setReply (infoPath, LoopbackHttpServer::Reply::ok (doc));
    UpdateChecker checker ("Korvane");
    checker.setUrl (server.getAddress (infoPath));
    RecordingUpdateObserver observer;
    ASSERT_TRUE (checker.startChecking ("2.0.4", false, &observer));
    korvane::test::deliverAll (checker);

    ASSERT_GE (observer.lines.size(), 2);
    EXPECT_EQ (observer.lines[0], "blacklist: " + juce::String::repeatedString ("i", UpdateChecker::maxTextLength));
    EXPECT_EQ (observer.lines[1], "new: 2.0.5");
    // Surplus lines are dropped and long ones cut exactly at the bound; neither makes the check
    // fail.
    EXPECT_EQ (observer.lastOffer.whatsNew.size(), UpdateChecker::maxWhatsNewLines);
    EXPECT_EQ (observer.lastOffer.whatsNew[0].length(), UpdateChecker::maxLineLength);
    EXPECT_EQ (observer.lastOffer.sha256, juce::String::repeatedString ("ab", 32));
    // The queue holds 99: the first pages came through, the surplus was dropped.
    EXPECT_EQ (observer.lines.size(), 99);
    // The blacklist line and the offer take two of the 99 places, which leaves 97 for pages 0 to
    // 96 and drops the other 53. The outcome survives because it is posted ahead of the pages.
    EXPECT_EQ (observer.lines[2], "page: 0");
}

TEST (UpdateChecker, EscapedEmojiAndLoneHalvesArriveAsValidText)
{
    // How a JSON writer that escapes everything beyond ASCII sends an emoji; a lone half is no character.
    LoopbackHttpServer server;
    // The raw strings keep the backslashes, so the JSON parser decodes the escapes and not the
    // compiler. The pair d83c, dfb8 joins to 0x10000 + (0x3c << 10) + 0x3b8 = 0x1f3b8. The high
    // half d800 and the low half dfb8 of the news line stand alone.
    server.setReply (infoPath, LoopbackHttpServer::Reply::ok (
                                   R"({"products": [{"name": "Korvane", "version": "2.0.5", "instruments":)"
                                   R"( "Guitar \ud83c\udfb8, Bass \ud800", "whatsnew": ["\udfb8 new"]}]})"));
    UpdateChecker checker ("Korvane");
    checker.setUrl (server.getAddress (infoPath));
    RecordingUpdateObserver observer;
    ASSERT_TRUE (checker.startChecking ("2.0.4", false, &observer));
    korvane::test::deliverAll (checker);

    ASSERT_GE (observer.lines.size(), 2);
    // The pair becomes one character of four UTF-8 bytes. A lone half is replaced by U+FFFD, the
    // bytes ef bf bd, and the text around it is kept.
    EXPECT_EQ (observer.lines[0],
               "blacklist: " + juce::String::fromUTF8 ("Guitar \xf0\x9f\x8e\xb8, Bass \xef\xbf\xbd"));
    ASSERT_EQ (observer.lastOffer.whatsNew.size(), 1);
    EXPECT_EQ (observer.lastOffer.whatsNew[0], juce::String::fromUTF8 ("\xef\xbf\xbd new"));
}

TEST (UpdateChecker, WithoutAThreadTheCheckAndTheFetchSaySoAtOnce)
{
    if (! korvane::test::isThreadlessChildPossible())
        GTEST_SKIP() << "a sanitizer's shadow memory does not fit under an address-space cap";

    // The address is never reached: nothing can run the check. Everything is made before the cap.
    UpdateChecker checker ("Korvane");
    checker.setUrl ("http://127.0.0.1:9/downloads/updateinfo.json");
    RecordingUpdateObserver observer;
    // Reserved before the cap, so that recording a line need not grow the array where memory is
    // short.
    observer.lines.ensureStorageAllocated (8);
    HttpGet http;
    juce::MemoryOutputStream body;
    HttpGet::Result fetched;
    const auto run = korvane::test::runWhereNoThreadCanStart (
        [&]
        {
            // A missing thread does not make the start return false: the failure is a message like
            // the others, and it has to be deliverable without a thread too.
            if (! checker.startChecking ("2.0.4", false, &observer))
                return 2;
            korvane::test::deliverAll (checker);
            if (observer.lines != juce::StringArray ("failed: No thread can be started for the update check (no "
                                                     "memory or no threads left)"))
                return 3;
            // The fetch reports the same condition directly in its result, as noResponse with a
            // reason, since it has no observer.
            fetched = http.fetch (juce::URL ("http://127.0.0.1:9/x"), body, 100, {});
            return fetched.outcome == HttpGet::Outcome::noResponse && fetched.reason.contains ("no thread") ? 0 : 4;
        });
    // The status holds the callback's return value only if the child ended by exiting, so this has
    // to be settled before the status is read.
    ASSERT_EQ (run.outcome, korvane::test::ThreadlessRun::exited) << run.outcome;
    EXPECT_EQ (run.status, 0) << "2: the check was refused, 3: it told nothing or something else, 4: the fetch "
                                 "did not say why";
}

} // namespace
