#pragma once

#include "app/controller/UserFolder.h"
#include "app/shell/ModeList.h"
#include "app/shell/ProgramServices.h"
#include "app/shell/RunOptions.h"
#include "engine/plugins/PluginOutput.h"
#include "ui/resources/ResourceArchive.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class JuceAudioSystem;
class KorvaneInterface;
class MainAppWindow;
class OfflineRun;
class PrivateTempFolder;
class QuitSignals;
class RecognisedNotePrinter;

/** The application shell: the first and last code of the program that is ours.

    It opens the resource archive, answers the plug-in scanner's two command lines, and otherwise
    brings the program up in four stages, one per tick of a 500 ms timer: the controller, the audio
    system, the engine hooked to the audio system, the main window. At quit it tears down in a fixed
    order: the window (which stores its position), the audio system (after its device state is stored,
    so no block reaches the engine while it goes), then the controller.

    A derived class supplies the build's identity and mode tabs:

    @code
    KorvaneApplication() : OMApplication (guitarEdition, KORVANE_VERSION, false)
    {
        addMode ("Settings", 3);
    }
    @endcode

    Everything runs on the message thread.
*/
class OMApplication : public juce::JUCEApplication, public juce::KeyListener, public juce::Timer
{
public:
    /** The period of the start-up stages. */
    static constexpr int stagePeriodMs = 500;
    /** The stage after the last: the window is shown and the timer stopped. */
    static constexpr int startedStage = 4;
    /** The memory that must be free before the window is made and once it has painted, or the start ends
        as out of memory: JUCE's drawables and software renderer cannot tell when their allocations fail. */
    static constexpr size_t workingRoomBytes = 16 * 1024 * 1024;

    OMApplication (int edition, const juce::String& version, bool betaFlag);
    /** Tears down what a missing shutdown left, in the order shutdown does. */
    ~OMApplication() override;

    //==============================================================================
    const juce::String getApplicationName() override;
    const juce::String getApplicationVersion() override;
    bool moreThanOneInstanceAllowed() override { return true; }
    /** Sets the product identity, answers the scanner's command lines or starts the stage timer. */
    void initialise (const juce::String& commandLine) override;
    /** Deletes the window, the audio system and the controller, in that order, storing their state. */
    void shutdown() override;
    void anotherInstanceStarted (const juce::String&) override {}
    /** Closes the plug-in windows, then quits (also the main window's close button). */
    void systemRequestedQuit() override;

    bool keyPressed (const juce::KeyPress&, juce::Component*) override { return false; }
    /** Runs the current start-up stage and moves to the next. */
    void timerCallback() override;
    /** What escapes a message callback: running out of memory is told and the program quits with status 1
        (at once, when it runs out again on the way); anything else ends the program as before. */
    void unhandledException (const std::exception*, const juce::String& sourceFilename, int lineNumber) override;

    //==============================================================================
    /** The factories the window and its pages are made with, and the state check installed from initialise
        to shutdown (the executable sets them before initialise). */
    void setServices (ProgramServices newServices) { services = std::move (newServices); }
    /** Appends a tab to the main window's modes. */
    void addMode (const juce::String& caption, int modeId);
    const ModeList& getModes() const noexcept { return modes; }

    /** The index of the next start-up stage (after a failed one, that one). */
    int getStage() const noexcept { return stage; }
    KorvaneInterface* getController() const noexcept { return controller.get(); }
    JuceAudioSystem* getAudioSystem() const noexcept { return audioSystem.get(); }
    MainAppWindow* getMainWindow() const noexcept { return mainWindow.get(); }
    ResourceArchive& getResources() noexcept { return resources; }

    /** The user folder's child that holds the running programs' temporary folders. */
    static constexpr const char* temporaryFolderName = "Temporary";

    /** The program's packed archive with an edition's two theme colours. */
    static ResourceArchive openPackedArchive (int edition);

private:
    void createController();
    void createAudioSystem();
    void hookUpEngine();
    void openMainWindow();
    void deleteAudioSystem();
    /** Deletes the window, the audio system (storing its state) and the controller, in that order;
        nothing when they are gone already. */
    void tearDown();
    void startStages (const juce::StringArray& args);
    /** Runs a stage; when memory runs out in it, says so and quits with status 1 (false). */
    template <typename Stage>
    bool runStartStage (const char* stageText, Stage&& stageFunction);
    /** Whether workingRoomBytes can be allocated now. */
    static bool hasWorkingRoom();
    bool windowCanPaint() const;
    void cannotStart (const char* stageText);
    void cannotGoOn();

    int edition;
    juce::String version;
    bool betaFlag;
    ModeList modes;
    ProgramServices services;
    ResourceArchive resources;
    RunOptions runOptions;
    std::unique_ptr<PrivateTempFolder> temporaryFolder;
    std::unique_ptr<QuitSignals> quitSignals;
    // Declared in reverse order of deletion: the audio system goes before the window and the controller.
    std::unique_ptr<KorvaneInterface> controller;
    // Read while the first stage waits; the controller takes it.
    std::unique_ptr<UserFolderReadAhead> userFolderReadAhead;
    std::unique_ptr<RecognisedNotePrinter> notePrinter;
    // What plug-ins print goes to the log, not among the program's own lines.
    std::unique_ptr<PluginOutput::Router> pluginOutput;
    std::unique_ptr<MainAppWindow> mainWindow;
    std::unique_ptr<OfflineRun> offlineRun;
    std::unique_ptr<JuceAudioSystem> audioSystem;
    int stage = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OMApplication)
};
