// The MIDI Machine script editor page on the real controller, main component and Lua MIDI processor,
// with its script folder in a fresh user folder: opening, New, leaving a script, Apply, Delete, Rename
// (and the names it refuses), the console, the keyboard, and a script played through the player.
#include "app/controller/KnownPluginLists.h"
#include "app/controller/OrderedPlugins.h"
#include "app/shell/MainAppWindow.h"
#include "engine/core/CadenzorEngine.h"
#include "engine/files/UserFolderChildren.h"
#include "engine/player/PluginSlot.h"
#include "engine/plugins/PluginManager.h"
#include "engine/plugins/scripting/LuaMidiProcessor.h"
#include "pages/ProgramPages.h"
#include "pages/editor/VSTEditorViewport.h"
#include "pages/scripting/MidiMachineMode.h"
#include "pages/sections/MIDIMachineComponent.h"
#include "support/TemporaryFolder.h"
#include "support/pages/EngineChordPlayer.h"
#include "support/pages/MainComponentFixture.h"
#include "support/ui/ComponentTesting.h"
#include "ui/help/HelpRegistry.h"
#include "ui/lookandfeel/KVLookAndFeel.h"

#include <gtest/gtest.h>

namespace
{
using korvane::test::MainComponentTest;

// Base of the page tests. MainComponentTest supplies the controller and main component, the
// constructor empties the script folder, and openPage() then builds the page over it. The helpers
// drive the page by calling its handlers directly, so a click, a typed text or a timer tick has
// taken effect when the helper returns. Notes are the exception: they reach the script when
// runBlocks() runs the engine. Files a page should list from the start must be written before
// openPage().
class MidiMachineModeTest : public MainComponentTest
{
protected:
    MidiMachineModeTest()
    {
        // The registry is one object for the whole process, and a test below compares its full
        // list of shown requests, so requests left by an earlier test would make it fail.
        HelpRegistry::getInstance().reset();
        // The controller writes its built-in machines at start; these tests start from an empty folder.
        folder = controller->getUserDirectory (UserFolderChildren::midiMachine);
        // This removes the folder itself as well as its contents, so it has to be created again
        // before a script is written or the page lists it.
        folder.deleteRecursively();
        folder.createDirectory();
        makeMain();
    }

    ~MidiMachineModeTest() override
    {
        // The page goes before the registry is cleared and while the main component and controller
        // it was given still exist. Reset the other way round, the registry could be filled or
        // used again by a page that is still open.
        page.reset();
        HelpRegistry::getInstance().reset();
    }

    MidiMachineMode& openPage()
    {
        // The new page is built before the assignment destroys an old one, and closing a page
        // saves its text and empties the first machine. A test that opens the page a second time
        // therefore resets it first, or the old page would unload the new one's script.
        page = std::make_unique<MidiMachineMode> (main.get(), *controller);
        // LayoutWithTheKeyboard computes its expected bounds from this size, so the two must
        // change together.
        page->setSize (960, 600);
        return *page;
    }

    /** A script file as the editor writes it: UTF-8 and one zero byte. */
    juce::File writeScript (const juce::String& path, const juce::String& text)
    {
        const auto file = folder.getChildFile (path);
        // The path may name a subfolder, which has to exist before the file can be written.
        file.getParentDirectory().createDirectory();
        // getNumBytesAsUTF8() leaves out the terminator that toRawUTF8() points to, so the + 1
        // writes it too: "-- z\n" is 5 bytes of text and 6 bytes on disk.
        EXPECT_TRUE (file.replaceWithData (text.toRawUTF8(), text.getNumBytesAsUTF8() + 1));
        return file;
    }

    static juce::MemoryBlock bytesOf (const juce::File& file)
    {
        juce::MemoryBlock data;
        // The result is ignored on purpose of the comparison that follows: an unreadable file
        // gives an empty block, which can't equal scriptBytes(), whose result holds at least the
        // zero byte.
        file.loadFileAsData (data);
        return data;
    }

    static juce::MemoryBlock scriptBytes (const juce::String& text)
    {
        // The same bytes writeScript() puts on disk, so a file can be compared whole, its one zero
        // byte included.
        return juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8() + 1);
    }

    LuaMidiProcessor* machine() const
    {
        // Null when the first slot is empty or holds another kind of processor, hence the
        // ASSERT_NE before most uses. The pointer owns nothing: the temporary reference ends with
        // this line, so ask again after a step that may change the slot.
        return dynamic_cast<LuaMidiProcessor*> (controller->getSlotProcessor (MIDI_MACHINE_1).get());
    }

    juce::StringArray tableRows()
    {
        juce::StringArray rows;
        // Asks the page for its files and the names it shows for them, in the page's own order,
        // without reading painted table cells.
        for (const auto& file : page->getFiles())
            rows.add (page->getShownName (file));
        return rows;
    }

    /** Types text into the editor, as the user does (nothing is saved by it). */
    void type (const juce::String& text)
    {
        requireControl<juce::CodeEditorComponent> (*page, "editor").getDocument().replaceAllContent (text);
    }

    // The true makes the editor notify its listeners of the change, as typing would.
    void setText (juce::TextEditor& editor, const juce::String& text) { editor.setText (text, true); }

    /** A click as the page hears it, at once (triggerClick would wait for the message loop). */
    void click (juce::Button& button)
    {
        // A toggle button tells its listeners when its state changes, so one that is already on
        // does nothing here. Other buttons are handed straight to the page, which skips the
        // enabled check: a click on a disabled button still reaches buttonClicked().
        if (button.getClickingTogglesState())
            button.setToggleState (true, juce::sendNotificationSync);
        else
            page->buttonClicked (&button);
    }

    /** Runs engine blocks of silence; every MIDI message the device was given. */
    std::vector<juce::MidiMessage> runBlocks (int count)
    {
        auto& engine = *controller->getEngine();
        // The engine is prepared once in a test, so that a later call carries on with the same
        // notes and script state. At 44100 Hz, two blocks of 256 samples are about 11.6 ms.
        if (! prepared)
            engine.prepare (44100, 256);
        prepared = true;
        return korvane::test::runSilentBlocks (engine, count);
    }

    static bool hasNoteOn (const std::vector<juce::MidiMessage>& messages, int note)
    {
        // isNoteOn() doesn't count a note-on with velocity 0, which is a note-off in MIDI, so a
        // released key can't pass for a played one.
        return std::any_of (messages.begin(), messages.end(),
                            [note] (const juce::MidiMessage& m) { return m.isNoteOn() && m.getNoteNumber() == note; });
    }

    /** The console after one tick of the page's timer. */
    juce::String consoleAfterTick()
    {
        // The callback is called directly, so the text doesn't depend on the message loop or on
        // how much time has passed.
        page->timerCallback();
        return requireControl<juce::TextEditor> (*page, "console").getText();
    }

    juce::File folder;
    std::unique_ptr<MidiMachineMode> page;
    // Set by the first runBlocks() call, which prepares the engine; later calls see it and go
    // straight to the blocks.
    bool prepared = false;
};

//==============================================================================
TEST_F (MidiMachineModeTest, CreateMidiMachinesOpensThePageWithItsScriptInTheFirstMachineOnly)
{
    useProgramPages();
    // Replaces the main component made in the constructor, now that the program's pages have been
    // asked for. The test needs them because it casts main->getPage() to the real editor page.
    makeMain();
    // The constructor emptied the folder after the controller had started, so the list is read
    // again before the section is built from it.
    controller->getPluginLists().rescanMidiMachines();
    MIDIMachineComponent section (main.get(), *controller);
    writeScript ("Other.lua", "-- other\n");
    controller->getPluginLists().rescanMidiMachines();
    // All three machines start loaded, so the empty second and third slots at the end show that
    // they were cleared and not merely unused. The loop relies on the three slot numbers being
    // consecutive.
    for (int slot = MIDI_MACHINE_1; slot <= MIDI_MACHINE_3; ++slot)
    {
        juce::String error;
        const auto other = LuaMidiProcessor::create (folder.getChildFile ("Other.lua"), folder, error);
        controller->getPluginSlot (slot)->setProcessor (other.get(), 0);
    }

    section.buttonClicked (&requireControl<juce::TextButton> (section, "create"));
    // The click may leave its work in the message queue, so that is run before the main component
    // is asked for its page.
    runPendingMessages();
    auto* shown = dynamic_cast<MidiMachineMode*> (main->getPage());
    ASSERT_NE (shown, nullptr);
    EXPECT_EQ (main->getMode(), MainComponent::externalMode);
    ASSERT_NE (machine(), nullptr);
    EXPECT_EQ (machine()->getScriptFile(), folder.getChildFile ("My MIDI Machine.lua"));
    EXPECT_EQ (controller->getSlotProcessor (MIDI_MACHINE_2), nullptr);
    EXPECT_EQ (controller->getSlotProcessor (MIDI_MACHINE_3), nullptr);

    // Leaving the page empties the first machine again.
    main->setMode (MainComponent::advancedMode);
    runPendingMessages();
    EXPECT_EQ (controller->getSlotProcessor (MIDI_MACHINE_1), nullptr);
}

TEST_F (MidiMachineModeTest, AMachineMadeInTheEditorIsOfferedInNameOrderWhenTheSettingsPageComesBack)
{
    useProgramPages();
    makeMain();
    // Written in the reverse of name order, so the order expected below can't come from the order
    // of writing.
    writeScript ("zeta.lua", "-- z\n");
    writeScript ("Alpha.lua", "-- a\n");
    controller->getPluginLists().rescanMidiMachines();
    main->setMode (MainComponent::advancedMode);
    runPendingMessages();

    const auto sections = findControls<MIDIMachineComponent> (*main->getPage());
    ASSERT_EQ (sections.size(), 1u);
    auto& section = *sections.front();
    section.buttonClicked (&requireControl<juce::TextButton> (section, "create"));
    runPendingMessages();
    auto* editor = dynamic_cast<MidiMachineMode*> (main->getPage());
    ASSERT_NE (editor, nullptr);
    editor->buttonClicked (&requireControl<juce::TextButton> (*editor, "new"));
    // The create button has already made "My MIDI Machine.lua", so New takes the next free name,
    // number 2.
    ASSERT_EQ (editor->getSelectedFile().getFileName(), "My MIDI Machine(2).lua");
    editor->buttonClicked (&requireControl<juce::TextButton> (*editor, "apply"));

    // Back on the Settings tab, which is built while the editor is still waiting to be deleted.
    main->setMode (MainComponent::advancedMode);
    // The lists are numbered from 0, so "machine0" belongs to MIDI_MACHINE_1. No messages are run
    // between setMode() and the checks below, so they see the new page just as it was built, with
    // the old editor still waiting.
    auto& machine1 = requireControl<KVList> (*main->getPage(), "machine0");
    juce::StringArray offered;
    for (int i = 2; i < machine1.comboBox->getNumItems(); ++i) // after "None" and the web page's entry
        offered.add (machine1.comboBox->getItemText (i));
    EXPECT_EQ (offered, juce::StringArray ({"Alpha", "My MIDI Machine", "My MIDI Machine(2)", "zeta"}))
        << offered.joinIntoString (", ");
    // The editor took its machine with it: the list and its Show button agree.
    EXPECT_EQ (controller->getSlotProcessor (MIDI_MACHINE_1), nullptr);
    EXPECT_EQ (machine1.comboBox->getText(), "None");
    EXPECT_FALSE (requireControl<juce::TextButton> (*main->getPage(), "show0").isVisible());
    // Lets the waiting editor be deleted here, while the main component and controller it uses are
    // still alive.
    runPendingMessages();
}

TEST_F (MidiMachineModeTest, ARefusedEditorPageLeavesEveryMachineAsItWas)
{
    useProgramPages();
    makeMain();
    MIDIMachineComponent section (main.get(), *controller);
    writeScript ("Other.lua", "-- other\n");
    controller->getPluginLists().rescanMidiMachines();
    // Keeps a reference to each processor, so none can be freed during the test. The pointer
    // comparison at the end then proves that the very same objects are in the slots, since a new
    // processor can't have been given an old one's address.
    std::vector<VSTHostProcessor::Ptr> loaded;
    for (int slot = MIDI_MACHINE_1; slot <= MIDI_MACHINE_3; ++slot)
    {
        juce::String error;
        loaded.push_back (LuaMidiProcessor::create (folder.getChildFile ("Other.lua"), folder, error));
        controller->getPluginSlot (slot)->setProcessor (loaded.back(), 0);
    }

    // A card is up, so the main window refuses the page, which has already opened its script.
    ASSERT_TRUE (main->showMessage ("Busy", "A card", 0, nullptr));
    section.buttonClicked (&requireControl<juce::TextButton> (section, "create"));
    runPendingMessages();
    EXPECT_EQ (main->getMode(), MainComponent::advancedMode);
    // The subtraction turns the slot number into an index from 0 to 2 in the order the processors
    // were loaded.
    for (int slot = MIDI_MACHINE_1; slot <= MIDI_MACHINE_3; ++slot)
        EXPECT_EQ (controller->getSlotProcessor (slot), loaded[(size_t) (slot - MIDI_MACHINE_1)]) << slot;
}

TEST_F (MidiMachineModeTest, TheTemplateIsWrittenByteForByteWithOneZeroByte)
{
    // Lines 1 to 3 and 8 end in CR LF, the rest in LF; indents are one tab.
    const char* const lines[] = {
        "\r\n",
        "my_parameter_1 = 50\r\n",
        "my_parameter_2 = 1\r\n",
        "\n",
        "function OnNote(channel, pitch, velocity)\n",
        "\t-- for any note played, send out the exact same note\n",
        "\tNote(channel, pitch, velocity)\n",
        "end\r\n",
        "\n",
        "function OnFrame(notes)\n",
        "end\n",
        "\n",
        "function OnStart(info)\n",
        "\t-- assign a description to be displayed in the header\n",
        "\tinfo.description = \"Midi Machine can do *anything you want* as long as it's in the midi domain\"\n",
        "\tinfo.link = \"https://www.brevanta.example/midimachines\"\n",
        "\n",
        "\t-- create widgets in the user interface\n",
        "\tKnob(\"my_parameter_1\", 0, 0,100,1)\n",
        "\tList(\"my_parameter_2\",1,\"option 1\",\"option 2\",\"option 3\")\n",
        "end\n",
        "\n",
    };
    // Adjacent string literals join silently when a comma is missing, which would leave the text
    // the same but the count short. The check keeps one array entry for each line of the template.
    static_assert (std::size (lines) == 22);
    std::string expected;
    for (const auto* line : lines)
        expected += line;
    expected.push_back ('\0');

    openPage();
    const auto file = folder.getChildFile ("My MIDI Machine.lua");
    const auto written = bytesOf (file);
    // The string is built with an explicit size, so the final zero byte takes part in the
    // comparison; built from the pointer alone it would stop before it.
    EXPECT_EQ (std::string (static_cast<const char*> (written.getData()), written.getSize()), expected);

    // Load, save, load: the editor holds the text without the zero, and the file keeps exactly one.
    EXPECT_FALSE (
        requireControl<juce::CodeEditorComponent> (*page, "editor").getDocument().getAllContent().containsChar (0));
    click (requireControl<juce::TextButton> (*page, "apply"));
    // Applied twice because a zero byte picked up on each save would add to the size again and
    // again.
    click (requireControl<juce::TextButton> (*page, "apply"));
    EXPECT_EQ (bytesOf (file).getSize(), expected.size());
    // The document's bytes plus the one zero must equal the file's size. An editor that turned the
    // template's four CR LF endings into LF would come out 4 bytes short.
    EXPECT_EQ (
        requireControl<juce::CodeEditorComponent> (*page, "editor").getDocument().getAllContent().getNumBytesAsUTF8() +
            1,
        expected.size());
}

TEST_F (MidiMachineModeTest, FirstOpeningCreatesTheTemplateAndCompilesItIntoTheFirstMachine)
{
    auto& editorPage = openPage();
    EXPECT_EQ (editorPage.getName(), "Midi Machine");
    EXPECT_EQ (tableRows(), juce::StringArray ("My MIDI Machine"));
    EXPECT_EQ (editorPage.getSelectedFile(), folder.getChildFile ("My MIDI Machine.lua"));
    EXPECT_EQ (requireControl<juce::TableListBox> (editorPage, "files").getSelectedRow(), 0);

    ASSERT_NE (machine(), nullptr);
    EXPECT_EQ (machine()->getScriptFile(), editorPage.getSelectedFile());
    // The knob and the list that the template creates in OnStart. They exist only if the script
    // was compiled and its OnStart was run.
    EXPECT_EQ (machine()->getNumWidgets(), 2);
    EXPECT_EQ (requireControl<juce::Label> (editorPage, "name").getText(), "My MIDI Machine");
    EXPECT_EQ (requireControl<juce::Label> (editorPage, "description").getText(),
               "Midi Machine can do *anything you want* as long as it's in the midi domain");
    EXPECT_EQ (requireControl<juce::Label> (editorPage, "moreInfo").getText(), "More info:");
    EXPECT_EQ (requireControl<juce::HyperlinkButton> (editorPage, "link").getButtonText(),
               "https://www.brevanta.example/midimachines");
    // The console has five lines, each followed by a line feed, even when nothing has been
    // printed.
    EXPECT_EQ (consoleAfterTick(), "\n\n\n\n\n");

    // Script view first: the generated controls wait behind "Interface".
    ASSERT_NE (findControl<VSTEditorViewport> (editorPage, "interfaceView"), nullptr);
    EXPECT_FALSE (findControl<VSTEditorViewport> (editorPage, "interfaceView")->isVisible());
    EXPECT_TRUE (requireControl<juce::CodeEditorComponent> (editorPage, "editor").isVisible());
    click (requireControl<juce::TextButton> (editorPage, "interface"));
    EXPECT_TRUE (findControl<VSTEditorViewport> (editorPage, "interfaceView")->isVisible());
    EXPECT_FALSE (requireControl<juce::CodeEditorComponent> (editorPage, "editor").isVisible());
    EXPECT_FALSE (requireControl<juce::TextEditor> (editorPage, "console").isVisible());
    // Apply belongs to the Script view and is switched off while the editor is hidden.
    EXPECT_FALSE (requireControl<juce::TextButton> (editorPage, "apply").isEnabled());
    EXPECT_EQ (findControls<ParameterSection> (requireControl<VSTEditorViewport> (editorPage, "interfaceView"),
                                               "parameterSection")
                   .size(),
               2u); // the knob and the list are in groups 0 and 1

    // The link opens through the launcher, and only as a web address.
    click (requireControl<juce::HyperlinkButton> (editorPage, "link"));
    // The link is opened from the message queue, so the launcher's list is read only after the
    // queue has run.
    runPendingMessages();
    EXPECT_EQ (launched, juce::StringArray ("https://www.brevanta.example/midimachines"));

    // Help shows the Script view again and asks for the page's pages in their order.
    editorPage.showHelp();
    EXPECT_TRUE (requireControl<juce::CodeEditorComponent> (editorPage, "editor").isVisible());
    // One request holding eleven pages. 63 stands before 62, so a list sorted by number would
    // fail.
    const std::vector<std::vector<int>> shown{{55, 56, 57, 58, 59, 60, 61, 63, 62, 64, 65}};
    EXPECT_EQ (HelpRegistry::getInstance().getShownRequests(), shown);
    // Stops the test here when page 58 isn't registered, as the next check follows the pointer.
    ASSERT_NE (HelpRegistry::getInstance().find (58), nullptr);
    EXPECT_EQ (HelpRegistry::getInstance().find (58)->target.getComponent(),
               &requireControl<juce::TextButton> (editorPage, "panic"));
}

TEST_F (MidiMachineModeTest, NewNumbersTheTemplateAndClosingEmptiesTheMachineAndListsTheScripts)
{
    openPage();
    click (requireControl<juce::TextButton> (*page, "new"));
    EXPECT_EQ (page->getSelectedFile().getFileName(), "My MIDI Machine(2).lua");
    click (requireControl<juce::TextButton> (*page, "new"));
    EXPECT_EQ (page->getSelectedFile().getFileName(), "My MIDI Machine(3).lua");
    EXPECT_EQ (tableRows(), juce::StringArray ({"My MIDI Machine", "My MIDI Machine(2)", "My MIDI Machine(3)"}));
    // Rows count from 0, so row 2 is the third script, the one just made.
    EXPECT_EQ (requireControl<juce::TableListBox> (*page, "files").getSelectedRow(), 2);
    EXPECT_EQ (machine()->getScriptFile(), page->getSelectedFile());

    type ("-- typed, never applied\n");
    // Closing the page is what saves the typed text, as Apply was never clicked. The file is read
    // after this line for that reason.
    page.reset();
    EXPECT_EQ (controller->getSlotProcessor (MIDI_MACHINE_1), nullptr);
    EXPECT_EQ (bytesOf (folder.getChildFile ("My MIDI Machine(3).lua")), scriptBytes ("-- typed, never applied\n"));
    juce::StringArray listed;
    // The test itself never asks for a rescan, so a new script can be in this list only because
    // the page brought it up to date.
    for (const auto& type : controller->getPluginList (KorvaneInterface::midiMachinePlugins).getTypes())
        listed.add (type.name);
    EXPECT_TRUE (listed.contains ("My MIDI Machine(3)")) << listed.joinIntoString (", ");
}

TEST_F (MidiMachineModeTest, AScriptSavedByAnotherEditorShowsTheTextTheEngineCompiles)
{
    // "-- café" as an older editor may save it: Windows-1252, and UTF-16 with its byte-order mark.
    const juce::String expected = juce::String::fromUTF8 ("-- caf\xc3\xa9\n");
    // 0xe9 is the accented letter in Windows-1252. In UTF-8 it would have to be followed by
    // continuation bytes, and a line feed is none, so these bytes can't be read as UTF-8.
    const unsigned char windows1252[] = {'-', '-', ' ', 'c', 'a', 'f', 0xe9, '\n'};
    // The mark 0xff 0xfe means little-endian, so each character has its low byte first: 2 bytes of
    // mark and 8 characters of 2 bytes make 18. Written back as UTF-8, the same text takes 9 bytes
    // and the zero makes 10.
    const unsigned char utf16[] = {0xff, 0xfe, '-', 0, '-', 0, ' ', 0, 'c', 0, 'a', 0, 'f', 0, 0xe9, 0, '\n', 0};
    const std::pair<const char*, juce::MemoryBlock> files[] = {
        {"Latin.lua", juce::MemoryBlock (windows1252, sizeof (windows1252))},
        {"Wide.lua", juce::MemoryBlock (utf16, sizeof (utf16))},
    };
    for (const auto& [name, bytes] : files)
        ASSERT_TRUE (folder.getChildFile (name).replaceWithData (bytes.getData(), bytes.getSize()));
    openPage();

    for (const auto& [name, bytes] : files)
    {
        // Choosing the second file leaves the first and so saves it. The last one is still open
        // when the loop ends, and is saved by the choice of another script that follows.
        page->selectScriptFile (folder.getChildFile (name));
        EXPECT_EQ (requireControl<juce::CodeEditorComponent> (*page, "editor").getDocument().getAllContent(), expected)
            << name;
    }
    // Leaving them writes the same text back, now as UTF-8.
    page->selectScriptFile (folder.getChildFile ("My MIDI Machine.lua"));
    for (const auto& [name, bytes] : files)
        EXPECT_EQ (bytesOf (folder.getChildFile (name)), scriptBytes (expected)) << name;
}

TEST_F (MidiMachineModeTest, LeavingAScriptSavesTheEditorTextAndCompilesTheOneClicked)
{
    writeScript ("Alpha.lua", "Print(\"alpha\")\n");
    // With a file of this name already there, the page opens it and writes no template over it. It
    // is also opened ahead of "Alpha", which comes first in the table.
    writeScript ("My MIDI Machine.lua", "-- mine\n");
    openPage();
    ASSERT_EQ (tableRows(), juce::StringArray ({"Alpha", "My MIDI Machine"}));
    EXPECT_EQ (requireControl<juce::CodeEditorComponent> (*page, "editor").getDocument().getAllContent(), "-- mine\n");

    type ("-- changed but not applied\n");
    // Row 0 is "Alpha" and column ids start at 1. The row picks the script; the long event is
    // there because the call requires one.
    page->cellClicked (0, 1,
                       {juce::Desktop::getInstance().getMainMouseSource(),
                        {},
                        {},
                        1.0f,
                        0,
                        0,
                        0,
                        0,
                        page.get(),
                        page.get(),
                        juce::Time(),
                        {},
                        juce::Time(),
                        1,
                        false});
    // Leaving the script saved the text although Apply was never clicked.
    EXPECT_EQ (bytesOf (folder.getChildFile ("My MIDI Machine.lua")), scriptBytes ("-- changed but not applied\n"));
    EXPECT_EQ (requireControl<juce::CodeEditorComponent> (*page, "editor").getDocument().getAllContent(),
               "Print(\"alpha\")\n");
    ASSERT_NE (machine(), nullptr);
    EXPECT_EQ (machine()->getScriptFile(), folder.getChildFile ("Alpha.lua"));
    EXPECT_EQ (requireControl<juce::TableListBox> (*page, "files").getSelectedRow(), 0);
}

TEST_F (MidiMachineModeTest, AFailedSaveKeepsTheOldFileAndIsReported)
{
    openPage();
    const auto file = page->getSelectedFile();
    // A file the write cannot replace: a folder of that name holding a file.
    const auto other = writeScript ("Other.lua", "-- other\n");
    // "Other.lua" was written after the page had opened, so the page has to list the folder again
    // before the script is chosen.
    page->rescan();
    file.deleteFile();
    // create() also makes missing parent folders, so the script's own path, deleted a line
    // earlier, comes back as a folder. It isn't empty, so it can't simply be replaced by a file.
    ASSERT_TRUE (file.getChildFile ("inside").create());

    type ("-- cannot be saved\n");
    // Choosing another script first saves the current one. That save fails, so the change must
    // stop there and leave both the typed text and the selection alone.
    page->selectScriptFile (other);
    juce::String title, text;
    ASSERT_TRUE (controller->takePendingMessage (title, text));
    EXPECT_EQ (title, "Could not save the MIDI Machine");
    // The editor stays on the script whose text could not be written.
    EXPECT_EQ (page->getSelectedFile(), file);
    EXPECT_EQ (requireControl<juce::CodeEditorComponent> (*page, "editor").getDocument().getAllContent(),
               "-- cannot be saved\n");
    EXPECT_TRUE (file.getChildFile ("inside").existsAsFile());
    // The text that couldn't be saved must not end up in the script that was clicked.
    EXPECT_EQ (bytesOf (other), scriptBytes ("-- other\n"));
}

TEST_F (MidiMachineModeTest, AScriptTheEditorCannotReadIsNeverWrittenOver)
{
    const korvane::test::TemporaryFolder outside ("korvane-outside");
    const auto foreign = outside.getFile().getChildFile ("Foreign.lua");
    // The 12 bytes are the text without a zero byte, so any save through the link would show as a
    // changed file.
    ASSERT_TRUE (foreign.replaceWithData ("-- not ours\n", 12));
    // Called on the target; the argument is where the link is put. The link lies in the script
    // folder while its file lies outside.
    ASSERT_TRUE (foreign.createSymbolicLink (folder.getChildFile ("Linked.lua"), true));
    std::string big;
    // Adds whole lines until the size is past the limit, so the file is too large by less than one
    // line, whatever the limit is.
    while (big.size() <= LuaEditorAbstractMode::maxScriptBytes)
        big += "-- a line of a script far too large for the editor\n";
    const auto bigFile = writeScript ("Big.lua", juce::String (big));
    // Taken before the page opens, as the reference for the comparison after Apply and after
    // leaving the script.
    const auto bigBytes = bytesOf (bigFile);
    openPage();

    // A link that leads out of the folder is not offered at all.
    EXPECT_EQ (tableRows(), juce::StringArray ({"Big", "My MIDI Machine"}));

    page->selectScriptFile (bigFile);
    // The editor stays empty for a script it can't take. Saving that empty text would wipe the
    // file, which is why both ways of saving, Apply and choosing another script, are tried next.
    EXPECT_TRUE (requireControl<juce::CodeEditorComponent> (*page, "editor").getDocument().getAllContent().isEmpty());
    EXPECT_TRUE (consoleAfterTick().upToFirstOccurrenceOf ("\n", false, false).isNotEmpty());
    click (requireControl<juce::TextButton> (*page, "apply"));
    page->selectScriptFile (folder.getChildFile ("My MIDI Machine.lua"));
    EXPECT_EQ (bytesOf (bigFile), bigBytes);
    EXPECT_EQ (foreign.loadFileAsString(), juce::String ("-- not ours\n"));
}

TEST_F (MidiMachineModeTest, DeletingTheOnlyScriptEmptiesEverythingAndOneOfSeveralOpensTheFirst)
{
    writeScript ("Beta.lua", "-- beta\n");
    writeScript ("Gamma.lua", "-- gamma\n");
    openPage();
    ASSERT_EQ (tableRows(), juce::StringArray ({"Beta", "Gamma", "My MIDI Machine"}));

    // The open script is "My MIDI Machine", the last row. After its deletion the page opens the
    // first remaining one, Beta, not its neighbour Gamma.
    click (requireControl<juce::TextButton> (*page, "delete"));
    EXPECT_FALSE (folder.getChildFile ("My MIDI Machine.lua").exists());
    EXPECT_EQ (tableRows(), juce::StringArray ({"Beta", "Gamma"}));
    EXPECT_EQ (page->getSelectedFile(), folder.getChildFile ("Beta.lua"));
    EXPECT_EQ (requireControl<juce::CodeEditorComponent> (*page, "editor").getDocument().getAllContent(), "-- beta\n");
    ASSERT_NE (machine(), nullptr);
    EXPECT_EQ (machine()->getScriptFile(), folder.getChildFile ("Beta.lua"));

    click (requireControl<juce::TextButton> (*page, "delete"));
    // The first of these two clicks deletes Beta and opens Gamma, the second deletes Gamma and
    // leaves nothing to open.
    click (requireControl<juce::TextButton> (*page, "delete"));
    EXPECT_TRUE (tableRows().isEmpty());
    EXPECT_EQ (requireControl<juce::TableListBox> (*page, "files").getNumRows(), 0);
    EXPECT_EQ (page->getSelectedFile(), juce::File());
    EXPECT_TRUE (requireControl<juce::CodeEditorComponent> (*page, "editor").getDocument().getAllContent().isEmpty());
    EXPECT_EQ (controller->getSlotProcessor (MIDI_MACHINE_1), nullptr);

    // With nothing open, the remaining buttons change nothing on disk.
    click (requireControl<juce::TextButton> (*page, "apply"));
    click (requireControl<juce::TextButton> (*page, "rename"));
    click (requireControl<juce::TextButton> (*page, "delete"));
    // The count takes in files and folders, so it also shows that no template was written back
    // into the empty folder.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
}

TEST_F (MidiMachineModeTest, RenameMovesTheEditorTextInsideTheFolderAndRefusesEverythingElse)
{
    const korvane::test::TemporaryFolder outside ("korvane-outside");
    // "Out" looks like a subfolder of the script folder but leads outside it. The name
    // "Out/escape" has no ".." in it, so it can be refused only by looking at where the path
    // really ends.
    ASSERT_TRUE (outside.getFile().createSymbolicLink (folder.getChildFile ("Out"), true));
    writeScript ("Taken.lua", "-- taken\n");
    openPage();
    const auto original = page->getSelectedFile();

    // One whole rename as the user does it. The name row replaces the description while it is
    // open, and it closes after OK whether the name was accepted or refused, so the same checks
    // serve both cases.
    const auto rename = [this] (const juce::String& name)
    {
        click (requireControl<juce::TextButton> (*page, "rename"));
        EXPECT_TRUE (requireControl<juce::TextEditor> (*page, "renameEditor").isVisible());
        EXPECT_FALSE (requireControl<juce::Label> (*page, "description").isVisible());
        setText (requireControl<juce::TextEditor> (*page, "renameEditor"), name);
        click (requireControl<juce::TextButton> (*page, "renameOk"));
        EXPECT_FALSE (requireControl<juce::TextEditor> (*page, "renameEditor").isVisible());
        EXPECT_TRUE (requireControl<juce::Label> (*page, "description").isVisible());
    };

    struct Refused
    {
        juce::String name;
        // Whether the refusal shows a message. Blank names are dropped silently; the other names
        // in the table are reported.
        bool reported;
    };
    const Refused refused[] = {
        {"", false},           {"   ", false},
        {"Taken", true},       {"../../x", true},
        {"../x", true},        {"/tmp/korvane-abs", true},
        {"bad\x01name", true}, {"Out/escape", true},
        {".hidden", true},     {"Tests/../../x", true},
    };
    // Differs from the template on disk, so the successful rename below can show that the editor's
    // text was written and not the old file's.
    type ("-- my text\n");
    for (const auto& [name, reported] : refused)
    {
        rename (name);
        juce::String title, text;
        EXPECT_EQ (controller->takePendingMessage (title, text), reported) << name;
        // Puts an empty message in place of the last one, so a report for one name can't be
        // counted for the next. An empty message doesn't count as pending: the second blank name
        // still expects none.
        controller->showMessage ({}, {});
        EXPECT_EQ (page->getSelectedFile(), original) << name;
        EXPECT_TRUE (original.existsAsFile()) << name;
    }
    EXPECT_EQ (outside.getFile().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
    EXPECT_FALSE (juce::File ("/tmp/korvane-abs.lua").exists());
    // Both "../x" and "Tests/../../x" would end here, one level above the script folder; the
    // second goes down one level and up two.
    EXPECT_FALSE (folder.getParentDirectory().getChildFile ("x.lua").exists());
    EXPECT_EQ (bytesOf (folder.getChildFile ("Taken.lua")), scriptBytes ("-- taken\n"));

    // Cancel changes nothing either.
    click (requireControl<juce::TextButton> (*page, "rename"));
    // The row starts with the current name, without its ".lua".
    EXPECT_EQ (requireControl<juce::TextEditor> (*page, "renameEditor").getText(), "My MIDI Machine");
    click (requireControl<juce::TextButton> (*page, "renameCancel"));
    EXPECT_FALSE (requireControl<juce::TextEditor> (*page, "renameEditor").isVisible());

    // A name may contain a subfolder, which is made when it is missing, as long as the result
    // stays inside the script folder.
    rename ("Tests/Echo");
    const auto echo = folder.getChildFile ("Tests/Echo.lua");
    EXPECT_FALSE (original.exists());
    EXPECT_EQ (bytesOf (echo), scriptBytes ("-- my text\n"));
    EXPECT_EQ (page->getSelectedFile(), echo);
    EXPECT_TRUE (tableRows().contains ("Tests/Echo"));
    EXPECT_EQ (machine()->getScriptFile(), echo);

    // The ending typed is replaced by ".lua", and the name counts from the script folder and not
    // from the open file's own folder. So "Echo.old" moves Tests/Echo.lua up to Echo.lua.
    rename ("Echo.old");
    EXPECT_FALSE (echo.exists());
    EXPECT_EQ (page->getSelectedFile(), folder.getChildFile ("Echo.lua"));
    EXPECT_EQ (bytesOf (folder.getChildFile ("Echo.lua")), scriptBytes ("-- my text\n"));
}

TEST_F (MidiMachineModeTest, LayoutWithTheKeyboard)
{
    openPage();
    click (requireControl<juce::TextButton> (*page, "rename")); // the rename row shows where its bounds are
    using Rect = juce::Rectangle<int>;
    // Page width, page height and keyboard height. The editor's height is 600 - 173 - 60 = 367, so
    // it ends at 437. The console starts at 600 - 99 - 60 = 441 and ends at 536, level with the
    // file table and 4 above the keyboard, which starts at 540.
    const int w = 960, h = 600, k = 60;
    const std::pair<juce::Component*, Rect> rows[] = {
        {&requireControl<juce::Label> (*page, "name"), {10, 4, 250, 40}},
        {&requireControl<juce::TextEditor> (*page, "renameEditor"), {10, 4, 250, 30}},
        {&requireControl<juce::TextButton> (*page, "renameOk"), {270, 4, 50, 20}},
        {&requireControl<juce::TextButton> (*page, "renameCancel"), {325, 4, 50, 20}},
        {&requireControl<juce::Label> (*page, "description"), {270, 10, w - 274, 14}},
        {&requireControl<juce::Label> (*page, "moreInfo"), {270, 26, w - 534, 14}},
        {&requireControl<juce::HyperlinkButton> (*page, "link"), {340, 26, w - 534, 14}},
        {&requireControl<juce::TextButton> (*page, "interface"), {12, 46, 80, 20}},
        {&requireControl<juce::TextButton> (*page, "script"), {96, 46, 80, 20}},
        {&requireControl<juce::TextButton> (*page, "apply"), {180, 46, 80, 20}},
        {&requireControl<juce::TextButton> (*page, "panic"), {264, 46, 80, 20}},
        {&requireControl<juce::TextButton> (*page, "new"), {w - 252, 46, 80, 20}},
        {&requireControl<juce::TextButton> (*page, "rename"), {w - 168, 46, 80, 20}},
        {&requireControl<juce::TextButton> (*page, "delete"), {w - 84, 46, 80, 20}},
        {&requireControl<juce::CodeEditorComponent> (*page, "editor"), {4, 70, w - 260, h - 173 - k}},
        {findControl<VSTEditorViewport> (*page, "interfaceView"), {12, 82, w - 272, h - 90 - k}},
        {&requireControl<juce::TableListBox> (*page, "files"), {w - 252, 70, 248, h - 74 - k}},
        {&requireControl<juce::TextEditor> (*page, "console"), {4, h - 99 - k, w - 260, 95}},
        {findControl<KeyboardVisualization> (*page, "keyboard"), {0, h - k, w, k}},
    };
    for (const auto& [component, bounds] : rows)
    {
        // Some entries come from findControl(), which may give null, so the pointer is checked
        // before it is used.
        ASSERT_NE (component, nullptr);
        EXPECT_EQ (component->getBounds(), bounds) << component->getName() << " " << bounds.toString();
    }
    // These bounds are relative to the keyboard's parent, so they start at 0, 0 although the row
    // above puts that parent at the bottom of the page.
    EXPECT_EQ (requireControl<KVMidiKeyboardComponent> (*page, "keys").getBounds(), Rect (0, 0, w, k));
    EXPECT_EQ (requireControl<juce::TableListBox> (*page, "files").getHeader().getColumnName (1), "  Files");
}

TEST_F (MidiMachineModeTest, TheScriptReadsDarkOnLightUnderTheProgramsLookAndFeel)
{
    // The program's look and feel has a dark scheme; the Lua token colours are made for a light page.
    KVLookAndFeel lookAndFeel (archive.get());
    openPage();
    // Set on the page, so the editor inside it picks up the dark scheme unless it sets its own
    // colours.
    page->setLookAndFeel (&lookAndFeel);
    auto& editor = requireControl<juce::CodeEditorComponent> (*page, "editor");
    const auto background = editor.findColour (juce::CodeEditorComponent::backgroundColourId);
    // Brightness runs from 0 to 1. With a background of 0.9, say, a token colour passes the loop
    // below only when it is darker than 0.6.
    EXPECT_GT (background.getPerceivedBrightness(), 0.8f);
    EXPECT_LT (editor.findColour (juce::CodeEditorComponent::defaultTextColourId).getPerceivedBrightness(), 0.3f);
    for (int type = 0; type < (int) editor.getColourScheme().types.size(); ++type)
        EXPECT_GT (std::abs (editor.getColourForTokenType (type).getPerceivedBrightness() -
                             background.getPerceivedBrightness()),
                   0.3f)
            << editor.getColourScheme().types[type].name;
    // The look and feel is a local object and ends with this test, while the page lives until the
    // fixture goes. The page must let go of it first or it would be left with a dangling pointer.
    page->setLookAndFeel (nullptr);
}

//==============================================================================
TEST_F (MidiMachineModeTest, TheConsoleShowsTheNewestLinesAndLuaErrorsFirst)
{
    // The velocity check keeps a note-off, which arrives here with velocity 0, from printing the
    // seven lines a second time.
    writeScript ("My MIDI Machine.lua", "function OnNote(channel, pitch, velocity)\n"
                                        "\tif velocity > 0 then for i = 1, 7 do Print(\"line \" .. i) end end\n"
                                        "\tNote(channel, pitch, velocity)\n"
                                        "end\n");
    openPage();
    EXPECT_EQ (consoleAfterTick(), "\n\n\n\n\n");

    // Seven prints between two ticks: the engine's queue keeps the newest five.
    controller->sendNote (60, 100);
    runBlocks (2);
    EXPECT_EQ (consoleAfterTick(), "line 7\nline 6\nline 5\nline 4\nline 3\n");

    type ("function OnNote(channel, pitch\n");
    click (requireControl<juce::TextButton> (*page, "apply"));
    const auto lines = juce::StringArray::fromLines (consoleAfterTick());
    // Five lines that each end in a line feed split into six strings, the last one empty.
    ASSERT_EQ (lines.size(), 6);
    EXPECT_TRUE (lines[0].isNotEmpty());
    EXPECT_TRUE (lines[0].contains ("expected")) << lines[0];
    for (int i = 1; i < 6; ++i)
        EXPECT_TRUE (lines[i].isEmpty()) << i;
    // The broken script was saved, and its machine passes the notes through.
    EXPECT_EQ (bytesOf (page->getSelectedFile()), scriptBytes ("function OnNote(channel, pitch\n"));
    ASSERT_NE (machine(), nullptr);
    controller->sendNote (62, 100);
    // The note must come out although the script didn't compile: a broken script must not silence
    // the player.
    EXPECT_TRUE (hasNoteOn (runBlocks (2), 62));

    // Applying again replaces the error shown: with another error, or with none once the script compiles.
    type ("function OnNote(\n");
    click (requireControl<juce::TextButton> (*page, "apply"));
    const auto second = consoleAfterTick();
    // Joining the six strings with line feeds gives back the exact earlier console text, so this
    // compares the two errors whole.
    EXPECT_NE (second, lines.joinIntoString ("\n")) << second;
    const auto secondLines = juce::StringArray::fromLines (second);
    ASSERT_EQ (secondLines.size(), 6);
    EXPECT_TRUE (secondLines[0].isNotEmpty());
    for (int i = 1; i < 6; ++i)
        EXPECT_TRUE (secondLines[i].isEmpty()) << i;
    type ("function OnNote(channel, pitch, velocity)\n\tNote(channel, pitch, velocity)\nend\n");
    click (requireControl<juce::TextButton> (*page, "apply"));
    EXPECT_EQ (consoleAfterTick(), "\n\n\n\n\n");
}

TEST_F (MidiMachineModeTest, AScriptStoppedByTheEnginesLimitsSaysSoAndMidiKeepsPassing)
{
    // The first handler never ends, so it runs into the limit on running time. The second keeps
    // adding strings of over 4096 bytes to a table that still refers to them, so they can't be
    // collected and its memory grows without end.
    const char* const handlers[] = {
        "\twhile true do end\n",
        "\tlocal t = {}\n\twhile true do t[#t + 1] = string.rep(\"x\", 4096) .. #t end\n",
    };
    for (const auto* handler : handlers)
    {
        // Closing saves the editor's text, so the old page has to go before the next script is
        // written. Otherwise it would write the previous handler back over the new file.
        page.reset();
        writeScript ("My MIDI Machine.lua", juce::String ("function OnNote(channel, pitch, velocity)\n") + handler +
                                                "\tNote(channel, pitch + 1, velocity)\nend\n");
        openPage();
        controller->sendNote (64, 100);
        // The handler would have sent pitch 65 for 64. An unchanged 64 therefore shows that the
        // note went past the stopped script.
        EXPECT_TRUE (hasNoteOn (runBlocks (2), 64)) << handler;
        const auto text = consoleAfterTick();
        EXPECT_TRUE (text.upToFirstOccurrenceOf ("\n", false, false).isNotEmpty()) << handler << text;
        ASSERT_NE (machine(), nullptr);
        EXPECT_TRUE (machine()->getScript().isStopped()) << handler;

        controller->sendNote (65, 100);
        // The script stays stopped for later notes: 65 comes out as 65, where a running script
        // would have raised it to 66.
        EXPECT_TRUE (hasNoteOn (runBlocks (2), 65)) << handler;
        // Neither note was released, so they are ended here, and one block is run to carry that
        // out before the next handler is tried.
        controller->panic();
        runBlocks (1);
    }
}

//==============================================================================
TEST_F (MidiMachineModeTest, TheKeyboardPlaysOneHeldNoteThroughTheScript)
{
    writeScript ("My MIDI Machine.lua", "function OnNote(channel, pitch, velocity)\n"
                                        "\tPrint(pitch .. \":\" .. velocity)\n"
                                        "\tNote(channel, pitch, velocity)\n"
                                        "end\n");
    openPage();
    auto& keys = requireControl<KVMidiKeyboardComponent> (*page, "keys");
    // One event serves all the calls below, since the key is passed to them as a number.
    const juce::MouseEvent event (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 1.0f, 0, 0, 0, 0, &keys,
                                  &keys, juce::Time(), {}, juce::Time(), 1, false);

    juce::StringArray received;
    // The blocks carry the waiting notes to the script, and its printed lines are then taken
    // straight from the queue, not through the console. At most two lines are printed between two
    // calls, well within the five the queue keeps.
    const auto play = [&]
    {
        runBlocks (2);
        juce::String line;
        while (page->nextPrintLine (line))
            received.add (line);
    };

    keys.mouseDownOnKey (60, event);
    play();
    keys.mouseDraggedToKey (62, event);
    play();
    keys.mouseDraggedToKey (62, event); // the same key again sends nothing
    keys.mouseDraggedToKey (64, event);
    play();
    keys.mouseUpOnKey (64, event);
    play();
    // On a drag the old key ends before the new one starts, so there is never more than one note
    // held. The script sees a release as velocity 0.
    EXPECT_EQ (received, juce::StringArray ({"60:63", "60:0", "62:63", "62:0", "64:63", "64:0"}));
    EXPECT_EQ (keys.getMouseNote(), -1);

    received.clear();
    keys.mouseDownOnKey (67, event);
    // Leaving the keyboard ends the note without a mouseUp, so a note can't hang when the button
    // is let go elsewhere.
    keys.mouseExit (event);
    play();
    EXPECT_EQ (received, juce::StringArray ({"67:63", "67:0"}));
    EXPECT_EQ (keys.getMouseNote(), -1);
}

TEST_F (MidiMachineModeTest, AScriptWrittenInThePageTransposesWhatTheKeyboardPlays)
{
    openPage();
    type ("function OnNote(channel, pitch, velocity)\n"
          "\tNote(channel, pitch + 12, velocity)\n"
          "end\n");
    click (requireControl<juce::TextButton> (*page, "apply"));
    ASSERT_NE (machine(), nullptr);

    // A real click on the key of middle C, on the screen, where the keyboard finds its keys.
    page->addToDesktop (0);
    page->setVisible (true);
    auto& keys = requireControl<KVMidiKeyboardComponent> (*page, "keys");
    // Four pixels in from the key's left edge, half-way down the keyboard, where the black key to
    // its right doesn't reach. The assertion after it makes sure the point really lies on note 60.
    const auto at = keys.getLocalBounds().toFloat().getCentre().withX (keys.getKeyStartPosition (60) + 4.0f);
    ASSERT_EQ (keys.getNoteAndVelocityAtPosition (at).note, 60);
    const juce::MouseEvent down (juce::Desktop::getInstance().getMainMouseSource(), at, {}, 1.0f, 0, 0, 0, 0, &keys,
                                 &keys, juce::Time::getCurrentTime(), at, juce::Time::getCurrentTime(), 1, false);
    keys.mouseDown (down);
    const auto played = runBlocks (2);
    // 60 + 12 = 72. The original 60 must be missing as well, since the script sends its own note
    // in place of the one played.
    EXPECT_TRUE (hasNoteOn (played, 72));
    EXPECT_FALSE (hasNoteOn (played, 60));
    keys.mouseUp (down);
    const auto released = runBlocks (2);
    // The release passes through the same script, so it is raised by 12 too and ends the note that
    // was started. isNoteOff() also accepts a note-on with velocity 0.
    EXPECT_TRUE (std::any_of (released.begin(), released.end(),
                              [] (const juce::MidiMessage& m) { return m.isNoteOff() && m.getNoteNumber() == 72; }));
}

} // namespace
