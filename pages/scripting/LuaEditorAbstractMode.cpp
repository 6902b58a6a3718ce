#include "pages/scripting/LuaEditorAbstractMode.h"

#include "app/controller/KorvaneInterface.h"
#include "engine/platform/Launcher.h"
#include "pages/editor/VSTEditorViewport.h"

namespace
{
constexpr int viewRadioGroup = 1;
constexpr int buttonWidth = 80;
constexpr int buttonHeight = 20;
constexpr int buttonRowY = 46;
constexpr int filesColumnWidth = 248;
constexpr int consoleHeight = 95;
constexpr int keyboardHeight = 60;
} // namespace

LuaEditorAbstractMode::LuaEditorAbstractMode (MainComponent* mainComponentToUse, KorvaneInterface& controllerToUse,
                                              const UserFolderChild& folderKind, bool withKeyboard)
    : SectionComponent (controllerToUse, true)
    , ScriptListModel (folderKind, controllerToUse.getUserDirectory (folderKind))
    , mainComponent (mainComponentToUse)
{
    tokeniser = std::make_unique<juce::LuaTokeniser>();
    editor = std::make_unique<juce::CodeEditorComponent> (document, tokeniser.get());
    editor->setFont (juce::Font (juce::Font::getDefaultMonospacedFontName(), 13.0f, juce::Font::plain));
    // The Lua token colours are made for a light page; the look and feel's own scheme is dark, so the
    // editor keeps its colours whatever look and feel the window has.
    editor->setColour (juce::CodeEditorComponent::backgroundColourId, juce::Colours::white);
    editor->setColour (juce::CodeEditorComponent::defaultTextColourId, juce::Colours::black);
    editor->setColour (juce::CodeEditorComponent::lineNumberBackgroundId, juce::Colour (0xffe8e8e8));
    editor->setColour (juce::CodeEditorComponent::lineNumberTextId, juce::Colour (0xff808080));
    editor->setColour (juce::CodeEditorComponent::highlightColourId, juce::Colour (0xffb8d4f0));
    editor->setColour (juce::CaretComponent::caretColourId, juce::Colours::black);
    editor->setComponentID ("editor");
    addAndMakeVisible (*editor);

    console.reset (
        addTextEditor ({}, 14, "Output from MidiMachine's Print function will appear here", false, true, "console"));

    applyButton.reset (addTextButton (this, "Apply", "Apply your changes", "apply"));
    interfaceButton.reset (addToggleButton (
        this, "Interface", viewRadioGroup,
        "This will show the user interface that is automatically created from Midi Machines", "interface"));
    scriptButton.reset (addToggleButton (this, "Script", viewRadioGroup, "Create or modify Midi Machines.", "script"));
    newButton.reset (addTextButton (this, "New", "Create a new MIDI Machine", "new"));
    renameButton.reset (addTextButton (this, "Rename", "Rename selected MIDI Machine", "rename"));
    deleteButton.reset (addTextButton (this, "Delete", "Delete selected MIDI Machine", "delete"));
    renameOkButton.reset (addTextButton (this, "Ok", "Rename file", "renameOk"));
    renameCancelButton.reset (addTextButton (this, "Cancel", "Don't Rename file", "renameCancel"));

    filesTable = std::make_unique<juce::TableListBox> (juce::String(), this);
    filesTable->setColour (juce::ListBox::backgroundColourId, juce::Colour (0xffffffff));
    auto header = std::make_unique<juce::TableHeaderComponent>();
    header->addColumn ("  Files", 1, 243, 100, -1,
                       juce::TableHeaderComponent::visible | juce::TableHeaderComponent::resizable |
                           juce::TableHeaderComponent::draggable | juce::TableHeaderComponent::appearsOnColumnMenu);
    filesTable->setHeader (std::move (header));
    filesTable->setComponentID ("files");
    addAndMakeVisible (*filesTable);

    nameLabel.reset (addTitleLabel ({}));
    descriptionLabel.reset (addTitleLabel ({}));
    moreInfoLabel.reset (addTitleLabel ({}));
    nameLabel->setComponentID ("name");
    descriptionLabel->setComponentID ("description");
    moreInfoLabel->setComponentID ("moreInfo");
    for (auto* label : {descriptionLabel.get(), moreInfoLabel.get()})
        label->setFont (juce::Font ("sergoe", 14.0f, juce::Font::plain));

    linkButton.reset (addHyperlink (this, {}, "Get more information about this MIDI Machine", "link"));

    renameEditor.reset (addTextEditor ({}, 20, "Rename your Lua File", true, false, "renameEditor"));
    for (auto* component :
         std::initializer_list<juce::Component*>{renameEditor.get(), renameOkButton.get(), renameCancelButton.get()})
        component->setVisible (false);

    if (withKeyboard)
    {
        keyboard = std::make_unique<KeyboardVisualization> (controllerToUse);
        keyboard->setComponentID ("keyboard");
        addAndMakeVisible (*keyboard);
    }

    scriptButton->setToggleState (true, juce::sendNotificationSync);
    startTimer (30);
}

LuaEditorAbstractMode::~LuaEditorAbstractMode()
{
    if (selectedFile != juce::File())
        saveCurrentScript (selectedFile);
    stopTimer();
    // The editor reads the document and the tokeniser until it goes.
    editor = nullptr;
}

//==============================================================================
void LuaEditorAbstractMode::reportProblem (const juce::String& title, const juce::String& text)
{
    // Through the controller, which logs it and lets the main window show it on its next tick: the page
    // may be going away with the window, when no card can be put up from here.
    controller->showMessage (title, text);
}

bool LuaEditorAbstractMode::saveScript (const juce::File& file, const juce::String& text)
{
    // The editor never held the text of a script it could not read: writing it back would empty the file.
    if (file == unreadableFile)
    {
        rescan();
        return true;
    }

    const auto result = scripts.writeScript (file, text);
    rescan();
    scriptFilesChanged();
    if (result.failed())
        reportProblem ("Could not save the MIDI Machine",
                       getShownName (file).quoted() + " was not saved: " + result.getErrorMessage());
    return result.wasOk();
}

bool LuaEditorAbstractMode::saveCurrentScript (const juce::File& file)
{
    return saveScript (file, document.getAllContent());
}

juce::String LuaEditorAbstractMode::loadScriptText (const juce::File& file, juce::String& error) const
{
    juce::String text;
    scripts.readScript (file, text, error);
    return text;
}

juce::File LuaEditorAbstractMode::createScriptFile (const juce::String& name, const juce::String& text, bool select)
{
    const auto file = scripts.getFirstFreeFile (name);
    if (! saveScript (file, text))
        return {};
    if (select)
        selectScriptFile (file);
    return file;
}

void LuaEditorAbstractMode::selectScriptFile (const juce::File& file)
{
    filesTable->updateContent();
    selectRowFile (indexOfFile (file));
    filesTable->updateContent();
    filesTable->selectRow (indexOfFile (selectedFile), false, true);
    repaint();
}

void LuaEditorAbstractMode::updateViewVisibility()
{
    const bool script = scriptButton->getToggleState();
    editor->setVisible (script);
    console->setVisible (script);
    applyButton->setEnabled (script);
    if (interfaceView != nullptr)
        interfaceView->setVisible (! script);
}

//==============================================================================
void LuaEditorAbstractMode::scriptFileSelected (const juce::File& newFile, const juce::File& previousFile)
{
    // Leaving a script keeps what was typed; when that cannot be written, stay on it rather than lose it.
    if (previousFile != juce::File() && ! saveCurrentScript (previousFile))
    {
        selectedFile = previousFile;
        filesTable->updateContent();
        filesTable->selectRow (indexOfFile (previousFile), false, true);
        return;
    }

    selectedFile = newFile;
    juce::String error;
    document.replaceAllContent (loadScriptText (newFile, error));
    document.clearUndoHistory();
    document.setSavePoint();
    editor->moveCaretToTop (false);
    unreadableFile = error.isNotEmpty() ? newFile : juce::File();
    editor->setReadOnly (unreadableFile != juce::File());

    filesTable->updateContent();
    filesTable->selectRow (indexOfFile (newFile), false, true);
    applyScript (newFile, newFile.getFileNameWithoutExtension(), {}, {});
    if (error.isNotEmpty())
        addConsoleLine (error);
}

bool LuaEditorAbstractMode::nextPrintLine (juce::String&)
{
    return false;
}

void LuaEditorAbstractMode::applyScript (const juce::File&, const juce::String& name, const juce::String& description,
                                         const juce::String& link)
{
    if (compiled == nullptr)
        return;

    interfaceView = std::make_unique<VSTEditorViewport> (getResources(), compiled, 600);
    interfaceView->setComponentID ("interfaceView");
    addAndMakeVisible (*interfaceView);

    nameLabel->setText (name, juce::dontSendNotification);
    descriptionLabel->setText (description, juce::dontSendNotification);
    // The button holds no URL of its own, so a click reaches buttonClicked and the launcher only.
    linkButton->setButtonText (link);
    linkAddress = link;
    moreInfoLabel->setText (link.isNotEmpty() ? "More info:" : "", juce::dontSendNotification);

    resized();
    updateViewVisibility();
}

//==============================================================================
void LuaEditorAbstractMode::renameSelectedScript (const juce::String& newPath)
{
    if (selectedFile == juce::File() || newPath.trim().isEmpty())
        return;

    juce::String error;
    if (selectedFile == unreadableFile)
    {
        reportProblem ("Could not rename the MIDI Machine",
                       getShownName (selectedFile).quoted() + " could not be read, so its text cannot be moved.");
        return;
    }
    const auto target = scripts.resolveRenameTarget (newPath, error);
    if (target == juce::File())
    {
        reportProblem ("Could not rename the MIDI Machine", error);
        return;
    }
    if (target.exists())
    {
        if (target != selectedFile)
            reportProblem ("Could not rename the MIDI Machine",
                           "There is a MIDI Machine called " + getShownName (target).quoted() + " already.");
        return;
    }

    // The new file first: if it cannot be written, the old one is still there.
    if (! saveCurrentScript (target))
        return;

    const auto old = selectedFile;
    if (! old.deleteFile())
        reportProblem ("Could not rename the MIDI Machine", getShownName (old).quoted() +
                                                                " could not be deleted; its text is also in " +
                                                                getShownName (target).quoted() + ".");
    selectedFile = juce::File();
    rescan();
    scriptFilesChanged();
    selectScriptFile (target);
}

void LuaEditorAbstractMode::showRenameRow (bool show)
{
    for (auto* component :
         std::initializer_list<juce::Component*>{renameEditor.get(), renameOkButton.get(), renameCancelButton.get()})
        component->setVisible (show);
    for (auto* component :
         std::initializer_list<juce::Component*>{descriptionLabel.get(), moreInfoLabel.get(), linkButton.get()})
        component->setVisible (! show);
}

void LuaEditorAbstractMode::buttonClicked (juce::Button* button)
{
    if (button == scriptButton.get() || button == interfaceButton.get())
    {
        updateViewVisibility();
    }
    else if (button == applyButton.get())
    {
        if (selectedFile != juce::File())
            saveCurrentScript (selectedFile);
        applyScript (selectedFile, selectedFile.getFileNameWithoutExtension(), {}, {});
    }
    else if (button == newButton.get())
    {
        // The template opens the new script itself.
        newScriptTemplate();
    }
    else if (button == deleteButton.get())
    {
        if (selectedFile != juce::File() && ! selectedFile.deleteFile())
        {
            reportProblem ("Could not delete the MIDI Machine",
                           getShownName (selectedFile).quoted() + " could not be deleted.");
            return;
        }
        selectedFile = juce::File();
        rescan();
        scriptFilesChanged();
        selectScriptFile (juce::File());
        if (! files.isEmpty())
            scriptFileSelected (files.getFirst(), juce::File());
    }
    else if (button == renameButton.get())
    {
        if (selectedFile == juce::File())
            return;
        showRenameRow (true);
        renameEditor->setText (getShownName (selectedFile), true);
    }
    else if (button == renameOkButton.get())
    {
        showRenameRow (false);
        renameSelectedScript (renameEditor->getText());
    }
    else if (button == renameCancelButton.get())
    {
        showRenameRow (false);
    }
    else if (button == linkButton.get())
    {
        const juce::URL address (linkAddress);
        // A script may put anything into its link; only a web page is handed to the browser.
        if (Launcher::isWebAddress (address))
            controller->openWebAddress (address);
        else if (linkAddress.isNotEmpty())
            addConsoleLine ("Not a web address: " + linkAddress);
    }
}

//==============================================================================
void LuaEditorAbstractMode::addConsoleLine (const juce::String& line)
{
    printLines[printLineCount % numConsoleLines] = line;
    ++printLineCount;
}

juce::String LuaEditorAbstractMode::buildConsoleText() const
{
    juce::String text;
    for (int n = printLineCount - 1; n >= juce::jmax (printLineCount - numConsoleLines, 0); --n)
    {
        if (n != printLineCount - 1)
            text << "\n";
        text << printLines[n % numConsoleLines];
    }
    return text;
}

void LuaEditorAbstractMode::replaceConsoleWith (const juce::String& line)
{
    for (auto& printLine : printLines)
        printLine = {};
    printLines[numConsoleLines - 1] = line;
    printLineCount = numConsoleLines;
    shownLineCount = -1; // the lines changed, though their count may be the one shown last
}

void LuaEditorAbstractMode::timerCallback()
{
    juce::String line;
    while (nextPrintLine (line))
        addConsoleLine (line);
    // A console with no new lines is not built and compared again every tick.
    if (shownLineCount == printLineCount)
        return;
    shownLineCount = printLineCount;
    console->setText (buildConsoleText(), true);
}

void LuaEditorAbstractMode::resized()
{
    const int w = getWidth(), h = getHeight();
    const int k = keyboard != nullptr ? keyboardHeight : 0;

    nameLabel->setBounds (10, 4, 250, 40);
    renameEditor->setBounds (10, 4, 250, 30);
    renameOkButton->setBounds (270, 4, 50, 20);
    renameCancelButton->setBounds (325, 4, 50, 20);
    descriptionLabel->setBounds (270, 10, w - 274, 14);
    moreInfoLabel->setBounds (270, 26, w - 534, 14);
    linkButton->setBounds (340, 26, w - 534, 14);

    interfaceButton->setBounds (12, buttonRowY, buttonWidth, buttonHeight);
    scriptButton->setBounds (96, buttonRowY, buttonWidth, buttonHeight);
    applyButton->setBounds (180, buttonRowY, buttonWidth, buttonHeight);
    for (size_t i = 0; i < extraButtons.size(); ++i)
        extraButtons[i]->setBounds (264 + 84 * (int) i, buttonRowY, buttonWidth, buttonHeight);
    newButton->setBounds (w - 252, buttonRowY, buttonWidth, buttonHeight);
    renameButton->setBounds (w - 168, buttonRowY, buttonWidth, buttonHeight);
    deleteButton->setBounds (w - 84, buttonRowY, buttonWidth, buttonHeight);

    editor->setBounds (4, 70, w - 260, h - 173 - k);
    if (interfaceView != nullptr)
        interfaceView->setBounds (12, 82, w - 272, h - 90 - k);
    filesTable->setBounds (w - filesColumnWidth - 4, 70, filesColumnWidth, h - 74 - k);
    console->setBounds (4, h - consoleHeight - 4 - k, w - 260, consoleHeight);
    if (keyboard != nullptr)
        keyboard->setBounds (0, h - k, w, k);
}
