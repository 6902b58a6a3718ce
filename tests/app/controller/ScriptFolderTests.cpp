// The script folder's file rules without any page: listing, reading and writing scripts, the first free
// name, and where a typed rename may lead.
#include "app/controller/ScriptFolder.h"

#include "engine/files/UserFolderChildren.h"
#include "engine/plugins/scripting/LuaAPI.h"
#include "tests/support/ScopedFileSizeLimit.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

namespace
{
// Two temporary folders stand side by side: root holds the script folder, and outside holds what
// links and paths must not reach.
class ScriptFolderTest : public ::testing::Test
{
protected:
    // Makes missing parent folders first, so a test can name a nested path in one go. It uses
    // EXPECT because ASSERT cannot be used in a function that returns a value.
    juce::File put (const juce::String& path, const juce::String& text)
    {
        const auto file = root.getFile().getChildFile (path);
        file.getParentDirectory().createDirectory();
        EXPECT_TRUE (file.replaceWithText (text));
        return file;
    }

    juce::StringArray shownNames() const
    {
        juce::StringArray names;
        for (const auto& file : scripts.listScripts())
            names.add (scripts.getShownName (file));
        return names;
    }

    // Raw bytes rather than text, so that a closing zero byte is seen too.
    static juce::MemoryBlock bytesOf (const juce::File& file)
    {
        juce::MemoryBlock block;
        file.loadFileAsData (block);
        return block;
    }

    korvane::test::TemporaryFolder root{"korvane-scripts"};
    korvane::test::TemporaryFolder outside{"korvane-outside"};
    // Built from root, which therefore has to be declared above it: members are initialised in the
    // order of their declaration.
    ScriptFolder scripts{UserFolderChildren::midiMachine, root.getFile().getChildFile ("MidiMachine")};
};

TEST_F (ScriptFolderTest, ListsTheScriptsInsideTheFolderInNaturalOrder)
{
    // Nothing in the test made this folder; it comes with the ScriptFolder.
    EXPECT_TRUE (scripts.getFolder().isDirectory());
    put ("MidiMachine/b10.lua", "");
    put ("MidiMachine/b9.lua", "");
    put ("MidiMachine/Helpers/Chords.lua", "");
    put ("MidiMachine/notes.txt", "");
    // One file is reachable by two links, a link to the script itself and one to its folder. A
    // listing that followed either would show "Linked" or "Out/Foreign".
    const auto foreign = outside.getFile().getChildFile ("Foreign.lua");
    ASSERT_TRUE (foreign.replaceWithText ("-- not ours"));
    ASSERT_TRUE (foreign.createSymbolicLink (scripts.getFolder().getChildFile ("Linked.lua"), true));
    ASSERT_TRUE (outside.getFile().createSymbolicLink (scripts.getFolder().getChildFile ("Out"), true));

    // Natural order compares 9 and 10 as numbers, where plain text order would put "b10" first.
    // The extension is left out, the subfolder stays in the name, and notes.txt is no script.
    EXPECT_EQ (shownNames(), juce::StringArray ({"b9", "b10", "Helpers/Chords"}));
}

TEST_F (ScriptFolderTest, WritesTheTextWithOneZeroByteAndReadsItBackAsTheEngineDoes)
{
    const auto file = scripts.getFolder().getChildFile ("Sub/Echo.lua");
    // The folder Sub does not exist yet, so writeScript has to make it.
    ASSERT_TRUE (scripts.writeScript (file, juce::CharPointer_UTF8 ("-- \xc3\xa9\n")).wasOk());
    const auto bytes = bytesOf (file);
    // Three bytes for "-- ", two for the accented letter and one for the line end make 6; the
    // seventh is the literal's own terminating zero.
    EXPECT_EQ (bytes, juce::MemoryBlock ("-- \xc3\xa9\n", 7));

    juce::String text, error;
    ASSERT_TRUE (scripts.readScript (file, text, error));
    EXPECT_EQ (text, juce::String (juce::CharPointer_UTF8 ("-- \xc3\xa9\n")));
    EXPECT_TRUE (error.isEmpty());

    // A missing script reads as an empty one, as the engine runs it.
    EXPECT_TRUE (scripts.readScript (scripts.getFolder().getChildFile ("None.lua"), text, error));
    // The variable still held the script read above, so the call must have cleared it.
    EXPECT_TRUE (text.isEmpty());
    EXPECT_TRUE (error.isEmpty());
}

TEST_F (ScriptFolderTest, RefusesToReadOrWriteWhatIsNotItsOwn)
{
    std::string big;
    // Stops at the first size above the limit, so the file is too large by less than one line.
    while (big.size() <= (size_t) LuaAPI::maxScriptFileBytes)
        big += "-- a line of a script far too large for the editor\n";
    const auto bigFile = put ("MidiMachine/Big.lua", juce::String (big));
    const auto foreign = outside.getFile().getChildFile ("Foreign.lua");
    ASSERT_TRUE (foreign.replaceWithText ("-- not ours"));
    const auto link = scripts.getFolder().getChildFile ("Linked.lua");
    ASSERT_TRUE (foreign.createSymbolicLink (link, true));

    // Both files lie under the script folder by their path; one is refused for its size, the other
    // because it is a link that leads out.
    for (const auto& file : {bigFile, link})
    {
        juce::String text, error;
        EXPECT_FALSE (scripts.readScript (file, text, error)) << file.getFullPathName();
        EXPECT_TRUE (text.isEmpty());
        EXPECT_TRUE (error.isNotEmpty());
    }

    EXPECT_TRUE (scripts.writeScript (link, "-- over").failed());
    EXPECT_TRUE (scripts.writeScript (outside.getFile().getChildFile ("New.lua"), "-- x").failed());
    // A write through the link would have changed this file, so the failed result alone is not
    // enough.
    EXPECT_EQ (foreign.loadFileAsString(), "-- not ours");
    EXPECT_FALSE (outside.getFile().getChildFile ("New.lua").exists());
}

TEST_F (ScriptFolderTest, AFailedWriteKeepsTheOldScript)
{
    const auto file = scripts.getFolder().getChildFile ("Keep.lua");
    ASSERT_TRUE (scripts.writeScript (file, "-- old\n").wasOk());
    const auto before = bytesOf (file);
    {
        // The old script is written before the limit begins, since its own 7 characters would not
        // fit into 4 bytes. The scope lifts the limit again before the file is compared.
        const korvane::test::ScopedFileSizeLimit limit (4);
        if (! limit.isActive())
            GTEST_SKIP() << "no file size limit here";
        const auto result = scripts.writeScript (file, "-- a much longer new text\n");
        EXPECT_TRUE (result.failed());
        EXPECT_TRUE (result.getErrorMessage().isNotEmpty());
    }
    EXPECT_EQ (bytesOf (file), before);
    // The old script is the only file, so the failed write left no partial or temporary one beside
    // it.
    EXPECT_EQ (scripts.getFolder().getNumberOfChildFiles (juce::File::findFiles), 1);
}

TEST_F (ScriptFolderTest, NewScriptsTakeTheFirstFreeNumberedName)
{
    const auto folder = scripts.getFolder();
    // The plain name comes first and numbering starts at 2. The call only proposes a file, so the
    // test creates each one before it asks for the next.
    EXPECT_EQ (scripts.getFirstFreeFile ("My MIDI Machine"), folder.getChildFile ("My MIDI Machine.lua"));
    put ("MidiMachine/My MIDI Machine.lua", "");
    EXPECT_EQ (scripts.getFirstFreeFile ("My MIDI Machine"), folder.getChildFile ("My MIDI Machine(2).lua"));
    put ("MidiMachine/My MIDI Machine(2).lua", "");
    EXPECT_EQ (scripts.getFirstFreeFile ("My MIDI Machine"), folder.getChildFile ("My MIDI Machine(3).lua"));
}

TEST_F (ScriptFolderTest, ARenameStaysInsideTheFolder)
{
    ASSERT_TRUE (outside.getFile().createSymbolicLink (scripts.getFolder().getChildFile ("Out"), true));
    const auto folder = scripts.getFolder();

    // Outer spaces go and the extension is replaced: "  Echo.old " becomes Echo.lua. A slash may
    // lead into a subfolder that does not exist yet.
    const std::pair<const char*, juce::File> accepted[] = {
        {"Tests/Echo", folder.getChildFile ("Tests/Echo.lua")},
        {"  Echo.old ", folder.getChildFile ("Echo.lua")},
        {"Echo", folder.getChildFile ("Echo.lua")},
    };
    for (const auto& [path, expected] : accepted)
    {
        juce::String error;
        EXPECT_EQ (scripts.resolveRenameTarget (path, error), expected) << path;
        EXPECT_TRUE (error.isEmpty()) << path;
    }

    // "Tests/../../x" begins inside but climbs one level too far, and "Out/escape" has no dots at
    // all yet leaves through the link made above.
    for (const auto* path :
         {"", "../x", "../../x", "/tmp/korvane-abs", "bad\x01name", "Out/escape", ".hidden", "Tests/../../x"})
    {
        juce::String error;
        // A refusal is an empty File together with a reason; the accepted paths above leave the
        // reason empty.
        EXPECT_EQ (scripts.resolveRenameTarget (path, error), juce::File()) << path;
        EXPECT_TRUE (error.isNotEmpty()) << path;
    }
}
} // namespace
