#pragma once

#include "app/controller/KorvaneInterfaceObserver.h"
#include "ui/cards/MessageBoxComponent.h"
#include "ui/widgets/KVComponent.h"
#include "ui/widgets/KVHeaderComponent.h"
#include "ui/widgets/KVList.h"

#include <memory>

class KorvaneInterface;
class MainComponent;
class MIDILearnComponent;

/** What the project manager asks of the page that hosts it: the MIDI learn overlay. */
class MidiLearnHost
{
public:
    virtual ~MidiLearnHost() = default;
    /** Lays the MIDI learn overlay over the page. */
    virtual void showMidiLearn() = 0;
    /** Takes the overlay away; it is deleted after the current callback (it asks from its own button). */
    virtual void closeMidiLearn() = 0;
    /** The overlay while it is shown, else null. */
    virtual MIDILearnComponent* getMidiLearnOverlay() const noexcept = 0;
};

/** The "Patch" strip of the Advanced page: the list of projects (patches, in the user's words), which
    loads the one chosen, with New, Save, Rename and Delete, an inline rename row, and "MIDI Learn".
    Every file operation is the controller's; failures are told in the main component's message cards. */
class ProjectManagerComponent : public KVComponent,
                                public KVListListener,
                                public juce::Button::Listener,
                                public KVHeaderListener,
                                public DialogListener2,
                                public juce::TextEditor::Listener,
                                public KorvaneInterfaceObserver
{
public:
    /** The highest number New tries ("My Project 500"). */
    static constexpr int maxNewProjects = 500;

    ProjectManagerComponent (MainComponent* mainComponent, MidiLearnHost* page, KorvaneInterface& controller);
    ~ProjectManagerComponent() override;

    /** Refills the list from the folder and selects the current patch (loading it when notify is set). */
    void refreshList (bool notify);
    /** Closes the rename row and selects the current patch without loading it. */
    void resetForPatchLoad();

    bool isRenaming() const noexcept { return renameEditor != nullptr; }

    void resized() override;
    void listChanged (KVList* list) override;
    void buttonClicked (juce::Button* button) override;
    void headerButtonClicked() override;
    void dialogFinished (int dialogId, bool notFirstButton) override;
    void textEditorReturnKeyPressed (juce::TextEditor& editor) override;
    void patchLoaded() override;

    juce::TextButton& getLearnButton() noexcept { return *learnButton; }

private:
    /** Lays buttons out left to right from (x, y), 4 apart, each as wide as its caption needs. */
    void placeButtonRow (int x, int y, std::initializer_list<juce::TextButton*> buttons);

    void createNewProject();
    void finishRename (bool ok);
    void closeRenameRow();
    void showError (const juce::String& text);
    /** Loads name; on failure says so and goes back to the loaded patch once (never more). */
    void loadChosen (const juce::String& name);

    MainComponent* mainComponent;
    KorvaneInterface& controller;
    MidiLearnHost* page;
    std::unique_ptr<KVHeaderComponent> header;
    std::unique_ptr<KVList> patchList;
    std::unique_ptr<juce::TextButton> newButton, saveButton, renameButton, deleteButton;
    std::unique_ptr<juce::TextButton> renameOkButton, renameCancelButton;
    std::unique_ptr<juce::TextButton> learnButton;
    std::unique_ptr<juce::TextEditor> renameEditor;
    bool reloading = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProjectManagerComponent)
};
