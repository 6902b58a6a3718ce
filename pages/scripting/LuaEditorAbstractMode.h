#pragma once

#include "pages/scripting/KeyboardVisualization.h"
#include "pages/scripting/ScriptListModel.h"
#include "pages/sections/SectionComponent.h"

#include "engine/plugins/scripting/LuaAPI.h"
#include "engine/processors/Parameterized.h"

#include <juce_gui_extra/juce_gui_extra.h>

#include <memory>
#include <vector>

class MainComponent;
class VSTEditorViewport;

/** A development page for the Lua scripts of one folder: the table of scripts, a code editor with Lua
    colouring, a console of the last six lines the running script printed, Apply / New / Rename / Delete,
    the Script and Interface views (the editor, or the controls the compiled script declares) and,
    optionally, an on-screen keyboard.

    What compiling means, where printed lines come from and what a new script holds are the derived
    page's (applyScript, nextPrintLine, newScriptTemplate). Leaving a script, renaming it and closing the
    page always write the editor's text into the script first.

    The folder's file rules (listing, reading, atomic writes, the first free name, where a rename may
    lead) are the ScriptFolder's; renaming writes the new file before it deletes the old one. A failure
    is reported in a message card. Message thread only.
*/
class LuaEditorAbstractMode : public SectionComponent,
                              public juce::Timer,
                              public juce::Button::Listener,
                              public ScriptListModel
{
public:
    /** Edits the scripts of the user folder's child folderKind. */
    LuaEditorAbstractMode (MainComponent* mainComponent, KorvaneInterface& controller,
                           const UserFolderChild& folderKind, bool withKeyboard);
    ~LuaEditorAbstractMode() override;

    //==============================================================================
    /** Writes text (UTF-8 and one terminating zero byte) into file through a temporary file, creating its
        folder; rescans either way. False, with the failure reported and the old file kept, when it
        could not be written. */
    bool saveScript (const juce::File& file, const juce::String& text);
    /** saveScript with the editor's whole text. */
    bool saveCurrentScript (const juce::File& file);
    /** Writes text into name.lua in the folder, or into the first free name(2).lua, name(3).lua ...; opens
        it when select is true. The file written (juce::File() when the write failed). */
    juce::File createScriptFile (const juce::String& name, const juce::String& text, bool select);
    /** Opens file (juce::File() for none) and selects its row. */
    void selectScriptFile (const juce::File& file);
    /** Shows the editor and console (Script) or the script's controls (Interface). */
    void updateViewVisibility();

    /** Renames the open script to the path typed for it (a relative path may name a sub-folder; the part
        after the last dot becomes ".lua"). Nothing changes on disk for an empty text, no open script, a
        target that exists, or a path that would leave the folder (refused with a message). */
    void renameSelectedScript (const juce::String& newPath);

    /** The script's text up to its first zero byte; empty, with the reason in error, when it could not be
        read (missing files give no error). */
    juce::String loadScriptText (const juce::File& file, juce::String& error) const;

    //==============================================================================
    /** The next line the running script printed; false when none waits. */
    virtual bool nextPrintLine (juce::String& line);
    /** Shows the controls and texts of the compiled script (nothing when none was compiled). */
    virtual void applyScript (const juce::File& file, const juce::String& name, const juce::String& description,
                              const juce::String& link);
    /** Creates a new script file from the template and opens it. */
    virtual juce::File newScriptTemplate() = 0;
    /** After a script was written, renamed or deleted: what lists the scripts elsewhere may follow. */
    virtual void scriptFilesChanged() {}

    //==============================================================================
    void scriptFileSelected (const juce::File& newFile, const juce::File& previousFile) override;
    void resized() override;
    void timerCallback() override;
    void buttonClicked (juce::Button* button) override;

    //==============================================================================
    /** Puts one line into the console ring (shown at the next tick). */
    void addConsoleLine (const juce::String& line);
    /** The console's text from the ring, newest line first. */
    juce::String buildConsoleText() const;
    /** Empties the console ring but for line, shown last (below five empty lines) at the next tick. */
    void replaceConsoleWith (const juce::String& line);

    static constexpr int numConsoleLines = 6;
    /** The largest script the editor opens: the largest the engine compiles. */
    static constexpr size_t maxScriptBytes = (size_t) LuaAPI::maxScriptFileBytes;

protected:
    /** Tells the user through the main window's message card (safe while the window closes, too). */
    void reportProblem (const juce::String& title, const juce::String& text);
    void showRenameRow (bool show);

    Parameterized::Ptr compiled;
    juce::CodeDocument document;
    MainComponent* mainComponent;
    std::unique_ptr<juce::LuaTokeniser> tokeniser;
    std::unique_ptr<juce::TableListBox> filesTable;
    std::unique_ptr<juce::TextButton> scriptButton, interfaceButton, applyButton, newButton, renameButton, deleteButton,
        renameOkButton, renameCancelButton;
    std::unique_ptr<juce::CodeEditorComponent> editor;
    std::unique_ptr<VSTEditorViewport> interfaceView;
    std::unique_ptr<juce::Label> nameLabel, descriptionLabel, moreInfoLabel;
    std::unique_ptr<juce::HyperlinkButton> linkButton;
    std::unique_ptr<juce::TextEditor> console, renameEditor;
    std::unique_ptr<KeyboardVisualization> keyboard;
    std::vector<juce::Component*> extraButtons;
    juce::String printLines[numConsoleLines];
    int printLineCount = 0;
    int shownLineCount = 0; ///< printLineCount when the console's text was last set
    /** The script's web page; opened only when it is an http or https address. */
    juce::String linkAddress;
    /** A script that could not be read: the empty editor must never be saved over it. */
    juce::File unreadableFile;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LuaEditorAbstractMode)
};
