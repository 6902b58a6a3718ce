/*
 * Runs the patch strip: choosing, creating, saving, renaming and deleting patches through the
 * controller, which holds the current patch name that this component reads back after each
 * operation. User actions arrive as list, button, text editor and dialog callbacks. Most end in
 * refreshList() or resized(), because the visible buttons depend on the loaded patch and on
 * whether a rename is open. A non-null renameEditor is the rename state itself, and the reloading
 * flag stops a failed load from repeating.
 */
#include "pages/advanced/ProjectManagerComponent.h"

#include <cmath>

#include "app/controller/KorvaneInterface.h"
#include "app/controller/PatchFiles.h"
#include "pages/MainComponent.h"
#include "ui/help/HelpRegistry.h"

namespace
{
const juce::Colour buttonGrey ((juce::uint8) 133, (juce::uint8) 133, (juce::uint8) 133);
constexpr int listX = 80, listWidth = 210, rowHeight = 22, learnX = 545, learnWidth = 76;
/** The room a caption keeps at each end of its button, and the narrowest button of the row. */
constexpr int captionRoom = 5, minButtonWidth = 44;
const char* const saveError = "Could not save the file to disk. Please let us know if you get this error message.";
} // namespace

ProjectManagerComponent::ProjectManagerComponent (MainComponent* main, MidiLearnHost* hostPage,
                                                  KorvaneInterface& controllerToUse)
    : KVComponent (controllerToUse.getResourceArchive(), false)
    , mainComponent (main)
    , controller (controllerToUse)
    , page (hostPage)
{
    header.reset (addHeader ("Patch", this));
    patchList.reset (addList (this, "Select a project to use", "patches"));

    newButton.reset (addTextButton (this, "New", "Create a new project based upon the current settings.", "new"));
    saveButton.reset (addTextButton (this, "Save", "Save the current project", "save"));
    renameButton.reset (addTextButton (this, "Rename", "Rename the current project", "rename"));
    deleteButton.reset (addTextButton (this, "Delete", "Delete the current project", "delete"));
    learnButton.reset (addTextButton (this, "MIDI Learn",
                                      "Use an external MIDI controller to control " + controller.getProductName()));
    for (auto* button : {newButton.get(), saveButton.get(), renameButton.get(), deleteButton.get(), learnButton.get()})
        button->setColour (juce::TextButton::buttonColourId, buttonGrey);

    // Runs after every button exists, because refreshList() ends in resized(), which dereferences
    // them all.
    refreshList (false);
    controller.addObserver (this);
}

ProjectManagerComponent::~ProjectManagerComponent()
{
    // Without this the controller would go on notifying a destroyed component.
    controller.removeObserver (this);
}

//==============================================================================
void ProjectManagerComponent::refreshList (bool notify)
{
    auto names = controller.getPatchNames();
    // Sorted without regard to case, so "bass" and "Bass 2" stand together.
    names.sort (true);

    patchList->clear();
    for (int i = 0; i < names.size(); ++i)
        patchList->addItem (names[i], i + 1);

    // A current patch missing from the list gives indexOf -1, which jmax turns into index 0, the
    // first entry. With notify set, that first entry is then loaded.
    patchList->setSelectedIndex (juce::jmax (0, names.indexOf (controller.getCurrentPatchName())), notify);
    // The current patch may have changed between built-in and user, which decides the buttons
    // shown.
    resized();
}

void ProjectManagerComponent::resetForPatchLoad()
{
    // A rename in progress refers to the previous patch, so its typed name is dropped.
    closeRenameRow();
    patchList->selectItemByText (controller.getCurrentPatchName(), false);
    resized();
}

void ProjectManagerComponent::patchLoaded()
{
    // Selects without notifying, since the patch is already loaded and a notification would load
    // it again.
    refreshList (false);
}

//==============================================================================
void ProjectManagerComponent::placeButtonRow (int x, int y, std::initializer_list<juce::TextButton*> buttons)
{
    // Each as wide as its caption needs with room at both ends ("Rename" fills 50 pixels), at least the
    // row's usual width.
    for (auto* button : buttons)
    {
        // The font is asked from the look and feel for this row height, so the measured width
        // matches the drawn caption. A caption 40.2 pixels wide gives 41 + 10 = 51, while one of
        // 20 gives 30 and is raised to 44.
        const auto font = getLookAndFeel().getTextButtonFont (*button, rowHeight);
        const int width = (int) std::ceil (font.getStringWidthFloat (button->getButtonText())) + 2 * captionRoom;
        button->setBounds (x, y, juce::jmax (minButtonWidth, width), rowHeight);
        x = button->getRight() + 4;
    }
}

void ProjectManagerComponent::resized()
{
    const int w = getWidth(), h = getHeight();
    header->setBounds (0, 0, w, h);
    header->setMargin (4);

    const bool renaming = isRenaming();
    const bool userPatch = controller.isUserPatch();
    // The rename editor takes exactly the list's place, and both button rows start 20 pixels to
    // the right of whichever is the anchor.
    juce::Component& anchor = renaming ? static_cast<juce::Component&> (*renameEditor) : *patchList;
    anchor.setBounds (listX, (h - rowHeight) / 2, listWidth, rowHeight);
    anchor.toFront (false);
    const int y = anchor.getY();

    patchList->setVisible (! renaming);
    newButton->setVisible (! renaming);
    renameButton->setVisible (! renaming && userPatch);
    deleteButton->setVisible (! renaming && userPatch);
    // Save depends only on the patch being a user's, so it stays visible during a rename.
    saveButton->setVisible (userPatch);

    if (renaming)
    {
        placeButtonRow (anchor.getRight() + 20, y, {renameOkButton.get(), renameCancelButton.get()});
        // The row's Cancel lies over Save.
        renameOkButton->toFront (false);
        renameCancelButton->toFront (false);
    }

    // Hidden buttons are placed as well and keep their slots. For a built-in patch only New shows,
    // at the left end of the row.
    placeButtonRow (anchor.getRight() + 20, y,
                    {newButton.get(), saveButton.get(), renameButton.get(), deleteButton.get()});
    learnButton->setBounds (learnX, y, learnWidth, rowHeight);

    HelpRegistry::getInstance().registerHelp (patchHelp, header.get(), deleteButton.get(), nullptr, this);
}

void ProjectManagerComponent::headerButtonClicked()
{
    ::showHelpPages (resources, this, "Patches", {patchHelp});
}

//==============================================================================
void ProjectManagerComponent::listChanged (KVList*)
{
    loadChosen (patchList->comboBox->getText());
}

void ProjectManagerComponent::loadChosen (const juce::String& name)
{
    // The name comes from the combo box text, not from an index, so it doesn't depend on the
    // sorted order.
    if (controller.loadPatch (name))
    {
        resized();
        return;
    }

    // Going back to the loaded patch is tried once: a patch that cannot be reloaded either ends it here.
    if (reloading)
        return;
    // On failure the list still shows the refused name. refreshList (true) selects the current
    // patch again and, by notifying, comes back here through listChanged(). The flag covers just
    // the calls made before refreshList() returns, and a second failure ends without another
    // message.
    showError ("Project " + name + " could not be loaded");
    reloading = true;
    refreshList (true);
    reloading = false;
}

void ProjectManagerComponent::buttonClicked (juce::Button* button)
{
    if (button == newButton.get())
    {
        createNewProject();
    }
    else if (button == saveButton.get())
    {
        if (! controller.savePatch())
            showError (saveError);
    }
    else if (button == renameButton.get())
    {
        // From here isRenaming() is true, so the resized() below swaps the list for the editor.
        // The OK and Cancel buttons must exist by then, as the layout dereferences them.
        renameEditor = std::make_unique<juce::TextEditor>();
        renameEditor->setComponentID ("renameEditor");
        addAndMakeVisible (*renameEditor);
        renameEditor->setFont (juce::Font ("sergoe", 18.0f, juce::Font::plain));
        renameEditor->setText (controller.getCurrentPatchName(), false);
        renameEditor->addListener (this);
        renameOkButton.reset (addTextButton (this, "OK", "Rename", "renameOk"));
        renameCancelButton.reset (addTextButton (this, "Cancel", "Cancel rename", "renameCancel"));
        resized();
        // JUCE expects a component to be showing before it takes the keyboard focus.
        if (renameEditor->isShowing())
            renameEditor->grabKeyboardFocus();
    }
    else if (button == deleteButton.get())
    {
        // Nothing is deleted yet: the answer arrives in dialogFinished() with the id 0 given here.
        if (mainComponent != nullptr)
            mainComponent->showOkCancelMessage (
                "Delete project", "Are you sure you want to delete " + controller.getCurrentPatchName() + "?", 0, this);
    }
    else if (button == renameOkButton.get() || button == renameCancelButton.get())
    {
        finishRename (button == renameOkButton.get());
    }
    else if (button == learnButton.get())
    {
        if (page != nullptr)
            page->showMidiLearn();
    }
}

void ProjectManagerComponent::textEditorReturnKeyPressed (juce::TextEditor& editor)
{
    if (&editor == renameEditor.get())
        finishRename (true);
}

void ProjectManagerComponent::createNewProject()
{
    // Takes the lowest free number: with projects 1 and 3 present, the new one is "My Project 2".
    // A failed creation ends the search instead of trying the next number.
    for (int n = 1; n <= maxNewProjects; ++n)
    {
        const auto name = "My Project " + juce::String (n);
        if (controller.getPatchFile (name).exists())
            continue;

        // The new project starts as the sound the user has now, so that nothing built on it is lost.
        if (! controller.createPatchFile (name, true))
        {
            showError ("Could not create the project " + name + ".");
            return;
        }
        if (! controller.loadPatch (name))
            showError ("Project " + name + " could not be loaded");
        // Needed even when the load failed, because the new file exists and belongs in the list.
        refreshList (false);
        return;
    }
    showError ("Every name from \"My Project 1\" to \"My Project " + juce::String (maxNewProjects) +
               "\" is taken. Please rename or delete a project first.");
}

void ProjectManagerComponent::finishRename (bool ok)
{
    // Return or a button may ask again after the row has closed.
    if (renameEditor == nullptr)
        return;

    const auto newName = renameEditor->getText();
    const auto oldName = controller.getCurrentPatchName();
    // OK with an unchanged name just closes the row, as Cancel does.
    if (ok && newName != oldName)
    {
        // The rename row stays open after each failure, so the user can try again or cancel.
        if (! controller.savePatch())
        {
            showError (saveError);
            return;
        }
        if (! PatchFiles::isUserPatchName (newName))
        {
            // A user's project under a built-in name could never be saved, renamed or deleted again.
            showError ("\"" + newName + "\" is the name of a built-in project. Please select a different name");
            return;
        }
        // An empty juce::File marks a name the controller refuses. This must precede the exists()
        // test, which is false for an empty File and would let the name through.
        if (controller.getPatchFile (newName) == juce::File())
        {
            showError ("\"" + newName +
                       "\" cannot be a project name. Please use a name that is not empty, does not start with a "
                       "dot and has no slashes, control, invisible or direction characters");
            return;
        }
        if (controller.getPatchFile (newName).exists())
        {
            showError ("There is already a project named " + newName + ". Please select a different name");
            return;
        }
        if (! controller.renamePatch (oldName, newName))
        {
            // The log has the reason (a folder the user may not write).
            showError ("Could not rename the project " + oldName + ".");
            return;
        }
        if (! controller.loadPatch (newName))
            showError ("Project " + newName + " could not be loaded");
        refreshList (false);
    }

    // Reached by Cancel, by an unchanged name and after a rename, even if loading the renamed
    // patch failed.
    closeRenameRow();
    resized();
}

void ProjectManagerComponent::closeRenameRow()
{
    // The row may be closed from inside its own button's click: the buttons go after it has returned.
    if (renameEditor != nullptr)
        renameEditor->removeListener (this);
    // Both callers run resized() next, which brings back the list and its buttons once
    // renameEditor is null.
    deleteAfterCallback (std::move (renameOkButton));
    deleteAfterCallback (std::move (renameCancelButton));
    deleteAfterCallback (std::move (renameEditor));
}

void ProjectManagerComponent::dialogFinished (int dialogId, bool notFirstButton)
{
    // Only the first button of the delete question goes on.
    if (dialogId != 0 || notFirstButton)
        return;

    // Read when the answer arrives and kept as a copy, so the failure message can still name the
    // patch.
    const auto name = controller.getCurrentPatchName();
    // A patch that could not be deleted stays loaded as it is, unsaved changes and all.
    const bool deleted = controller.deletePatch (name);
    if (! deleted)
        showError ("Could not delete project " + name);
    // Notifies only after a deletion. If the current name is then gone from the list, the first
    // entry is selected and loaded in its place.
    refreshList (deleted);
}

void ProjectManagerComponent::showError (const juce::String& text)
{
    // The null listener means closing an error card doesn't call dialogFinished(), although it
    // shares id 0 with the delete question. Without a main component the error is dropped
    // silently.
    if (mainComponent != nullptr)
        mainComponent->showMessage ("Error", text, 0, nullptr);
}
