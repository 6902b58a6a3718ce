/*
 * Drives the project strip through its own buttons, list and rename row, then checks the outcome
 * in three places: the controller's current patch, the patch files on disk and the message card.
 * Tests put files in place with writePatch, make one current through the controller or the list,
 * and act on it from the strip. Handlers run from the message queue, so each action is followed by
 * running the pending messages before anything is expected. A card stays up until it is answered
 * or closed, so tests that go on after a message close it first, or they would read the old text
 * again.
 */
#include "app/controller/OrderedPlugins.h"
#include "engine/player/PluginSlot.h"
#include "engine/plugins/PluginDisplayName.h"
#include "engine/plugins/VSTHostProcessor.h"
#include "support/HostileFiles.h"
#include "support/ScopedFileSizeLimit.h"
#include "support/pages/LearnHostPage.h"
#include "support/ui/SectionHeader.h"

#include <gtest/gtest.h>

namespace
{
using korvane::test::AdvancedPageTest;
using Rect = juce::Rectangle<int>;

// Reads the entries in the order shown, so comparing the result with an array checks the sorting
// as well as the contents.
juce::StringArray listItems (KVList& list)
{
    juce::StringArray items;
    for (int i = 0; i < list.comboBox->getNumItems(); ++i)
        items.add (list.comboBox->getItemText (i));
    return items;
}

void click (juce::Button& button)
{
    // triggerClick only posts the click. The handler runs when the queue is emptied on the next
    // line, so without that the caller would look at the state from before the click.
    button.triggerClick();
    runPendingMessages();
}

// Fixture that builds a new page for each test. It only points at the page that makePage returns
// and does not delete it.
class ProjectManagerTest : public AdvancedPageTest
{
protected:
    ProjectManagerComponent& strip() { return *page->projects; }
    juce::String messageText()
    {
        auto* card = main->getMessageCard();
        // With no card up this gives an empty string, so comparing with an expected text fails as
        // an ordinary expectation instead of dereferencing null.
        return card == nullptr ? juce::String() : card->getBodyText();
    }
    /** The message card's title and whether one is up. */
    juce::String messageTitle()
    {
        auto* title = main->getMessageCard() != nullptr
                          ? findControl<juce::Label> (*main->getMessageCard(), "cardTitle")
                          : nullptr;
        // Empty both when no card is up and when the card has no title label.
        return title == nullptr ? juce::String() : title->getText();
    }

    // Opens the rename row and types the name but does not confirm it: the caller chooses between
    // OK, Return and Cancel. The row must be closed beforehand. A failed ASSERT here leaves only
    // this helper, and the test itself carries on.
    void startRename (const juce::String& newName)
    {
        click (requireControl<juce::TextButton> (strip(), "rename"));
        ASSERT_TRUE (strip().isRenaming());
        findControl<juce::TextEditor> (strip(), "renameEditor")->setText (newName, false);
    }

    // Makes a patch current directly through the controller, without the list, then lets the strip
    // catch up by running the messages. The file must already exist and be readable.
    void load (const juce::String& name)
    {
        ASSERT_TRUE (controller->loadPatch (name));
        runPendingMessages();
    }

    void SetUp() override { page = &makePage(); }
    korvane::test::LearnHostPage* page = nullptr;
};
} // namespace

TEST_F (ProjectManagerTest, TheStripsLayoutAndWhatABuiltInPatchOffers)
{
    auto& s = strip();
    EXPECT_EQ (s.getBounds().getWidth(), 634);
    EXPECT_EQ (requireControl<KVList> (s, "patches").getBounds(), Rect (80, 11, 210, 22));
    // The buttons stand 4 apart from 20 right of the list, each keeping room at both ends of its caption.
    int x = 310;
    for (auto* id : {"new", "save", "rename", "delete"})
    {
        auto& button = requireControl<juce::TextButton> (s, id);
        // The caption is measured with the font the button's own look and feel picks for a height
        // of 22, so the check holds whichever font is installed.
        const auto caption =
            button.getLookAndFeel().getTextButtonFont (button, 22).getStringWidthFloat (button.getButtonText());
        // The width compared is the button's own, so this line tests only the position and height;
        // the next one tests that the width is enough, with 5 pixels at each end of the caption.
        EXPECT_EQ (button.getBounds(), Rect (x, 11, button.getWidth(), 22)) << id;
        EXPECT_GE ((float) button.getWidth(), caption + 10.0f) << id;
        x = button.getRight() + 4;
    }
    // x already includes the gap of 4 after the last button, so the row ends clear of the learn
    // button at 545.
    EXPECT_LT (x, 545);
    EXPECT_EQ (s.getLearnButton().getBounds(), Rect (545, 11, 76, 22));
    EXPECT_EQ (sectionHeader (s).getMargin(), 4);
    EXPECT_EQ (requireControl<juce::TextButton> (s, "new").findColour (juce::TextButton::buttonColourId),
               juce::Colour (133, 133, 133));

    // "Test Piano" is built in: it cannot be saved, renamed or deleted.
    EXPECT_EQ (controller->getCurrentPatchName(), "Test Piano");
    EXPECT_FALSE (requireControl<juce::TextButton> (s, "save").isVisible());
    EXPECT_FALSE (requireControl<juce::TextButton> (s, "rename").isVisible());
    EXPECT_FALSE (requireControl<juce::TextButton> (s, "delete").isVisible());
    EXPECT_TRUE (requireControl<juce::TextButton> (s, "new").isVisible());

    // A patch written as a file is the user's own, unlike the built-in one, so the three hidden
    // buttons must appear once it is loaded.
    writePatch ("Mine");
    load ("Mine");
    EXPECT_TRUE (requireControl<juce::TextButton> (s, "save").isVisible());
    EXPECT_TRUE (requireControl<juce::TextButton> (s, "rename").isVisible());
    EXPECT_TRUE (requireControl<juce::TextButton> (s, "delete").isVisible());
    EXPECT_EQ (requireControl<KVList> (s, "patches").comboBox->getText(), "Mine");
}

TEST_F (ProjectManagerTest, TheListSortsIgnoringCaseAndLoadsTheChoice)
{
    // Written out of order and in mixed case: a plain character comparison would put "Beta" and
    // "Test Piano" ahead of "alpha", because capitals come before small letters.
    for (auto* name : {"zeta", "alpha", "Beta"})
        writePatch (name);
    // The files were written without the strip's doing, so it has to be told to read the folder
    // again.
    strip().refreshList (false);
    EXPECT_EQ (listItems (requireControl<KVList> (strip(), "patches")),
               juce::StringArray ({"alpha", "Beta", "Test Piano", "zeta"}));

    // Index 1 is "Beta" in the sorted list checked above, not the second file written.
    requireControl<KVList> (strip(), "patches").setSelectedIndex (1, true);
    runPendingMessages();
    EXPECT_EQ (controller->getCurrentPatchName(), "Beta");
}

TEST_F (ProjectManagerTest, AProjectThatCannotBeLoadedIsToldAndTheListReturnsToTheLoadedOne)
{
    writePatch ("Good");
    writePatch ("Broken", "this is not a patch <<<");
    // "Good" has to be the loaded project first, so that there is something to return to when
    // "Broken" fails.
    load ("Good");
    strip().refreshList (false);

    requireControl<KVList> (strip(), "patches").selectItemByText ("Broken", true);
    runPendingMessages();
    EXPECT_EQ (messageTitle(), "Error");
    EXPECT_EQ (messageText(), "Project Broken could not be loaded");
    EXPECT_EQ (controller->getCurrentPatchName(), "Good");
    EXPECT_EQ (requireControl<KVList> (strip(), "patches").comboBox->getText(), "Good");

    // When the loaded patch cannot be read again either, the strip stops after one try and one message.
    main->closeOverlay();
    // With the first card gone, the text read below can come only from the second attempt.
    runPendingMessages();
    // Spoils the file of the project that is loaded at this moment; the sound in memory is
    // unaffected, but going back to it by reading the file would fail too.
    ASSERT_TRUE (controller->getPatchFile ("Good").replaceWithText ("broken too"));
    requireControl<KVList> (strip(), "patches").selectItemByText ("Broken", true);
    runPendingMessages();
    EXPECT_EQ (messageText(), "Project Broken could not be loaded"); // no second message for the reload
}

TEST_F (ProjectManagerTest, NewTakesTheFirstFreeNumberAndSaysSoWhenNoneIsLeft)
{
    writePatch ("My Project 1");
    writePatch ("My Project 2");
    click (requireControl<juce::TextButton> (strip(), "new"));
    EXPECT_EQ (controller->getCurrentPatchName(), "My Project 3");
    EXPECT_TRUE (controller->getPatchFile ("My Project 3").existsAsFile());
    EXPECT_EQ (requireControl<KVList> (strip(), "patches").comboBox->getText(), "My Project 3");

    // Numbers 1 and 2 were written above and 3 was just created, so filling from 4 up to the limit
    // leaves no free name.
    for (int n = 4; n <= ProjectManagerComponent::maxNewProjects; ++n)
        writePatch ("My Project " + juce::String (n));
    click (requireControl<juce::TextButton> (strip(), "new"));
    // The failed attempt must leave the loaded project as it was, and must not go past the limit
    // to 501 either.
    EXPECT_EQ (controller->getCurrentPatchName(), "My Project 3");
    EXPECT_EQ (messageTitle(), "Error");
    EXPECT_TRUE (messageText().contains ("My Project 500"));
    EXPECT_FALSE (controller->getPatchFile ("My Project 501").exists());
}

TEST_F (ProjectManagerTest, NewKeepsTheSoundTheUserHasNow)
{
    // On a first start the built-in piano, which cannot be saved, is loaded: New is how its sound is kept.
    ASSERT_EQ (controller->getCurrentPatchName(), "Test Piano");
    const auto& effects = controller->getPluginList (KorvaneInterface::effectPlugins);
    ASSERT_FALSE (effects.isEmpty());
    const auto effectName = pluginDisplayName (effects.getType (0));
    // The sound is changed in three ways that the new file has to carry: a plugin in the effect
    // slot, a parameter inside the instrument, and settings of the patch itself.
    ASSERT_EQ (controller->loadPluginIntoSlot (*controller->getEngine(), *controller->getPluginSlot (EFFECT), effects,
                                               effectName, {}),
               "");
    // Kept from before the click, to be compared with the processor found in the slot afterwards.
    auto piano = controller->getSlotProcessor (INSTRUMENT);
    ASSERT_NE (piano, nullptr);
    piano->setParameterValue (0, 0.125);
    controller->setPitchShift (5);
    controller->setNoiseGate (0.25f);

    click (requireControl<juce::TextButton> (strip(), "new"));
    EXPECT_EQ (main->getMessageCard(), nullptr) << messageText();
    EXPECT_EQ (controller->getCurrentPatchName(), "My Project 1");
    EXPECT_TRUE (requireControl<juce::TextButton> (strip(), "save").isVisible());

    // What was loaded again from the new file is what the user had.
    ASSERT_NE (controller->getSlotProcessor (INSTRUMENT), nullptr);
    // A different processor object shows that the values checked next were read back from the new
    // file and are not just left over in the old instance.
    EXPECT_NE (controller->getSlotProcessor (INSTRUMENT), piano) << "loaded again from the file";
    EXPECT_EQ (controller->getSlotProcessor (INSTRUMENT)->getDisplayName(), piano->getDisplayName());
    EXPECT_NEAR (controller->getSlotProcessor (INSTRUMENT)->getParameterValue (0), 0.125, 1e-6);
    ASSERT_NE (controller->getSlotProcessor (EFFECT), nullptr);
    EXPECT_EQ (controller->getSlotProcessor (EFFECT)->getDisplayName(), effectName);
    EXPECT_EQ (controller->getPitchShift(), 5);
    EXPECT_FLOAT_EQ (controller->getNoiseGate(), 0.25f);
    // This test never sets velocity-tone, so 0.75 shows that values the user did not touch are
    // carried over too.
    EXPECT_FLOAT_EQ ((float) controller->getPatchFloat ("velocity-tone", 0.0), 0.75f) << "the piano's own values";
}

TEST_F (ProjectManagerTest, RenamingKeepsFilesSafe)
{
    writePatch ("Mine");
    writePatch ("Taken");
    load ("Mine");
    // Remembered so that the folder above it can be searched for a file that escaped through
    // "../".
    const auto patches = controller->getPatchFile ("Mine").getParentDirectory();

    // The same name closes the row and leaves the file alone.
    const auto before = controller->getPatchFile ("Mine").getLastModificationTime();
    startRename ("Mine");
    click (*findControl<juce::TextButton> (strip(), "renameOk"));
    EXPECT_FALSE (strip().isRenaming());
    EXPECT_EQ (controller->getPatchFile ("Mine").getLastModificationTime(), before);

    // An existing name is refused and the row stays open for another.
    startRename ("Taken");
    // "Taken" exists on disk, so going ahead would overwrite another project.
    click (*findControl<juce::TextButton> (strip(), "renameOk"));
    EXPECT_TRUE (strip().isRenaming());
    EXPECT_EQ (messageText(), "There is already a project named Taken. Please select a different name");
    main->closeOverlay();

    // Names that would leave the folder or hide the file are refused.
    for (auto* bad : {"../outside", "/tmp/abs", ".hidden", "", "tab\tname"})
    {
        // The row stays open after each refusal, so the next name is typed into the same editor
        // without another startRename. The names cover a parent path, an absolute path, a leading
        // dot, an empty name and a control character.
        findControl<juce::TextEditor> (strip(), "renameEditor")->setText (bad, false);
        click (*findControl<juce::TextButton> (strip(), "renameOk"));
        EXPECT_TRUE (strip().isRenaming()) << bad;
        EXPECT_EQ (controller->getCurrentPatchName(), "Mine") << bad;
        main->closeOverlay();
    }
    // Where "../outside" would have landed had it been joined to the patches folder unchecked.
    EXPECT_FALSE (patches.getParentDirectory().getChildFile ("outside.opatch").exists());

    // The built-ins' names are refused: a project under one could never be saved, renamed or deleted.
    for (auto* builtIn : {"Default", "Test Piano"})
    {
        findControl<juce::TextEditor> (strip(), "renameEditor")->setText (builtIn, false);
        click (*findControl<juce::TextButton> (strip(), "renameOk"));
        EXPECT_TRUE (strip().isRenaming()) << builtIn;
        EXPECT_EQ (messageText(), juce::String ("\"") + builtIn +
                                      "\" is the name of a built-in project. Please select a different name");
        EXPECT_EQ (controller->getCurrentPatchName(), "Mine");
        // The name is free on disk, which means the refusal cannot come from the check for
        // existing files.
        EXPECT_FALSE (controller->getPatchFile (builtIn).exists()) << builtIn;
        main->closeOverlay();
    }

    // Return renames as OK does; the renamed project is loaded and listed.
    findControl<juce::TextEditor> (strip(), "renameEditor")->setText ("Renamed", false);
    // Calls the editor's listener method directly, so no keyboard focus is needed.
    strip().textEditorReturnKeyPressed (*findControl<juce::TextEditor> (strip(), "renameEditor"));
    runPendingMessages();
    EXPECT_FALSE (strip().isRenaming());
    EXPECT_EQ (controller->getCurrentPatchName(), "Renamed");
    EXPECT_FALSE (controller->getPatchFile ("Mine").exists());
    EXPECT_TRUE (listItems (requireControl<KVList> (strip(), "patches")).contains ("Renamed"));

    // Cancel changes nothing.
    startRename ("Other");
    // The project is called "Renamed" by now; Cancel has to drop the typed name without creating a
    // file for it.
    click (*findControl<juce::TextButton> (strip(), "renameCancel"));
    EXPECT_FALSE (strip().isRenaming());
    EXPECT_FALSE (controller->getPatchFile ("Other").exists());
}

TEST_F (ProjectManagerTest, AFailedSaveStopsTheRename)
{
    writePatch ("Mine");
    load ("Mine");
    startRename ("Elsewhere");
    {
        // Lets files grow to no more than 8, too small for a patch, so the save inside the rename
        // fails. The inner block lifts the limit again before the results are checked.
        korvane::test::ScopedFileSizeLimit full (8);
        // Without a working limit the rename would simply succeed and the test would say nothing
        // about failure.
        ASSERT_TRUE (full.isActive());
        click (*findControl<juce::TextButton> (strip(), "renameOk"));
    }
    EXPECT_EQ (messageTitle(), "Error");
    EXPECT_TRUE (strip().isRenaming());
    // The old file may go only once the new one is written, so after the failure the project still
    // exists under its first name and no partial "Elsewhere" is left.
    EXPECT_TRUE (controller->getPatchFile ("Mine").existsAsFile());
    EXPECT_FALSE (controller->getPatchFile ("Elsewhere").exists());

    main->closeOverlay();
    {
        korvane::test::ScopedFileSizeLimit full (8);
        // The same failure through the plain Save button, which reports it in its own words.
        click (requireControl<juce::TextButton> (strip(), "save"));
    }
    EXPECT_EQ (messageTitle(), "Error");
    EXPECT_TRUE (messageText().startsWith ("Could not save the file to disk."));
}

TEST_F (ProjectManagerTest, DeleteAsksFirst)
{
    writePatch ("Mine");
    load ("Mine");

    click (requireControl<juce::TextButton> (strip(), "delete"));
    auto* question = main->getMessageCard();
    ASSERT_NE (question, nullptr);
    EXPECT_EQ (requireControl<juce::Label> (*question, "cardTitle").getText(), "Delete project");
    // The second button is the one that backs out: the file stays and the card goes.
    click (*findControl<juce::Button> (*question, "cardSecond")); // Cancel
    EXPECT_TRUE (controller->getPatchFile ("Mine").existsAsFile());
    EXPECT_EQ (main->getMessageCard(), nullptr);

    click (requireControl<juce::TextButton> (strip(), "delete"));
    // A new question has to come up after the cancelled one; its first button confirms.
    click (*findControl<juce::Button> (*main->getMessageCard(), "cardFirst"));
    EXPECT_FALSE (controller->getPatchFile ("Mine").exists());
    // With its file gone the project cannot stay current, so the built-in one takes its place in
    // both the controller and the list.
    EXPECT_EQ (controller->getCurrentPatchName(), "Test Piano");
    EXPECT_EQ (requireControl<KVList> (strip(), "patches").comboBox->getText(), "Test Piano");
    EXPECT_FALSE (listItems (requireControl<KVList> (strip(), "patches")).contains ("Mine"));
}

TEST_F (ProjectManagerTest, AProjectThatCannotBeDeletedIsToldAndStaysLoaded)
{
    writePatch ("Mine");
    load ("Mine");
    // Changed but not saved: if the failed deletion loaded any patch again, this value would be
    // lost.
    controller->setPitchShift (5);
    const auto patches = controller->getPatchFile ("Mine").getParentDirectory();
    {
        // On POSIX systems removing a file needs write permission on its folder, not on the file,
        // so it is the folder that is locked.
        korvane::test::ScopedReadOnlyFolder readOnly (patches);
        // Checked first, because in a folder that still accepts changes the deletion would go
        // through.
        ASSERT_TRUE (readOnly.holds());
        click (requireControl<juce::TextButton> (strip(), "delete"));
        click (*findControl<juce::Button> (*main->getMessageCard(), "cardFirst"));
    }
    EXPECT_EQ (messageText(), "Could not delete project Mine");
    EXPECT_TRUE (controller->getPatchFile ("Mine").existsAsFile());
    EXPECT_EQ (controller->getCurrentPatchName(), "Mine");
    EXPECT_EQ (controller->getPitchShift(), 5) << "the sound the user had";
    // Matches only up to the colon, so the reason that follows in the log may vary.
    EXPECT_TRUE (controller->getLogFile().loadFileAsString().contains ("Cannot delete patch \"Mine\": "));
    EXPECT_EQ (requireControl<KVList> (strip(), "patches").comboBox->getText(), "Mine");
}

TEST_F (ProjectManagerTest, APatchLoadClosesTheRenameRow)
{
    writePatch ("Mine");
    load ("Mine");
    startRename ("Something");
    // Called directly, without loading a patch, to show that this call alone closes the row and
    // brings the list back.
    strip().resetForPatchLoad();
    EXPECT_FALSE (strip().isRenaming());
    EXPECT_TRUE (requireControl<KVList> (strip(), "patches").isVisible());
    // Runs whatever is still queued while the page exists, before the fixture is torn down.
    runPendingMessages();
}
