// The rules every kind of file in the user folder's children shares, run over every row of the table: names
// that stay inside, links resolved, writes that keep the old file, the first free name, renames that never
// overwrite, the listing, and the start-up sweep that finds what an interrupted write left of any kind.
#include "app/controller/CheckedFolder.h"
#include "app/controller/UserFolder.h"
#include "support/ScopedFileSizeLimit.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

namespace
{
// Runs once for each kind of child folder, inside a temporary folder of its own. The second
// temporary folder is the place that no operation may reach.
struct CheckedFolderTest : ::testing::TestWithParam<const UserFolderChild*>
{
    void SetUp() override { ASSERT_TRUE (folder().createDirectory()); }

    const UserFolderChild& kind() const { return *GetParam(); }
    juce::File folder() const { return root.getFile().getChildFile (kind().name); }
    // Some kinds have an empty extension, in which case the name stays as it is.
    juce::String withExtension (const juce::String& name) const { return name + kind().extension; }

    // Writes straight to disk without asking CheckedFolder, so that a test can plant files the
    // class itself would refuse, such as hidden ones.
    juce::File put (const juce::String& path, const juce::String& text = "x") const
    {
        const auto file = folder().getChildFile (path);
        EXPECT_TRUE (file.getParentDirectory().createDirectory());
        EXPECT_TRUE (file.replaceWithText (text));
        return file;
    }

    korvane::test::TemporaryFolder root{"korvane-checked"};
    korvane::test::TemporaryFolder outside{"korvane-outside"};
    // The folder is handed over as a function, which creates it if need be before it returns it.
    CheckedFolder files{kind(), [this]
                        {
                            folder().createDirectory();
                            return folder();
                        }};
};

TEST_P (CheckedFolderTest, NamesAndPathsNeverLeaveTheFolder)
{
    ASSERT_TRUE (outside.getFile().getChildFile ("Foreign").replaceWithText ("not ours"));
    // createSymbolicLink is called on the target and is given the place of the link, so this puts
    // a link named Linked inside the folder that leads to Foreign outside.
    ASSERT_TRUE (outside.getFile().getChildFile ("Foreign").createSymbolicLink (
        folder().getChildFile (withExtension ("Linked")), true));
    ASSERT_TRUE (outside.getFile().createSymbolicLink (folder().getChildFile ("Out"), true));

    EXPECT_EQ (files.getFile ("05 Clean"), folder().getChildFile (withExtension ("05 Clean")));
    // A refused name gives an empty File. Besides separators, hidden names and a line break, this
    // covers a plain name whose file turns out to be a link that leads outside.
    for (auto* name : {"../x", "a/b", "", ".hidden", "line\nbreak", "..", "a\\b", "Linked"})
        EXPECT_EQ (files.getFile (name), juce::File()) << name;
    // Out/x looks harmless as text and leaves the folder through the linked directory, so checking
    // the text for ".." would not be enough.
    for (auto* path : {"../x", "Out/x", "/tmp/x", "Linked"})
        EXPECT_EQ (files.getFileAtPath (path), juce::File()) << path;

    // Only a kind with sub-folders keeps files in them: the start-up sweep looks there for no other kind.
    const auto deep = folder().getChildFile (withExtension ("Sub/Deep"));
    EXPECT_EQ (files.getFileAtPath ("Sub/Deep"), kind().hasSubFolders ? deep : juce::File());
    // Nothing has created Sub so far, so for a kind with sub-folders the write has to make the
    // missing folder too.
    EXPECT_EQ (files.write (deep, "x").wasOk(), kind().hasSubFolders);

    // These files are built without getFile, as a caller with a path from elsewhere might do. So
    // holds, write and remove each have to check the file themselves.
    for (const auto& file : {folder().getChildFile (withExtension ("Linked")), folder().getChildFile ("Out/x"),
                             outside.getFile().getChildFile ("New")})
    {
        EXPECT_FALSE (files.holds (file)) << file.getFullPathName();
        EXPECT_TRUE (files.write (file, "over").failed()) << file.getFullPathName();
        EXPECT_FALSE (files.remove (file)) << file.getFullPathName();
    }
    // A write that followed a link would have changed Foreign or left an x or a New outside.
    EXPECT_EQ (outside.getFile().getChildFile ("Foreign").loadFileAsString(), "not ours");
    EXPECT_FALSE (outside.getFile().getChildFile ("x").exists());
    EXPECT_FALSE (outside.getFile().getChildFile ("New").exists());
}

TEST_P (CheckedFolderTest, WritesKeepTheOldFileAndNeverOverwriteWhenAskedNotTo)
{
    const auto one = files.getFile ("One");
    const auto two = files.getFile ("Two");
    ASSERT_TRUE (files.create (one, "1", 1).wasOk());
    // create takes the text and its number of bytes, and it must refuse a file that exists, while
    // write may replace one.
    EXPECT_TRUE (files.create (one, "again", 5).failed());
    ASSERT_TRUE (files.write (two, "2").wasOk());
    EXPECT_EQ (one.loadFileAsString(), "1");

    {
        // A limit of 1024 bytes makes the write of 8192 fail as it would on a full disk. It ends
        // with the braces, before the files are read back.
        const korvane::test::ScopedFileSizeLimit fullDisk (1024);
        ASSERT_TRUE (fullDisk.isActive());
        EXPECT_TRUE (files.write (two, juce::String::repeatedString ("x", 8192)).failed());
    }
    EXPECT_EQ (two.loadFileAsString(), "2");
    EXPECT_EQ (folder().getNumberOfChildFiles (juce::File::findFiles | juce::File::ignoreHiddenFiles, "*"), 2);
    // Temporary files have names that start with a dot, so the count of visible files above would
    // miss them.
    EXPECT_EQ (folder().getNumberOfChildFiles (juce::File::findFiles, ".*"), 0) << "no temporary file stays";

    // Three refusals: the target exists, the source is missing, and the target lies outside. One
    // must survive them all for the rename after them to work.
    EXPECT_FALSE (files.rename (one, two));
    EXPECT_FALSE (files.rename (files.getFile ("Missing"), files.getFile ("Three")));
    EXPECT_FALSE (files.rename (one, outside.getFile().getChildFile ("Escaped")));
    EXPECT_TRUE (files.rename (one, files.getFile ("Three")));
    EXPECT_EQ (files.getFile ("Three").loadFileAsString(), "1");
    EXPECT_TRUE (files.remove (files.getFile ("Three")));
    EXPECT_FALSE (files.remove (files.getFile ("Three")));
    EXPECT_FALSE (outside.getFile().getChildFile ("Escaped").exists());

    // Two is taken, so a number is added before the extension. Four is free and keeps its plain
    // name.
    EXPECT_EQ (files.getFirstFreeFile ("Two"), folder().getChildFile (withExtension ("Two(2)")));
    EXPECT_EQ (files.getFirstFreeFile ("Four"), folder().getChildFile (withExtension ("Four")));
}

TEST_P (CheckedFolderTest, ListsItsVisibleFilesOfItsKindInNaturalOrder)
{
    // b10 is made first and would also come first in plain text order, so only a comparison by
    // number gives b9 before b10.
    put (withExtension ("b10"));
    put (withExtension ("b9"));
    put (withExtension (".hidden"));
    put ("notes.other");
    put (withExtension ("Sub/Deep"));
    put (withExtension (".git/Hidden"));
    ASSERT_TRUE (outside.getFile().getChildFile ("Foreign").replaceWithText ("not ours"));
    ASSERT_TRUE (outside.getFile().getChildFile ("Foreign").createSymbolicLink (
        folder().getChildFile (withExtension ("Linked")), true));
    // This file shares its name with the linked folder made next. It must be listed, while what
    // lies behind the link must not.
    put (withExtension ("Elsewhere/Out"));
    ASSERT_TRUE (outside.getFile().createSymbolicLink (folder().getChildFile ("Out"), true));

    const auto namesOf = [this] (CheckedFolder::Depth depth)
    {
        juce::StringArray names;
        for (const auto& file : files.listFiles (depth))
            names.add (files.getName (file));
        return names;
    };

    juce::StringArray direct{"b9", "b10"};
    // A kind without an extension accepts any visible file, so notes.other belongs to it.
    if (juce::String (kind().extension).isEmpty())
        direct = {"b9", "b10", "notes.other"};
    EXPECT_EQ (namesOf (CheckedFolder::Depth::directlyInside), direct);
    if (kind().hasSubFolders)
    {
        // Names are paths relative to the folder, without the extension. Files directly inside
        // come before those of sub-folders, and .git is left out with what it holds.
        EXPECT_EQ (namesOf (CheckedFolder::Depth::withSubFolders),
                   juce::StringArray ({"b9", "b10", "Elsewhere/Out", "Sub/Deep"}));
    }
}

// The kinds come from the table, so a new row is tested without a change here. Its name becomes
// part of the test's name and has to be unique and free of characters that GoogleTest refuses.
INSTANTIATE_TEST_SUITE_P (EveryKind, CheckedFolderTest, ::testing::ValuesIn (UserFolderChildren::all),
                          [] (const auto& info) { return std::string (info.param->name); });

//==============================================================================
TEST (UserFolderSweep, WhatAnInterruptedWriteOfAnyKindLeftIsRemovedAtStart)
{
    const korvane::test::TemporaryFolder root{"korvane-sweep"};
    const auto userFolder = root.getFile().getChildFile ("Brevanta");
    // The leftovers are made during this test, so their time is set back an hour to make them look
    // like the remains of an earlier run.
    const auto old = juce::Time::getCurrentTime() - juce::RelativeTime::hours (1);

    juce::Array<juce::File> leftovers;
    {
        // This user folder lives until the closing brace, so the one made below acts as the next
        // start of the program.
        UserFolder user (userFolder, "Korvane");
        for (const auto* kind : UserFolderChildren::all)
        {
            const CheckedFolder files (*kind, [&user, kind] { return user.getChild (*kind); });
            // Wherever the kind may write: directly in its folder, and in a sub-folder when it has them.
            juce::Array<juce::File> targets{files.getFile ("Written")};
            if (kind->hasSubFolders)
                targets.add (files.getFileAtPath ("Helpers/Deeper/Written"));
            for (const auto& target : targets)
            {
                // A real write comes first because it creates the folders, Helpers/Deeper
                // included, in which the leftover is then placed beside its target.
                ASSERT_TRUE (files.write (target, "x").wasOk()) << target.getFullPathName();
                // The target's file name with a dot in front and an id and .tmp behind: the sweep
                // has to know a leftover by this form.
                const auto leftover = target.getSiblingFile ("." + target.getFileName() + ".1a2b3c4d5e6f7a8b.tmp");
                ASSERT_TRUE (leftover.replaceWithText ("half"));
                ASSERT_TRUE (leftover.setLastModificationTime (old));
                leftovers.add (leftover);
            }
        }
    }

    UserFolder user (userFolder, "Korvane");
    const auto log = userFolder.getChildFile ("Korvane Log Standalone.txt");
    // The log must be open before the checks, since each removal has to be reported in it with the
    // full path of the file.
    user.openLog (log, "Korvane 2.0.4 - Standalone 64-bit");
    for (const auto& leftover : leftovers)
    {
        EXPECT_FALSE (leftover.exists()) << leftover.getFullPathName();
        EXPECT_TRUE (log.loadFileAsString().contains ("Removed the leftover of an interrupted save: " +
                                                      leftover.getFullPathName()));
    }
}

} // namespace
