/*
 * Drives an update from the check to the saved package, with a real HTTP server on the loopback
 * interface in place of the public one. The fixture sets the reply for the package, offer() sets
 * the JSON that a check reads, check() runs the checker thread and delivers its messages, and
 * download() clicks through the transfer on the page that opened. The order matters: makeMain()
 * comes before check(), and download() needs a page. Outcomes are read from named controls, the
 * title of the message card, the folders under a test home and the list of requests the server
 * received.
 */
#include "pages/LogoComponent.h"
#include "pages/updates/KVUpdateChecker.h"
#include "pages/updates/UpdatesMode.h"
#include "support/pages/LoopbackHttpServer.h"
#include "support/pages/MainComponentFixture.h"
#include "support/pages/StringArrayPrinting.h"
#include "ui/widgets/OMProgressBar.h"

#include <juce_cryptography/juce_cryptography.h>

#include <gtest/gtest.h>

namespace
{
using korvane::test::LoopbackHttpServer;
using Rect = juce::Rectangle<int>;

// Serves both as the reply's path on the server and as the end of the offered address. Its last
// part is the file name under which the tests expect the package on disk.
const juce::String packagePath = "/downloads/Korvane-2.0.5-Linux.zip";

/** A real zip archive with one entry, large enough to take several reads. */
juce::MemoryBlock makePackage()
{
    // The entry is stored with compression level 0 below, so the archive stays slightly larger
    // than these 600,000 bytes.
    juce::MemoryBlock contents (600'000);
    // The fixed seed gives the same bytes on each run, so a failure can be repeated.
    juce::Random (7).fillBitsRandomly (contents.getData(), contents.getSize());
    juce::ZipFile::Builder builder;
    // The builder takes ownership of the stream, and the stream keeps its own copy of the contents
    // because of the true argument.
    builder.addEntry (new juce::MemoryInputStream (contents, true), 0, "Korvane/Korvane", juce::Time());
    juce::MemoryOutputStream out;
    builder.writeToStream (out, nullptr);
    // Taken only after writeToStream() has returned, since a zip's directory of entries is written
    // last and the archive cannot be read without it.
    return out.getMemoryBlock();
}

juce::String sha256Of (const juce::MemoryBlock& data)
{
    // Gives 64 hex digits, the same length as the string of zeros that stands for a wrong checksum
    // in the refusal cases.
    return juce::SHA256 (data).toHexString();
}

/** The whole road against a loopback server: the update information, the package, the real
    controller and main component, and the update check the program installs. */
class UpdatesRoad : public korvane::test::MainComponentTest
{
protected:
    // The server and the package are declared at the end of the class but are already built when
    // this body runs. The settings and the factory have to be in place before a test calls
    // makeMain().
    UpdatesRoad()
    {
        controller->getSettings()->setValue (SettingsKeys::serverAddress, server.getAddress());
        controller->getSettings()->setValue (SettingsKeys::updateCheck, false); // no check of its own at start
        // check() casts the installed object to KVUpdateChecker by reference, so a factory that
        // made another type would end the test with std::bad_cast.
        services.makeUpdateCheck = [] (MainComponent& m, KorvaneInterface& c)
        { return std::unique_ptr<UpdateCheckFront> (std::make_unique<KVUpdateChecker> (m, c)); };
        server.setReply (packagePath, LoopbackHttpServer::Reply::ok (package));
    }

    /** Serves update information with one entry of the product. */
    void offer (const juce::String& version, const juce::String& address, const juce::String& sha256,
                const juce::StringArray& whatsNew = {"Faster tracking", "New presets", "Fixes"})
    {
        // The JSON tree is built from reference-counted objects. Each release() hands its object
        // to a juce::var, which then keeps it alive, so the raw pointer must not be used or
        // deleted afterwards.
        auto entry = std::make_unique<juce::DynamicObject>();
        entry->setProperty ("name", "Korvane");
        entry->setProperty ("version", version);
        entry->setProperty ("download-linux", address);
        entry->setProperty ("sha256", sha256);
        // The first test looks for this text in the settings under the same key, which shows that
        // the check passes the field on.
        entry->setProperty ("instruments", "none blocked");
        juce::Array<juce::var> lines;
        for (const auto& line : whatsNew)
            lines.add (line);
        entry->setProperty ("whatsnew", lines);
        auto document = std::make_unique<juce::DynamicObject>();
        document->setProperty ("products", juce::Array<juce::var> ({juce::var (entry.release())}));
        document->setProperty ("pages", juce::Array<juce::var> ({juce::var ("news")}));
        // A test may call offer() again to change what the next check finds, as the table-driven
        // tests do on each round.
        server.setReply ("/downloads/updateinfo.json",
                         LoopbackHttpServer::Reply::ok (juce::JSON::toString (juce::var (document.release()))));
    }

    // The checksum comes from the same bytes that the constructor put on the server, so this is
    // the offer that passes verification.
    void offerPackage() { offer ("2.0.5", server.getAddress (packagePath), sha256Of (package)); }

    /** Runs a check and waits (bounded) until its outcome has been shown. */
    void check (bool userInitiated)
    {
        // Needs makeMain() to have run, because the checker belongs to the main component.
        auto& updates = dynamic_cast<KVUpdateChecker&> (*main->getUpdateCheck());
        updates.startCheck (userInitiated);
        // Waiting for the thread to end first means that it can add no more messages while the
        // queue is emptied below.
        runMessageLoopUntil ([&] { return ! updates.getChecker().isThreadRunning(); }, 15000);
        // What the notifier delivers one per tick, delivered here in the same order.
        UpdateMessage::Ptr message;
        while (updates.getChecker().popMessage (message))
            message->deliver();
        runPendingMessages();
    }

    // Null when there is no page or when the page is of another type, so the tests also use it to
    // show that a check opened nothing.
    UpdatesMode* page() const { return dynamic_cast<UpdatesMode*> (main->getPage()); }

    /** Clicks Download and waits (bounded) for the transfer's end to be handled. */
    void download()
    {
        // A failed ASSERT returns from this helper only, not from the test that called it. The
        // caller goes on, so it has to check the page itself if it depends on it.
        ASSERT_NE (page(), nullptr);
        // Far below the 15000 allowed for the wait, so a server that never answers ends as a
        // connection error before the wait gives up.
        page()->getDownloader().setTimeout (1000);
        click (*findControl<juce::TextButton> (*page(), "download"));
        runMessageLoopUntil ([this] { return ! page()->getDownloader().isDownloading(); }, 15000);
        runPendingMessages();
    }

    static void click (juce::Button& button)
    {
        // JUCE posts a triggered click as a message rather than calling the handler at once.
        // Without running the pending messages the caller would look at the state from before the
        // click.
        button.triggerClick();
        runPendingMessages();
    }

    // An empty string means that no card is up, which lets a test compare with "" to show that the
    // user was told nothing.
    juce::String cardTitle() const
    {
        return main->getMessageCard() != nullptr
                   ? requireControl<juce::Label> (*main->getMessageCard(), "cardTitle").getText()
                   : juce::String();
    }

    // Only names the folder and does not create it. Whether it exists decides where a finished
    // download goes, so each test creates it or leaves it out on purpose.
    juce::File downloads() const { return userHome.getHome().getChildFile ("Downloads"); }
    juce::File updatesFolder() const { return userHome.getUserFolder().getChildFile ("Updates"); }

    // Searches subfolders and counts folders as well as files, so a leftover partial download or
    // an empty directory also makes the list non-empty.
    juce::Array<juce::File> filesIn (const juce::File& folder) const
    {
        return folder.findChildFiles (juce::File::findFilesAndDirectories, true, "*");
    }

    LoopbackHttpServer server;
    const juce::MemoryBlock package = makePackage();
};

TEST_F (UpdatesRoad, ANewerVersionIsOfferedDownloadedVerifiedAndSavedToDownloads)
{
    ASSERT_TRUE (downloads().createDirectory());
    offerPackage();
    makeMain();
    check (false);

    auto* updates = page();
    ASSERT_NE (updates, nullptr) << "an automatic check shows the page for a newer version";
    EXPECT_EQ (main->getMode(), MainComponent::externalMode);
    EXPECT_EQ (externalPageTab().getButtonText(), "Updates");
    EXPECT_TRUE (controller->isRecognitionStopped());
    EXPECT_EQ (controller->getSettings()->getValue ("instruments"), "none blocked");
    EXPECT_EQ (main->receivedPages, juce::Array<juce::var> (juce::var ("news")));
    EXPECT_EQ (updates->getArchiveName(), "Korvane-2.0.5-Linux.zip");

    // Three lines of what's new put the version rows at b = 320.
    updates->setSize (960, 600);
    // Half of the 960 wide page, where the right-hand column begins.
    const int h = 480;
    struct Row
    {
        juce::Component* component;
        Rect bounds;
    };
    // With b = 320 the version labels sit 110 lower, at 430. The left logo covers x 68 to 472 and
    // the right one 548 to 952, each 404 wide. The progress bar has the same bounds as the
    // Download button because it takes the button's place during a transfer.
    for (const auto& row :
         {Row{findControl<juce::Label> (*updates, "whatsNew2"), {0, 240, 960, 80}},
          Row{findControl<juce::Label> (*updates, "newVersion"), {60, 430, 960, 24}},
          Row{findControl<LogoComponent> (*updates, "newVersionLogo"), {68, 459, h - 76, 29}},
          Row{findControl<juce::Label> (*updates, "currentVersion"), {h + 60, 430, 960, 24}},
          // The two logos share the page, each in its half.
          Row{findControl<LogoComponent> (*updates, "currentVersionLogo"), {h + 68, 459, 960 - h - 76, 29}},
          Row{findControl<juce::Label> (*updates, "downloadStep"), {60, 517, 960, 24}},
          Row{findControl<juce::TextButton> (*updates, "download"), {280, 517, 130, 24}},
          Row{findControl<OMProgressBar> (*updates, "progress"), {280, 517, 130, 24}},
          Row{findControl<juce::Label> (*updates, "installStep"), {60, 546, 960, 24}},
          Row{findControl<juce::TextButton> (*updates, "install"), {280, 546, 130, 24}},
          Row{findControl<juce::Label> (*updates, "stay"), {h + 60, 517, 520, 24}},
          Row{findControl<juce::TextButton> (*updates, "continue"), {h + 280, 517, 130, 24}}})
    {
        // A label too wide for its room is lowered (its text is drawn as high as the label) but stays
        // centred in its row.
        const auto bounds = row.component->getBounds();
        if (dynamic_cast<juce::Label*> (row.component) == nullptr)
        {
            EXPECT_EQ (bounds, row.bounds);
        }
        // Setting y to 0 and height to 1 on both sides leaves only x and width to compare. The
        // vertical position is then checked by the height limit and the centre, with one pixel
        // allowed for rounding.
        EXPECT_EQ (bounds.withY (0).withHeight (1), row.bounds.withY (0).withHeight (1));
        EXPECT_LE (bounds.getHeight(), row.bounds.getHeight());
        EXPECT_NEAR (bounds.getCentreY(), row.bounds.getCentreY(), 1) << row.bounds.toString();
    }
    EXPECT_EQ (findControl<juce::Label> (*updates, "whatsNew0")->getText(), "Faster tracking");
    EXPECT_EQ (
        requireControl<juce::Label> (requireControl<LogoComponent> (*updates, "newVersionLogo"), "version").getText(),
        "2.0.5");
    EXPECT_FALSE (findControl<juce::TextButton> (*updates, "install")->isEnabled());
    EXPECT_FALSE (findControl<juce::Label> (*updates, "ready")->isVisible());

    // The divider between the two columns runs to y 600, from below the three lines of what's new (320)
    // rather than from 300, where it would run through the third.
    {
        // The image is 100 rows taller than the page so that row 600 can be read. Calling paint()
        // directly does not clip to the component, so a divider drawn too long would show there.
        juce::Image drawn (juce::Image::ARGB, 960, 700, true);
        juce::Graphics g (drawn);
        updates->paint (g);
        for (auto [y, drawnThere] :
             {std::pair{319, false}, std::pair{320, true}, std::pair{599, true}, std::pair{600, false}})
            EXPECT_EQ (drawn.getPixelAt (h, y) == juce::Colour (UpdatesMode::dimTextColour), drawnThere) << y;
    }

    // Progress moves in steps of at least 5 %.
    for (auto [fraction, shown] : {std::pair{0.02f, 0.0f}, std::pair{0.04f, 0.0f}, std::pair{0.06f, 0.06f}})
    {
        // The step is measured from the value on show, not from the last one reported: 0.06 is
        // only 0.02 above 0.04, yet it is shown because the bar still stands at 0.
        updates->downloadProgress (fraction);
        EXPECT_FLOAT_EQ (findControl<OMProgressBar> (*updates, "progress")->progress, shown);
    }
    // Puts the bar back to empty, or the steps of the real transfer would be measured from 0.06.
    findControl<OMProgressBar> (*updates, "progress")->progress = 0.0f;

    updates->getDownloader().setTimeout (1000);
    // The download() helper is not used here because the controls have to be checked between the
    // click and the end of the transfer.
    click (*findControl<juce::TextButton> (*updates, "download"));
    EXPECT_TRUE (findControl<OMProgressBar> (*updates, "progress")->isVisible());
    EXPECT_FALSE (findControl<juce::TextButton> (*updates, "continue")->isEnabled());
    EXPECT_FALSE (modeTabs()[0]->isEnabled());
    runMessageLoopUntil ([&] { return ! updates->getDownloader().isDownloading(); }, 15000);

    const auto saved = downloads().getChildFile ("Korvane-2.0.5-Linux.zip");
    juce::MemoryBlock savedData;
    ASSERT_TRUE (saved.loadFileAsData (savedData));
    EXPECT_EQ (savedData, package);
    // Comparing the whole listing also shows that no partial or second file was left beside the
    // package.
    EXPECT_EQ (filesIn (downloads()), juce::Array<juce::File> (saved));
    EXPECT_TRUE (filesIn (updatesFolder()).isEmpty()) << "the temporary download is gone";
    EXPECT_EQ (server.getRequests().joinIntoString (", "), "GET /downloads/updateinfo.json, GET " + packagePath);
    // A package saved to Downloads brings up no card, unlike one that goes to the updates folder,
    // which the next test covers.
    EXPECT_EQ (cardTitle(), "");
    EXPECT_FALSE (findControl<OMProgressBar> (*updates, "progress")->isVisible());
    EXPECT_FALSE (findControl<juce::TextButton> (*updates, "download")->isVisible());
    EXPECT_TRUE (findControl<juce::Label> (*updates, "ready")->isVisible());
    EXPECT_TRUE (findControl<juce::TextButton> (*updates, "install")->isEnabled());
    EXPECT_EQ (findControl<juce::Label> (*updates, "installStep")->findColour (juce::Label::textColourId),
               juce::Colour (UpdatesMode::litTextColour));
    EXPECT_TRUE (findControl<juce::TextButton> (*updates, "continue")->isEnabled());
    EXPECT_TRUE (modeTabs()[0]->isEnabled());

    // A damaged second download is refused and leaves the saved package offered.
    const auto damaged = updatesFolder().getChildFile ("damaged.part");
    ASSERT_TRUE (damaged.replaceWithText ("not a package"));
    // Hands the result straight to the page without a transfer. The status is 200 and the checksum
    // is that of the real package, so the file's content is the only thing that fails.
    updates->responseReceived (packagePath.substring (1), 200, damaged, sha256Of (package));
    EXPECT_EQ (cardTitle(), "Broken download");
    main->closeOverlay();
    juce::MemoryBlock stillSaved;
    ASSERT_TRUE (saved.loadFileAsData (stillSaved));
    EXPECT_EQ (stillSaved, package);
    EXPECT_TRUE (findControl<juce::TextButton> (*updates, "install")->isEnabled());
    damaged.deleteFile();

    // Install runs nothing: it says where the package is and shows the folder through the launcher.
    click (*findControl<juce::TextButton> (*updates, "install"));
    EXPECT_EQ (cardTitle(), "Install the new version");
    // The whole list is compared, so the folder must have been opened exactly once and nothing
    // else launched.
    EXPECT_EQ (launched, juce::StringArray (downloads().getFullPathName()));
    main->closeOverlay();

    // Continue leaves the page and turns recognition back on.
    juce::Component::SafePointer<juce::Component> watch (updates);
    click (*findControl<juce::TextButton> (*updates, "continue"));
    runPendingMessages();
    // The SafePointer turns null when the page is deleted, so the plain pointer updates must not
    // be used from here on.
    EXPECT_EQ (watch.getComponent(), nullptr);
    EXPECT_EQ (main->getMode(), MainComponent::advancedMode);
    EXPECT_FALSE (controller->isRecognitionStopped());
}

// Both downloads run on one page from one check. The folder is created between them and the second
// package goes there, so the destination is chosen per download and not when the page opens.
TEST_F (UpdatesRoad, WithoutADownloadsFolderThePackageGoesToTheUpdatesFolderAndASecondDownloadReplacesIt)
{
    offerPackage();
    makeMain();
    check (true);
    download();
    EXPECT_EQ (cardTitle(), "Update was downloaded");
    const auto saved = updatesFolder().getChildFile ("Korvane-2.0.5-Linux.zip");
    EXPECT_EQ (filesIn (updatesFolder()), juce::Array<juce::File> (saved));
    EXPECT_EQ (page()->getArchiveFile(), saved);
    EXPECT_EQ (saved.getSize(), (juce::int64) package.getSize());
    main->closeOverlay();

    ASSERT_TRUE (downloads().createDirectory());
    ASSERT_TRUE (downloads().getChildFile ("Korvane-2.0.5-Linux.zip").replaceWithText ("an older download"));
    // A finished download hides the button, so it is shown again to let the same page start a
    // second transfer.
    findControl<juce::TextButton> (*page(), "download")->setVisible (true);
    download();
    // The old file held 17 characters and the package has over 600,000 bytes, so the size is
    // enough to show that the file was replaced under the same name.
    EXPECT_EQ (downloads().getChildFile ("Korvane-2.0.5-Linux.zip").getSize(), (juce::int64) package.getSize());
}

TEST_F (UpdatesRoad, RefusedDownloadsSayWhyAndLeaveNothingOnDisk)
{
    ASSERT_TRUE (downloads().createDirectory());
    // The checksum offered for this block is computed from its own bytes and therefore matches,
    // which leaves the missing zip format as the reason for the refusal.
    juce::MemoryBlock notAZip (5000);
    server.setReply ("/downloads/notazip.zip", LoopbackHttpServer::Reply::ok (notAZip));
    server.setReply ("/downloads/busy.zip", LoopbackHttpServer::Reply::withStatus (203, "busy"));
    server.setReply ("/downloads/hangs.zip", LoopbackHttpServer::Reply::hanging());
    server.setReply ("/downloads/empty.zip", LoopbackHttpServer::Reply::ok (juce::MemoryBlock()));
    server.setReply ("/downloads/big.zip", LoopbackHttpServer::Reply::ok (juce::MemoryBlock (300'000)));

    struct Case
    {
        juce::String path;
        juce::String sha256;
        const char* card;
        // The cases that leave this out run with the downloader's normal limit; only the last one
        // lowers it.
        juce::int64 sizeLimit = UpdateDownloader::maxBytes;
    };
    const auto packageSha = sha256Of (package);
    // An empty checksum is refused just like a wrong one. No reply is set for missing.zip, so the
    // server's own answer for an unknown path is tested. For big.zip, 300,000 bytes exceed the
    // limit of 100,000, and since its checksum would not match either, the card shows that the
    // size is judged first.
    const Case cases[] = {
        {packagePath, juce::String::repeatedString ("0", 64), "Broken download"},
        {packagePath, {}, "Broken download"},
        {"/downloads/notazip.zip", sha256Of (notAZip), "Broken download"},
        {"/downloads/busy.zip", packageSha, "Server is busy"},
        {"/downloads/missing.zip", packageSha, "Invalid Request"},
        {"/downloads/hangs.zip", packageSha, "Connection Error"},
        {"/downloads/empty.zip", packageSha, "Connection Error"},
        {"/downloads/big.zip", packageSha, "Download refused", 100'000},
    };

    makeMain();
    for (const auto& c : cases)
    {
        offer ("2.0.5", server.getAddress (c.path), c.sha256);
        check (true);
        ASSERT_NE (page(), nullptr) << c.path;
        // The limit belongs to the downloader of the page on show, so it can be set only after the
        // check has opened that page and before the transfer starts.
        page()->getDownloader().setSizeLimit (c.sizeLimit);
        download();
        EXPECT_EQ (cardTitle(), c.card) << c.path;
        EXPECT_TRUE (findControl<juce::TextButton> (*page(), "download")->isVisible()) << "Download is offered again";
        EXPECT_FALSE (findControl<juce::TextButton> (*page(), "install")->isEnabled());
        EXPECT_TRUE (modeTabs()[0]->isEnabled());
        EXPECT_TRUE (filesIn (downloads()).isEmpty()) << c.path;
        EXPECT_TRUE (filesIn (updatesFolder()).isEmpty()) << c.path;
        main->closeOverlay();
        // Leaves the page so that the next round's check has to open it again.
        main->setMode (1);
        runPendingMessages();
    }

    // Addresses off the server are not fetched at all.
    const auto before = server.getRequests().size();
    // The path and checksum are right in all four, so only the address can be the reason. The
    // first names another host; the others use the server's port but differ in host name, in
    // scheme or by a user part.
    for (const auto& address : {juce::String ("https://elsewhere.example" + packagePath),
                                "http://localhost:" + juce::String (server.getPort()) + packagePath,
                                "https://127.0.0.1:" + juce::String (server.getPort()) + packagePath,
                                "http://user@127.0.0.1:" + juce::String (server.getPort()) + packagePath})
    {
        offer ("2.0.5", address, sha256Of (package));
        check (true);
        ASSERT_NE (page(), nullptr) << address;
        click (*findControl<juce::TextButton> (*page(), "download"));
        EXPECT_EQ (cardTitle(), "Download refused") << address;
        EXPECT_FALSE (page()->getDownloader().isDownloading());
        main->closeOverlay();
        main->setMode (1);
        runPendingMessages();
    }
    // Each round asks for the update information once, which gives 4; a single fetched package
    // would make it 5.
    EXPECT_EQ (server.getRequests().size(), before + 4) << "only the four update checks";

    // A package address that is not a zip is fetched, but nothing is kept.
    server.setReply ("/downloads/notes.txt", LoopbackHttpServer::Reply::ok (package));
    // The bytes are a valid zip with the right checksum, so the name ending in .txt is all that
    // sets this offer apart from a good one.
    offer ("2.0.5", server.getAddress ("/downloads/notes.txt"), sha256Of (package));
    check (true);
    download();
    EXPECT_EQ (cardTitle(), "");
    EXPECT_TRUE (findControl<juce::TextButton> (*page(), "download")->isVisible());
    EXPECT_TRUE (filesIn (downloads()).isEmpty());
    EXPECT_TRUE (filesIn (updatesFolder()).isEmpty());
}

TEST_F (UpdatesRoad, ChecksTellTheUserOnlyWhenTheyAskedOrWhenANewerVersionIsOffered)
{
    makeMain();
    struct Case
    {
        // Kept as a function so that each reply is set in its own round. They share one path, so
        // setting them while the table is built would leave only the last.
        std::function<void()> serve;
        bool userInitiated;
        const char* card;
    };
    // The 404 and the unusable versions lead to the same card, and only when the user asked; the
    // log lines checked below tell the two failures apart.
    const Case cases[] = {
        {[this] { server.setReply ("/downloads/updateinfo.json", LoopbackHttpServer::Reply::withStatus (404, "")); },
         true, "No Internet Access"},
        {[this] { server.setReply ("/downloads/updateinfo.json", LoopbackHttpServer::Reply::withStatus (404, "")); },
         false, ""},
        {[this] { offer ("2.0.4", server.getAddress (packagePath), {}); }, true, "Latest version"},
        {[this] { offer ("2.0.4", server.getAddress (packagePath), {}); }, false, ""},
        // A version that would name another file is skipped: no page, only the failure.
        {[this] { offer ("2.0.*", server.getAddress (packagePath), {}); }, true, "No Internet Access"},
        {[this] { offer ("../2.0.5", server.getAddress (packagePath), {}); }, true, "No Internet Access"},
    };
    for (const auto& c : cases)
    {
        c.serve();
        check (c.userInitiated);
        EXPECT_EQ (cardTitle(), c.card);
        EXPECT_EQ (page(), nullptr);
        main->closeOverlay();
        runPendingMessages();
    }
    const auto lines = logLines().joinIntoString ("\n");
    EXPECT_TRUE (lines.contains ("UpdateChecker Error: Could not download version file: " + server.getAddress() +
                                 "/downloads/updateinfo.json (the server answered 404)"));
    EXPECT_TRUE (lines.contains ("UpdateChecker Error: Could not parse version: ../2.0.5"));
    EXPECT_TRUE (lines.contains ("Update URL: " + server.getAddress() + "/downloads/updateinfo.json"));

    // A newer version while a card is up: the page is discarded and recognition keeps running.
    offerPackage();
    // The card must really be up before the check runs, or the page would open as in the first
    // test.
    ASSERT_TRUE (main->showMessage ("Error", "Something else", 0, nullptr));
    check (false);
    EXPECT_EQ (page(), nullptr);
    EXPECT_EQ (cardTitle(), "Error");
    EXPECT_FALSE (controller->isRecognitionStopped());
}

// Avoids the check() helper, which empties the message queue itself; here the notifier has to do
// that while the message loop runs.
TEST_F (UpdatesRoad, TheNotifierDeliversACheckOnItsOwnAndThenStopsWaking)
{
    makeMain();
    auto& updates = dynamic_cast<KVUpdateChecker&> (*main->getUpdateCheck());
    EXPECT_FALSE (updates.isWaitingForMessages()); // no check at start: nothing to poll for
    offer ("2.0.4", server.getAddress (packagePath), {});
    updates.startCheck (true);
    EXPECT_TRUE (updates.isWaitingForMessages());
    // The result is checked because the wait also returns when its time runs out. The card is
    // looked at only afterwards, so the notifier may not stop before it has delivered the outcome.
    EXPECT_TRUE (runMessageLoopUntil ([&] { return ! updates.isWaitingForMessages(); }, 15000));
    EXPECT_EQ (cardTitle(), "Latest version");
}

} // namespace
