/*
 * Tests name checking, path resolving, capped reading and atomic writing against real files,
 * links, FIFOs and devices. The base fixture builds two sibling folders, Inside and Outside, so
 * that a path or link can lead from one into the other. The write tests derive from it and also
 * compare the complete folder listing, which shows whether a failed or finished write left
 * anything behind. Refusals are checked by status or message as well as by the state of the files
 * afterwards.
 */
#include "engine/files/FileSafety.h"

#include "support/HostileFiles.h"
#include "support/ScopedFileSizeLimit.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <sys/fsuid.h>
#include <sys/resource.h>
#include <unistd.h>

namespace
{
using namespace korvane::test;
using FileSafety::ReadStatus;

TEST (FileSafety, SafeNamesArePlainVisibleNames)
{
    for (const char* good : {"MidiMachine", "Cabinets", "My Patch 1", "a.b", "name.", "x..y", "-", "~"})
        EXPECT_TRUE (FileSafety::isSafeName (good)) << good;
    // These go through fromUTF8 because juce::String's plain char constructor expects ASCII.
    for (const char* utf8 : {"Gitarrenkl\xc3\xa4nge", "\xe3\x82\xae\xe3\x82\xbf\xe3\x83\xbc", "\xf0\x9f\x8e\xb8 riff"})
        EXPECT_TRUE (FileSafety::isSafeName (juce::String::fromUTF8 (utf8))) << utf8;

    // The position of a dot matters: "..." and ".hidden" begin with one and are refused, while
    // "name." and "x..y" above pass. Both kinds of slash are refused, and so are control
    // characters, including 0x7f.
    for (const char* bad : {"", ".", "..", "...", ".hidden", "a/b", "/", "/tmp", "../x", "a\\b", "tab\there", "line\n",
                            "\x01", "del\x7f", "end\x1f"})
        EXPECT_FALSE (FileSafety::isSafeName (bad)) << bad;
}

//==============================================================================
class FileSafetyFolders : public ::testing::Test
{
protected:
    // A failed ASSERT in here makes gtest skip the test body, so the tests can rely on both
    // folders and their files being there.
    void SetUp() override
    {
        // Resolved once, so that expected paths compare equal to what the helper returns.
        root = juce::File (std::filesystem::canonical (temporary.getFile().getFullPathName().toStdString()).string());
        inside = root.getChildFile ("Inside");
        outside = root.getChildFile ("Outside");
        ASSERT_TRUE (inside.createDirectory() && outside.createDirectory());
        ASSERT_TRUE (inside.getChildFile ("a.txt").replaceWithText ("inside"));
        ASSERT_TRUE (outside.getChildFile ("b.txt").replaceWithText ("outside"));
    }

    // Also takes paths of several parts, such as "New/Deeper/new.txt", and creates nothing.
    juce::File in (const juce::String& path) const { return inside.getChildFile (path); }

    TemporaryFolder temporary;
    juce::File root, inside, outside;
};

TEST_F (FileSafetyFolders, ResolveInsideFollowsEveryLink)
{
    const auto secret = outside.getChildFile ("b.txt");
    ASSERT_TRUE (makeLink (secret, in ("file-link.txt")));
    ASSERT_TRUE (makeLink (outside, in ("linked-folder")));
    ASSERT_TRUE (makeLink (secret, in ("chain-end")));
    // The first hop, from chain-start.txt to chain-end, stays inside; only the second leaves.
    // Looking at a single hop would miss it.
    ASSERT_TRUE (makeLink (in ("chain-end"), in ("chain-start.txt")));
    ASSERT_TRUE (makeLink (in ("a.txt"), in ("stays.txt")));
    // The link is made before its target: a symbolic link stores a path, which need not exist yet.
    ASSERT_TRUE (makeLink (in ("Sub"), in ("sub-link")));
    ASSERT_TRUE (in ("Sub").createDirectory());
    ASSERT_TRUE (makeLink (outside.getChildFile ("none.txt"), in ("dangling.txt")));
    ASSERT_TRUE (makeLink (inside, root.getChildFile ("FolderLink")));

    const struct
    {
        const char* what;
        // An accepted path is expected with its links already followed, even where the last part
        // is missing: sub-link/new.txt must come back as Sub/new.txt.
        juce::File folder, path, expected; // expected empty: refused
    } cases[] = {
        {"plain file", inside, in ("a.txt"), in ("a.txt")},
        {"dot-dot out", inside, juce::File (inside.getFullPathName() + "/../Outside/b.txt"), {}},
        {"dot-dot back in", inside, juce::File (inside.getFullPathName() + "/Sub/../a.txt"), in ("a.txt")},
        {"absolute outside", inside, secret, {}},
        {"link to a file outside", inside, in ("file-link.txt"), {}},
        {"linked folder leading out", inside, in ("linked-folder/b.txt"), {}},
        {"missing file under a linked folder leading out", inside, in ("linked-folder/new.txt"), {}},
        {"chain of two links leading out", inside, in ("chain-start.txt"), {}},
        {"link that stays inside", inside, in ("stays.txt"), in ("a.txt")},
        {"linked folder that stays inside", inside, in ("sub-link/new.txt"), in ("Sub/new.txt")},
        {"missing file inside", inside, in ("new.txt"), in ("new.txt")},
        {"missing folders inside", inside, in ("New/Deeper/new.txt"), in ("New/Deeper/new.txt")},
        {"link leading nowhere", inside, in ("dangling.txt"), {}},
        {"below a file", inside, in ("a.txt/x"), {}},
        {"the folder itself", inside, inside, {}},
        {"folder reached through a link", root.getChildFile ("FolderLink"), root.getChildFile ("FolderLink/a.txt"),
         in ("a.txt")},
        {"missing folder", root.getChildFile ("Nowhere"), root.getChildFile ("Nowhere/a.txt"), {}},
        {"no folder", juce::File(), in ("a.txt"), {}},
        {"no path", inside, juce::File(), {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ (FileSafety::resolveInside (c.folder, c.path), c.expected) << c.what;
}

TEST_F (FileSafetyFolders, ReadsOnlyRegularFilesInsideAndNeverPastTheCap)
{
    // The cap passed below is 1024 bytes and is inclusive: 1024 are read, 1025 are refused.
    ASSERT_TRUE (in ("at-cap.txt").replaceWithText (juce::String::repeatedString ("x", 1024)));
    ASSERT_TRUE (in ("big.txt").replaceWithText (juce::String::repeatedString ("x", 1025)));
    // Expected as outside rather than notAFile, because the link is followed before the kind of
    // file is judged. The same device reached with /dev as its folder gives notAFile.
    ASSERT_TRUE (makeLink (juce::File ("/dev/zero"), in ("zero.txt")));
    ASSERT_TRUE (makeFifo (in ("pipe.txt")));
    ASSERT_TRUE (in ("Sub").createDirectory());

    const struct
    {
        juce::File folder, path;
        ReadStatus status;
        juce::String error;
    } cases[] = {
        {inside, in ("a.txt"), ReadStatus::ok, {}},
        {inside, in ("at-cap.txt"), ReadStatus::ok, {}},
        {inside, in ("big.txt"), ReadStatus::tooLarge, "big.txt is larger than 1 KB"},
        {inside, in ("zero.txt"), ReadStatus::outside,
         in ("zero.txt").getFullPathName() + " is not inside " + inside.getFullPathName()},
        {juce::File ("/dev"), juce::File ("/dev/zero"), ReadStatus::notAFile, "/dev/zero is not a regular file"},
        {inside, in ("Sub"), ReadStatus::notAFile, in ("Sub").getFullPathName() + " is not a regular file"},
        {inside, in ("missing.txt"), ReadStatus::missing, in ("missing.txt").getFullPathName() + " does not exist"},
        {inside, outside.getChildFile ("b.txt"), ReadStatus::outside,
         outside.getChildFile ("b.txt").getFullPathName() + " is not inside " + inside.getFullPathName()},
        // Reports size 0 but yields more: refused by what it yields.
        {juce::File ("/proc/self"), juce::File ("/proc/self/maps"), ReadStatus::tooLarge, "maps is larger than 1 KB"},
    };
    for (const auto& c : cases)
    {
        juce::String text, error;
        EXPECT_EQ (FileSafety::readInside (c.folder, c.path, 1024, text, error), c.status) << c.path.getFullPathName();
        EXPECT_EQ (error, c.error);
        // Whatever the reason for a refusal, no partial text may be handed back, not even the
        // first 1024 bytes of a file that is too large.
        EXPECT_EQ (text, c.status == ReadStatus::ok ? c.path.loadFileAsString() : juce::String());
    }

    // No writer ever opens the FIFO: a blocking open or read would wait for ever.
    juce::String text, error;
    // Starts as a value the check below does not accept, so the test passes only if the call
    // really stored its result.
    ReadStatus status = ReadStatus::ok;
    EXPECT_TRUE (finishesWithoutBlocking (
        in ("pipe.txt"), [&] { status = FileSafety::readInside (inside, in ("pipe.txt"), 1024, text, error); }));
    EXPECT_EQ (status, ReadStatus::notAFile);
}

//==============================================================================
class AtomicWrites : public FileSafetyFolders
{
protected:
    /** Every entry of the folder, hidden ones included. */
    static juce::StringArray entriesOf (const juce::File& folder)
    {
        juce::StringArray names;
        for (const auto& entry :
             juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
            names.add (entry.getFile().getFileName());
        // Directory order is unspecified, so the names are sorted to compare with a fixed list.
        // Case is ignored: "a.txt" comes before "Folder", which a plain comparison would turn
        // round.
        names.sort (true);
        return names;
    }

    static std::vector<char> bytes (size_t size) { return std::vector<char> (size, 'n'); }
};

TEST_F (AtomicWrites, ReplacesTheFileKeepingItsPermissions)
{
    const auto target = in ("a.txt");
    // Sets a bit that a newly made file would not normally have, so permissions that were not
    // carried over to the replacement would show.
    ASSERT_TRUE (target.setExecutePermission (true));
    const auto modeBefore = std::filesystem::status (target.getFullPathName().toStdString()).permissions();

    EXPECT_TRUE (FileSafety::writeAtomically (target, "new text").wasOk());
    EXPECT_EQ (target.loadFileAsString(), "new text");
    EXPECT_EQ (std::filesystem::status (target.getFullPathName().toStdString()).permissions(), modeBefore);

    // A null pointer is valid together with size 0 and gives an empty file.
    EXPECT_TRUE (FileSafety::writeAtomically (in ("fresh.bin"), nullptr, 0).wasOk());
    EXPECT_TRUE (in ("fresh.bin").existsAsFile());
    EXPECT_EQ (in ("fresh.bin").getSize(), 0);
    EXPECT_EQ (entriesOf (inside), juce::StringArray ({"a.txt", "fresh.bin"}));
}

TEST_F (AtomicWrites, AFailedWriteLeavesTheOldFileAndNoTemporary)
{
    ASSERT_TRUE (in ("Folder").createDirectory());
    ASSERT_TRUE (in ("Folder/kept.txt").replaceWithText ("kept"));

    // The rename fails: a file cannot replace a folder.
    auto result = FileSafety::writeAtomically (in ("Folder"), "text");
    EXPECT_TRUE (result.failed());
    EXPECT_EQ (result.getErrorMessage(), "Could not write " + in ("Folder").getFullPathName() + ": Is a directory");
    EXPECT_EQ (in ("Folder/kept.txt").loadFileAsString(), "kept");

    // The folder does not exist: nothing is made.
    result = FileSafety::writeAtomically (in ("Missing/new.txt"), "text");
    EXPECT_TRUE (result.getErrorMessage().startsWith ("Could not write " + in ("Missing/new.txt").getFullPathName()));
    EXPECT_FALSE (in ("Missing").exists());

    // The disk fills up half-way (a file-size limit works for every user, root included).
    const auto large = bytes (65536);
    {
        // The limit lets 4096 of the 65536 bytes through, so the write fails after it has begun.
        // The braces destroy the limit object before the checks run.
        const korvane::test::ScopedFileSizeLimit fullDisk (4096);
        ASSERT_TRUE (fullDisk.isActive());
        result = FileSafety::writeAtomically (in ("a.txt"), large.data(), large.size());
    }
    EXPECT_TRUE (result.getErrorMessage().endsWith ("File too large")) << result.getErrorMessage();
    EXPECT_EQ (in ("a.txt").loadFileAsString(), "inside");

    // Covers all three failures at once: no temporary remains, hidden ones included, and Missing
    // was not created.
    EXPECT_EQ (entriesOf (inside), juce::StringArray ({"a.txt", "Folder"}));
}

TEST_F (AtomicWrites, AReadOnlyFolderKeepsItsFile)
{
    // Only the folder loses its write permission. An ordinary user who owns a.txt could still
    // write straight into it; what is denied is making a new entry beside it.
    ASSERT_TRUE (inside.setReadOnly (true));

    // Root writes whatever the permissions say; as another file-system user (on this thread only, and
    // given back below) the folder is read-only for it as well.
    const bool asRoot = ::geteuid() == 0;
    if (asRoot)
        ::setfsuid (65534);
    const auto result = FileSafety::writeAtomically (in ("a.txt"), "text");
    // Must come before the folder is made writable again, since changing its mode takes the
    // owner's identity or root's.
    if (asRoot)
        ::setfsuid (0);
    // Undone before the checks, because an ordinary user cannot delete entries from a read-only
    // folder.
    inside.setReadOnly (false);

    EXPECT_TRUE (result.getErrorMessage().endsWith ("Permission denied")) << result.getErrorMessage();
    EXPECT_EQ (in ("a.txt").loadFileAsString(), "inside");
    EXPECT_EQ (entriesOf (inside), juce::StringArray ({"a.txt"}));
}
} // namespace

TEST_F (AtomicWrites, ACopyStreamsTheWholeFileAndRefusesWhatIsNoRegularFile)
{
    // Larger than the pieces it is copied in, with a last piece of another size.
    std::vector<char> big (200000);
    // Neighbouring bytes differ and the values wrap: index 1 gives 7, index 37 gives 259, stored
    // as 3. Zero bytes occur too, so data handled as text would not compare equal.
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = (char) (i * 7);
    ASSERT_TRUE (in ("big.bin").replaceWithData (big.data(), big.size()));
    ASSERT_TRUE (FileSafety::copyAtomically (in ("big.bin"), in ("a.txt")).wasOk());
    juce::MemoryBlock copied;
    ASSERT_TRUE (in ("a.txt").loadFileAsData (copied));
    EXPECT_EQ (copied, juce::MemoryBlock (big.data(), big.size()));

    // A link or a FIFO as the source is refused, and the target stays as it was.
    ASSERT_TRUE (in ("big.bin").createSymbolicLink (in ("link.bin"), true));
    // Mode 0600 lets the owner read the FIFO, so its refusal is due to its kind and not to its
    // permissions.
    ASSERT_EQ (::mkfifo (in ("pipe.bin").getFullPathName().toRawUTF8(), 0600), 0);
    for (const auto* source : {"link.bin", "pipe.bin", "missing.bin"})
    {
        // link.bin leads to big.bin, whose content a.txt already holds, so for the link it is the
        // message that tells a refusal from a copy.
        const auto result = FileSafety::copyAtomically (in (source), in ("a.txt"));
        EXPECT_TRUE (result.getErrorMessage().startsWith ("Could not read " + in (source).getFullPathName()))
            << source << ": " << result.getErrorMessage();
    }
    // Still 200000 bytes: the target was not emptied before the source turned out to be unusable.
    EXPECT_EQ (in ("a.txt").getSize(), (juce::int64) big.size());
    EXPECT_EQ (entriesOf (inside), juce::StringArray ({"a.txt", "big.bin", "link.bin", "pipe.bin"}));
}
