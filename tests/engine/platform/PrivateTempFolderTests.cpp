// The process's own temporary folder: TMPDIR points into it while it lives, it goes with everything in
// it, and the folders that ended processes left are swept while live ones, and anything else, stay.
#include "engine/platform/PrivateTempFolder.h"
#include "support/ScopedEnvironment.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace
{
using korvane::test::ScopedEnvironment;
using korvane::test::TemporaryFolder;

juce::String temporaryFolderVariable()
{
    const char* value = std::getenv ("TMPDIR");
    return value != nullptr ? juce::String (value) : juce::String ("<unset>");
}

TEST (PrivateTempFolder, IsTheTemporaryFolderWhileItLivesAndGoesWithWhatIsInIt)
{
    TemporaryFolder base;
    const auto parent = base.getFile().getChildFile ("Temporary");
    for (const char* before : {"/somewhere/else", static_cast<const char*> (nullptr)})
    {
        ScopedEnvironment environment;
        if (before != nullptr)
            environment.set ("TMPDIR", before);
        else
            environment.unset ("TMPDIR");
        const auto expectedAfter = temporaryFolderVariable();

        juce::File folder, written;
        {
            PrivateTempFolder temporary (parent);
            ASSERT_TRUE (temporary.isValid());
            folder = temporary.getFolder();
            EXPECT_TRUE (folder.isDirectory());
            EXPECT_EQ (folder.getParentDirectory(), parent);
            EXPECT_EQ (juce::File::getSpecialLocation (juce::File::tempDirectory), folder);
            // What a library keeps in the temporary folder (and leaves there) lands inside it.
            written =
                juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("temp_", {}, false);
            ASSERT_TRUE (written.createDirectory());
            ASSERT_TRUE (written.getChildFile ("bundle.ttl").replaceWithText ("x"));
            EXPECT_TRUE (written.isAChildOf (folder));
        }
        EXPECT_FALSE (folder.exists()) << "deleted with what was left in it";
        EXPECT_EQ (temporaryFolderVariable(), expectedAfter);
    }
    EXPECT_TRUE (parent.isDirectory()) << "the parent stays for the next run";
}

TEST (PrivateTempFolder, SweepsOnlyTheFoldersOfEndedProcesses)
{
    TemporaryFolder base;
    const auto parent = base.getFile();
    const auto makeFolder = [&] (const juce::String& name, bool withLock)
    {
        const auto folder = parent.getChildFile (name);
        folder.createDirectory();
        folder.getChildFile ("temp_1234abcd").createDirectory();
        if (withLock)
            folder.getChildFile (PrivateTempFolder::lockFileName).create();
        return folder;
    };

    const auto ended = makeFolder ("process-100-aaaaaaaa", true);
    const auto live = makeFolder ("process-200-bbbbbbbb", true);
    const auto beingMade = makeFolder ("process-300-cccccccc", false);
    const auto abandoned = makeFolder ("process-400-dddddddd", false);
    ASSERT_TRUE (abandoned.setLastModificationTime (juce::Time::getCurrentTime() - juce::RelativeTime::hours (2)));
    const auto notOurs = makeFolder ("something-else", true);
    // A link under our name that points elsewhere is neither followed nor emptied.
    TemporaryFolder outside;
    ASSERT_TRUE (outside.getFile().getChildFile ("keep.txt").replaceWithText ("x"));
    ASSERT_TRUE (outside.getFile().createSymbolicLink (parent.getChildFile ("process-500-eeeeeeee"), true));

    // The live folder's lock is held, as its process holds it (a lock on another open of the file).
    const int held =
        ::open (live.getChildFile (PrivateTempFolder::lockFileName).getFullPathName().toRawUTF8(), O_RDWR | O_CLOEXEC);
    ASSERT_GE (held, 0);
    ASSERT_EQ (::flock (held, LOCK_EX | LOCK_NB), 0);

    EXPECT_EQ (PrivateTempFolder::sweep (parent), 2);
    EXPECT_FALSE (ended.exists());
    EXPECT_FALSE (abandoned.exists());
    EXPECT_TRUE (live.getChildFile ("temp_1234abcd").isDirectory());
    EXPECT_TRUE (beingMade.isDirectory());
    EXPECT_TRUE (notOurs.getChildFile ("temp_1234abcd").isDirectory());
    EXPECT_TRUE (outside.getFile().getChildFile ("keep.txt").existsAsFile());
    ::close (held);

    // Its process gone (the lock free), the next folder made sweeps it.
    {
        PrivateTempFolder next (parent);
        ASSERT_TRUE (next.isValid());
        EXPECT_FALSE (live.exists());
        // A folder in use is not swept by a second process's start.
        EXPECT_EQ (PrivateTempFolder::sweep (parent), 0);
        EXPECT_TRUE (next.getFolder().isDirectory());
    }
}

} // namespace
