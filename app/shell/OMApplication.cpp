#include "app/shell/OMApplication.h"
#include "app/controller/KorvaneInterface.h"
#include "app/controller/ProductIdentity.h"
#include "app/controller/SettingsKeys.h"
#include "app/shell/MainAppWindow.h"
#include "app/shell/OfflineRun.h"
#include "app/shell/PluginScanChild.h"
#include "app/shell/QuitSignals.h"
#include "app/shell/RecognisedNotePrinter.h"
#include "engine/audio/JuceAudioSystem.h"
#include "engine/core/CadenzorEngine.h"
#include "engine/platform/Platform.h"
#include "engine/platform/PrivateTempFolder.h"
#include "engine/plugins/HostedStateCheck.h"
#include "engine/plugins/Lv2PluginClasses.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>
#include <system_error>
#include <thread>
#include <utility>

namespace
{
/** What each start-up stage does, as a failure names it. */
constexpr const char* stageTexts[OMApplication::startedStage] = {
    "creating the controller", "setting up the audio system", "hooking up the engine", "opening the main window"};
constexpr int audioSystemStage = 1;
constexpr const char* deviceMessageTitle = "Audio Device";

/** The arguments as JUCE hands them over: joined by blanks, those with blanks quoted. */
juce::StringArray splitCommandLine (const juce::String& commandLine)
{
    juce::StringArray args;
    args.addTokens (commandLine, " ", "\"");
    args.removeEmptyStrings();
    for (auto& arg : args)
        arg = arg.unquoted();
    return args;
}

bool hasDisplay()
{
    return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
}

std::terminate_handler terminateBefore = nullptr;

/** Where an exception nothing catches ends the program, on any thread: memory that ran out is told as the
    start-up stages tell it, with status 1; anything else goes on as before (a message and an abort). */
[[noreturn]] void endOnUncaughtException()
{
    if (const auto current = std::current_exception())
    {
        try
        {
            std::rethrow_exception (current);
        }
        catch (const std::bad_alloc&)
        {
            std::fputs ("Korvane cannot go on: not enough memory\n", PluginOutput::programErrors());
            std::fflush (PluginOutput::programErrors());
            std::_Exit (1);
        }
        catch (...)
        {
        }
    }
    if (terminateBefore != nullptr)
        terminateBefore();
    std::abort();
}

void printError (const juce::String& text)
{
    std::fputs (("Korvane: " + text + "\n").toRawUTF8(), PluginOutput::programErrors());
    std::fflush (PluginOutput::programErrors());
}
} // namespace

ResourceArchive OMApplication::openPackedArchive (int edition)
{
    size_t size = 0;
    const void* data = ResourceArchive::getPackedArchiveData (size);
    return ResourceArchive (data, size, getEditionColour (edition, 1.0f), getEditionColour (edition, 0.0f));
}

OMApplication::OMApplication (int editionToUse, const juce::String& versionToUse, bool beta)
    : edition (editionToUse)
    , version (versionToUse)
    , betaFlag (beta)
    , resources (openPackedArchive (editionToUse))
{
    juce::Desktop::getInstance().setOrientationsEnabled (juce::Desktop::allOrientations);
    terminateBefore = std::set_terminate (endOnUncaughtException);
}

OMApplication::~OMApplication()
{
    // After a shutdown nothing is left here and this does nothing.
    tearDown();
}

const juce::String OMApplication::getApplicationName()
{
    return getProductName();
}

const juce::String OMApplication::getApplicationVersion()
{
    return getProductVersion();
}

void OMApplication::addMode (const juce::String& caption, int modeId)
{
    modes.push_back ({modeId, caption});
}

//==============================================================================
void OMApplication::initialise (const juce::String& commandLine)
{
    setProductIdentity (edition, version, betaFlag, "Standalone", "");

    // A scanning copy of the program asks its question and goes: nothing is created for it.
    // JUCE's joined text quotes only arguments with blanks, so a path holding a quote would not come
    // back whole; the array the program was started with does. (Without JUCE's main there is none.)
    auto args = getCommandLineParameterArray();
    if (args.isEmpty())
        args = splitCommandLine (commandLine);
    if (PluginScanChild::handleCommandLine (args))
    {
        quit();
        return;
    }

    runStartStage ("starting", [&] { startStages (args); });
}

void OMApplication::startStages (const juce::StringArray& args)
{
    // Only in a normal run: a scanning child's standard output is its answer to the parent.
    pluginOutput = std::make_unique<PluginOutput::Router>();

    runOptions = RunOptions::parse (args);
    if (runOptions.error.isNotEmpty())
    {
        printError (runOptions.error + "\n" + RunOptions::getUsage());
        setApplicationReturnValue (2);
        quit();
        return;
    }

    // Before the engine makes its plug-in formats (JUCE's LV2 host writes a folder into TMPDIR, and
    // keeps it after an unclean end) and before other threads start. The plug-in scan's children inherit it.
    quitSignals.reset();
    temporaryFolder.reset();
    temporaryFolder =
        std::make_unique<PrivateTempFolder> (Platform::getUserDataFolder().getChildFile (temporaryFolderName));
    // A session's logout and `kill` quit as the program's own Quit does.
    quitSignals = std::make_unique<QuitSignals> ([this] { systemRequestedQuit(); });

    // Before the first patch loads; a scanning copy restores states itself and never asks it.
    HostedStateCheck::install (services.stateCheck.get());
    // The shown plug-ins are read as the controller starts: with thousands their parsing is worth doing
    // meanwhile too.
    userFolderReadAhead = std::make_unique<UserFolderReadAhead> (
        Platform::getUserDataFolder(), getProductNameOf (edition), juce::StringArray{SettingsKeys::selectedPlugins});
    // The stages run on JUCE's timer thread, which never tells when it cannot start: without the memory
    // for a thread the program would wait for ever with nothing on screen. One started and ended first,
    // while the reading thread above still runs, shows the room is there.
    try
    {
        std::thread ([] {}).join();
    }
    catch (const std::system_error&)
    {
        throw std::bad_alloc();
    }
    startTimer (stagePeriodMs);
}

void OMApplication::timerCallback()
{
    static constexpr void (OMApplication::*stageFunctions[startedStage])() = {
        &OMApplication::createController, &OMApplication::createAudioSystem, &OMApplication::hookUpEngine,
        &OMApplication::openMainWindow};
    if (stage < startedStage && ! runStartStage (stageTexts[stage], [this] { (this->*stageFunctions[stage])(); }))
        return; // the failed stage stays the current one
    ++stage;
}

template <typename Stage>
bool OMApplication::runStartStage (const char* stageText, Stage&& stageFunction)
{
    try
    {
        if (services.onStartStage)
            services.onStartStage (stageText);
        stageFunction();
        return true;
    }
    catch (const std::bad_alloc&)
    {
        cannotStart (stageText);
        return false;
    }
}

void OMApplication::cannotStart (const char* stageText)
{
    stopTimer();
    // Plain C output: building a string may run out of memory as well.
    std::fputs ("Korvane cannot start: not enough memory (while ", PluginOutput::programErrors());
    std::fputs (stageText, PluginOutput::programErrors());
    std::fputs (")\n", PluginOutput::programErrors());
    std::fflush (PluginOutput::programErrors());

    // A window that never showed goes before it paints. An audio system cut off in its set-up holds no
    // device the user chose: the one saved stays for the next start.
    offlineRun.reset();
    mainWindow.reset();
    if (stage == audioSystemStage && audioSystem != nullptr)
    {
        if (controller != nullptr)
            controller->setAudioSystem (nullptr);
        audioSystem.reset();
    }
    if (controller != nullptr)
    {
        try
        {
            controller->log (juce::String ("Korvane cannot start: not enough memory (while ") + stageText + ")");
        }
        catch (const std::bad_alloc&)
        {
            // standard error has said it
        }
    }
    setApplicationReturnValue (1);
    systemRequestedQuit();
}

void OMApplication::unhandledException (const std::exception* e, const juce::String&, int)
{
    if (dynamic_cast<const std::bad_alloc*> (e) == nullptr)
    {
        if (e != nullptr)
            std::fprintf (PluginOutput::programErrors(), "Korvane: an exception nothing handles: %s\n", e->what());
        std::abort();
    }
    if (stage < startedStage)
        cannotStart (stageTexts[stage]);
    else
        cannotGoOn();
}

void OMApplication::cannotGoOn()
{
    // A second time, on the way out, there is nothing left to do in order.
    static bool quitting = false;
    std::fputs ("Korvane cannot go on: not enough memory\n", PluginOutput::programErrors());
    std::fflush (PluginOutput::programErrors());
    if (quitting)
        std::_Exit (1);
    quitting = true;
    stopTimer();
    if (controller != nullptr)
    {
        try
        {
            controller->log ("Korvane cannot go on: not enough memory");
        }
        catch (const std::bad_alloc&)
        {
            // standard error has said it
        }
    }
    setApplicationReturnValue (1);
    systemRequestedQuit();
}

bool OMApplication::hasWorkingRoom()
{
    auto* room = std::malloc (workingRoomBytes);
    std::free (room);
    return room != nullptr;
}

bool OMApplication::windowCanPaint() const
{
    // The window's renderer paints into a back buffer it allocates without checking it: without memory it
    // writes into nothing. An image of that size allocated first tells whether the memory is there.
    const auto bounds = mainWindow->getScreenBounds();
    const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (bounds);
    const auto scale =
        (display != nullptr ? display->scale : 1.0) * (double) juce::Desktop::getInstance().getGlobalScaleFactor();
    const int width = (juce::roundToInt (bounds.getWidth() * scale) + 31) & ~31;
    const int height = (juce::roundToInt (bounds.getHeight() * scale) + 31) & ~31;
    const auto image = services.makeWindowImage ? services.makeWindowImage (width, height)
                                                : juce::Image (juce::Image::ARGB, width, height, false);
    if (! image.isValid())
        return false;
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
    return pixels.data != nullptr;
}

void OMApplication::createController()
{
    notePrinter.reset();
    if (pluginOutput != nullptr)
        pluginOutput->setSink (nullptr);
    controller.reset();
    controller = std::make_unique<KorvaneInterface> (&resources, edition, version, betaFlag, "Standalone", "",
                                                     "Standalone", true, userFolderReadAhead.get());
    userFolderReadAhead.reset();
    // What plug-ins printed while the controller loaded the patch reaches its log now.
    if (pluginOutput != nullptr)
        pluginOutput->setSink ([c = controller.get()] (const juce::String& line) { c->log (line); });
    if (const auto text = Lv2PluginClasses::getMissingClassTreeText (controller->getEngine()->getPluginFormatManager());
        text.isNotEmpty())
        controller->log (text);
    if (runOptions.printNotes)
        notePrinter = std::make_unique<RecognisedNotePrinter> (*controller);
}

void OMApplication::createAudioSystem()
{
    JuceAudioSystem::Options options;
    std::unique_ptr<juce::XmlElement> state;
    if (runOptions.usesOfflineDevice())
    {
        options.offlineDevice = runOptions.getOfflineDeviceSettings();
        // The recording is played once recognition runs (after the window opened), so that every run
        // of a file recognises the same notes from its first sample.
        options.offlineInputWaitsForRelease = true;
        state = runOptions.createOfflineDeviceState();
    }
    else
    {
        state = controller->getAudioSystemState();
    }

    deleteAudioSystem();
    audioSystem = std::make_unique<JuceAudioSystem> (getProductName(), controller->getLogger(), state.get(), options);
    controller->setAudioSystem (audioSystem.get());
    // The device settings show a device problem (the JACK server stopped) only while they are open: a
    // message card tells the user wherever they are.
    // Once the device runs again that card is stale: it is taken back.
    audioSystem->onDeviceProblemChanged = [this, shown = juce::String()]() mutable
    {
        if (const auto problem = audioSystem->getDeviceProblem(); problem.isNotEmpty())
        {
            shown = problem.replace ("\n", " ");
            controller->showMessage (deviceMessageTitle, shown);
        }
        else if (shown.isNotEmpty())
        {
            controller->withdrawMessage (deviceMessageTitle, std::exchange (shown, {}));
        }
    };
    // A MIDI output that cannot be opened is no reason to stop: the program runs without one.
    audioSystem->openMidiOutput (controller->getSettings()->getValue (SettingsKeys::midiOutput));

    if (const auto error = audioSystem->start(); error.isNotEmpty())
        controller->log (error);
}

void OMApplication::hookUpEngine()
{
    controller->log ("Hooking up Cadenzor Engine");
    audioSystem->hookUpEngine (controller->getEngine());
}

void OMApplication::openMainWindow()
{
    stopTimer();

    // Without a display JUCE cannot place a window (it would crash); a run that ends with its input
    // goes on without one, any other has nothing to show and ends.
    if (! hasDisplay())
    {
        controller->log ("No display: the main window cannot open");
        if (! (runOptions.usesOfflineDevice() && runOptions.quitAfterInput))
        {
            printError ("there is no display to open the window on (set DISPLAY, or run with --quit-after-input)");
            setApplicationReturnValue (1);
            systemRequestedQuit();
            return;
        }
    }
    else
    {
        controller->log ("Opening main window");
        mainWindow.reset();
        // Making the window parses its skins, and JUCE's drawables write through allocations that failed:
        // the window is made only with room for it, so running out there is told rather than crashed in.
        if (! hasWorkingRoom())
            throw std::bad_alloc();
        mainWindow = std::make_unique<MainAppWindow> (*controller, modes, services);
        if (! windowCanPaint())
            throw std::bad_alloc();
        controller->log ("Showing main window");
        mainWindow->setVisible (true);
        // The first paint allocates the window's back buffer, and JUCE paints into a null one when that
        // fails: painted here, at once after the check and inside the stage, running out is told.
        if (auto* peer = mainWindow->getPeer())
        {
            if (! windowCanPaint())
                throw std::bad_alloc();
            peer->performAnyPendingRepaintsNow();
        }
        // The renderer's later paints (its edge tables, its glyphs) write through allocations that failed as
        // well: a program that starts with no room left would crash at the next paint, so it starts only
        // with some room to work in.
        if (! hasWorkingRoom())
            throw std::bad_alloc();
    }

    if (runOptions.usesOfflineDevice())
    {
        // A run from the command line recognises its input whatever the window shows (the agreement
        // page waits for a click that a batch run never gets); the main screen starts it again when it
        // opens, which changes nothing.
        controller->startRecognition();
        audioSystem->releaseOfflineInput();
        offlineRun = std::make_unique<OfflineRun> (
            runOptions, *audioSystem, mainWindow.get(), [this] { systemRequestedQuit(); },
            [this]
            {
                // Until the main screen ticks the controller (it does not on the agreement page), the run
                // does, so the recording's notes arrive.
                if (controller->getMillisecondsSinceTick() > 3.0 * MainAppWindow::tickPeriodMs)
                    controller->tick();
            },
            [this] (const juce::String& line) { controller->log (line); });
    }
}

//==============================================================================
void OMApplication::systemRequestedQuit()
{
    if (controller != nullptr)
        controller->closePluginWindows();
    quit();
}

void OMApplication::shutdown()
{
    tearDown();
}

void OMApplication::tearDown()
{
    // The one order of the program's end: the window (which stores its position) before the audio
    // system, whose callback stops before the engine goes; the controller after both and after the
    // sinks that write into its log.
    stopTimer();
    offlineRun.reset();

    if (controller != nullptr)
        controller->log ("Closing main window");
    mainWindow.reset();

    deleteAudioSystem();

    notePrinter.reset();
    if (pluginOutput != nullptr)
        pluginOutput->setSink (nullptr);
    controller.reset();
    HostedStateCheck::install (nullptr);
    // Last: the engine's plug-in formats have removed what they kept there.
    quitSignals.reset();
    temporaryFolder.reset();
}

void OMApplication::deleteAudioSystem()
{
    if (audioSystem == nullptr)
        return;

    if (controller != nullptr)
    {
        // A run on the offline device for the command line's files is not the user's choice of device:
        // the saved one stays for the next normal start.
        if (! runOptions.usesOfflineDevice())
        {
            const auto state = audioSystem->createStateXml();
            controller->setAudioSystemState (state.get());
        }
        // The crash report reads the audio system through the controller: never a deleted one.
        controller->setAudioSystem (nullptr);
    }
    audioSystem.reset();
}
