/*
 * Runs the program's central controller: it opens the user folder, settings and log, builds and
 * starts the engine, and tears all of it down in a fixed order. A periodic tick on the message
 * thread drives the engine's update, and queued engine messages come back through the observer
 * callbacks and go on to the log and the controller's own observers. Pages reach the player,
 * plug-in slots, MIDI outputs and settings through it, with null checks where the engine or audio
 * system may be absent. Messages for the user and MIDI output choices are held here or in the
 * settings, so callers share one state.
 */
#include "app/controller/KorvaneInterface.h"

#include "app/controller/CrashHandler.h"
#include "app/controller/KnownPluginLists.h"
#include "app/controller/MidiLearnMap.h"
#include "app/controller/PatchFiles.h"
#include "app/controller/PatchKeys.h"
#include "app/controller/PatchParameterStore.h"
#include "app/controller/ProductIdentity.h"
#include "app/controller/ServerAddress.h"
#include "app/controller/SettingsKeys.h"
#include "app/controller/UserFolder.h"
#include "engine/audio/AudioSystemManager.h"
#include "engine/audio/ExternalAudioSystem.h"
#include "engine/core/CadenzorEngine.h"
#include "engine/files/StructuredText.h"
#include "engine/files/UnicodeText.h"
#include "engine/files/UserFolderChildren.h"
#include "engine/midi/MidiOutputDevice.h"
#include "engine/midi/MidiOutputRouteManager.h"
#include "engine/platform/Platform.h"
#include "engine/player/CadenzorPlayer.h"
#include "engine/plugins/VSTHostProcessor.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace
{
// Null until the constructor has made the engine, and null again once the destructor has let it
// go. Code that runs in the early part of construction cannot reach the controller through
// getInstance.
KorvaneInterface* instance = nullptr;

juce::String levelName (int level)
{
    // The bounds in the next line must match the length of this table. Level 2 gives "Error",
    // while 7 gives "Level 7" instead of reading past the end.
    static const char* const names[] = {"Info", "Warning", "Error", "Notification", "Comment"};
    return level >= 0 && level < 5 ? juce::String (names[level]) : "Level " + juce::String (level);
}
} // namespace

//==============================================================================
KorvaneInterface* KorvaneInterface::getInstance() noexcept
{
    return instance;
}

// The helpers get callbacks instead of values because neither the user folder nor the engine
// exists yet; getPlayer would still answer null here. The MIDI learn map is built from the
// dereferenced parameter store, so the store has to be declared, and so initialised, before it.
KorvaneInterface::KorvaneInterface (ResourceArchive* archive, int edition, const juce::String& version, bool betaFlag,
                                    const juce::String& wrapperType, const juce::String& extra,
                                    const juce::String& wrapperName, bool installCrashHandler,
                                    UserFolderReadAhead* userFolderReadAhead)
    : CadenzorEngineObserver (true, true)
    , resourceArchive (archive)
    , patchFiles (std::make_unique<PatchFiles> ([this] { return getUserDirectory (UserFolderChildren::patches); },
                                                [this] (const juce::String& line) { log (line); }))
    , patch (PatchKeys::patch)
    , parameters (std::make_unique<PatchParameterStore> (patch, [this] { return getPlayer(); }))
    , midiLearn (std::make_unique<MidiLearnMap> (patch, *parameters))
{
    JUCE_ASSERT_MESSAGE_THREAD

    // The edition's final name: the all-editions build passes through every rename.
    auto& identity = ProductIdentity::get();
    // Filled before anything below uses it: the product name goes to the user folder, and the
    // wrapper type is part of the log file's name.
    identity.edition = edition;
    identity.productName = getProductNameOf (edition);
    identity.version = version;
    identity.wrapperType = wrapperType;
    identity.betaFlag = betaFlag;
    identity.extra = extra;

    const auto userFolder = Platform::getUserDataFolder();
    if (userFolderReadAhead != nullptr)
        user = userFolderReadAhead->take (userFolder, identity.productName);
    // Covers both a start without a read-ahead and a read-ahead that had no folder to hand over.
    // From here on the user folder exists, which the settings, the log and the plug-in lists all
    // need.
    if (user == nullptr)
        user = std::make_unique<UserFolder> (userFolder, identity.productName);
    // The lists are given a reference to the user folder, so that folder must outlive them; the
    // destructor resets them in that order.
    plugins = std::make_unique<KnownPluginLists> (*user, [this] { updateKnownPluginLocations(); });

    auto* settings = getSettings();
    settings->setValue (SettingsKeys::standalonePath,
                        juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName());

    // Opened before the first log call below, with a header line naming the product, version,
    // wrapper and bitness.
    user->openLog (getLogFile(),
                   getProductName() + " " + getProductVersion() + " - " + wrapperName + " " + getBitnessWord());
    log ("Log file: " + getLogFile().getFullPathName());

    // Installed ahead of the engine, so that a crash while the engine is made or started is
    // already covered.
    if (installCrashHandler)
        CrashHandler::install (getLogFile());

    // Saved with the patch and the device emptied, so a crash before the next save starts the program on
    // the default patch and device; the settings' own delayed save puts both back.
    const auto savedPatch = settings->getValue (SettingsKeys::patch, {});
    const auto savedAudio = settings->getValue (SettingsKeys::audioSystem, {});
    settings->setValue (SettingsKeys::patch, juce::String());
    settings->setValue (SettingsKeys::audioSystem, juce::String());
    log ("Saving settings (fallback)");
    user->saveSettings();
    settings->setValue (SettingsKeys::patch, savedPatch);
    settings->setValue (SettingsKeys::audioSystem, savedAudio);

    log ("Creating Cadenzor Engine");
    // The engine is reference counted, so this is one share of it and not sole ownership. The
    // destructor has to allow for another holder.
    engineOwner = new CadenzorEngine (settings->getFile().getParentDirectory(), false);
    // The patch's plug-ins are made before the device starts: for the rate and block size it is set up to
    // run at, so that they need not be made again when it starts.
    if (const auto deviceState = user->getAudioSystemState())
        engineOwner->setExpectedPlayConfig (juce::roundToInt (deviceState->getDoubleAttribute ("audioDeviceRate")),
                                            deviceState->getIntAttribute ("audioDeviceBufferSize"));
    // Has to come before the patch is loaded at the end, since a patch's MIDI Machine file
    // controls look for these files.
    rememberChosenControlFiles();

    log ("User Directory: " + getUserDirectory().getFullPathName());

    log ("Creating MIDI Machines");
    user->createChildFolders();
    for (const auto& unwritten :
         KnownPluginLists::writeMidiMachineTemplates (getUserDirectory (UserFolderChildren::midiMachine)))
        log ("Could not write the MIDI Machine template " + unwritten);

    // From here getInstance answers, so code called back while the engine starts or the patch
    // loads can find the controller.
    instance = this;
    log ("Settings file: " + settings->getFile().getFullPathName());
    // Registered before the start, so that what the engine reports while starting reaches
    // engineMessage and the log.
    engineOwner->addObserver (this);
    log ("Create Audio System");

    if (! engineStarted)
    {
        log ("Start Cadenzor Engine");
        engineOwner->start();
        log ("Setup Cadenzor Engine");
        engineOwner->getPlatform().addObserver (this);
        // The destructor stops the engine only when this is set.
        engineStarted = true;
    }

    log ("Rebuild known plugins");
    rebuildKnownPlugins();
    log ("Discover availble MIDI Machines");
    plugins->scanMidiMachines (getPluginList (midiMachinePlugins));
    updateKnownPluginLocations();

    // On a first run the setting was put back above as an empty string, so getValue returns that
    // and not its fallback. The second call then loads the default whenever the first one returns
    // false, as it also does for a patch that can no longer be loaded.
    if (! loadPatch (settings->getValue (SettingsKeys::patch, "Test Piano")))
        loadPatch ("Test Piano");
}

// The order matters throughout: callbacks into this object are cut before the engine goes, and the
// user folder goes last because the log and the settings live in it.
KorvaneInterface::~KorvaneInterface()
{
    JUCE_ASSERT_MESSAGE_THREAD
    cancelPendingUpdate();

    log ("Saving Settings (fallback)");
    // Saved before the engine is taken down, so a failure during that work does not cost the
    // settings. Later changes are written when the user folder is reset.
    user->saveSettings();
    log ("Destroying Cadenzor Engine");

    if (engineOwner != nullptr)
    {
        // Unregistered before the stop, so platform events are no longer relayed to listeners
        // while the engine shuts down.
        engineOwner->getPlatform().removeObserver (this);

        // Still the engine's observer while it stops and goes, so its own last lines reach the log.
        if (engineStarted)
        {
            engineOwner->stop();
            log ("Stopping Host");
            engineStarted = false;
            log ("Destroying Cadenzor Engine");
        }

        // An engine that someone else still holds outlives this controller and must not call it.
        if (engineOwner->getReferenceCount() > 1)
            engineOwner->removeObserver (this);
        // The callback captures this controller and writes to its settings, so it must not stay
        // behind with an engine that someone else keeps.
        engineOwner->getChosenControlFiles()->onChange = nullptr;

        // Gives up this controller's share; the engine is deleted here only if that was the last
        // one. After this getPlayer answers null, and the methods that check the engine do
        // nothing.
        engineOwner = nullptr;
    }
    log ("Destroying interface");
    instance = nullptr;
    log ("Exit Ended");

    CrashHandler::uninstall();
    observers.clear();
    relayListeners.clear();
    plugins.reset();
    user.reset(); // writes what the settings still hold, then closes the log
}

// Restores the stored choices first and attaches the save callback afterwards, so that reading the
// files back does not itself write the setting.
void KorvaneInterface::rememberChosenControlFiles()
{
    // The files the user picked for MIDI Machine file controls, so that their own patches reload them.
    auto& chosen = *engineOwner->getChosenControlFiles();
    // Through the checked reader: JUCE's own reading of a settings value can recurse or loop on it.
    juce::String refusal;
    const auto saved = StructuredText::parseXml (getSettings()->getValue (SettingsKeys::midiMachineFiles), refusal);
    if (refusal.isNotEmpty())
        user->log ("The files chosen for MIDI Machine controls are not read: " + refusal);
    chosen.restoreFromXml (saved.get());
    // The lambda is stored in the object it refers to, so that reference lasts as long as the
    // lambda. The captured controller may not last as long, which is why the destructor clears the
    // callback.
    chosen.onChange = [this, &chosen]
    { getSettings()->setValue (SettingsKeys::midiMachineFiles, chosen.toXml().get()); };
}

//==============================================================================
CadenzorPlayer* KorvaneInterface::getPlayer() const
{
    // Player 0 is the one this controller works with. Callers have to check for null, as there is
    // no player before the engine is made or after it is released.
    return engineOwner != nullptr ? engineOwner->getPlayer (0) : nullptr;
}

juce::File KorvaneInterface::getLogFile() const
{
    // The wrapper type is in the name, so each type gets a log of its own: "VST3" gives a file
    // ending in " Log VST3.txt". The product identity must be set before this is called.
    return user->getFolder().getChildFile (getProductName() + " Log " + ProductIdentity::get().wrapperType + ".txt");
}

// Grows while the message thread is held up, since only tick moves the time it counts from.
double KorvaneInterface::getMillisecondsSinceTick() const
{
    return juce::Time::getMillisecondCounterHiRes() - lastTickMs;
}

// The time is stamped first, then the engine's update runs, which delivers its queued messages
// through engineMessage. Incoming controllers, the pending patch and the player's pitch follow in
// that order.
void KorvaneInterface::tick()
{
    JUCE_ASSERT_MESSAGE_THREAD
    lastTickMs = juce::Time::getMillisecondCounterHiRes();

    if (engineOwner != nullptr)
        engineOwner->update();

    takeInputControllers();
    tickPendingPatch();
    parameters->reapplyPlayerPitch();

    // The crash report's device line changes only with the device: refreshed about once a second.
    if (audioSystem != nullptr && ++ticksSinceDescription >= descriptionRefreshTicks)
    {
        // The count only rises while there is an audio system. Setting it to zero here starts the
        // next interval.
        ticksSinceDescription = 0;
        CrashHandler::setAudioDescription (audioSystem->getDescription());
    }
}

//==============================================================================
void KorvaneInterface::addObserver (KorvaneInterfaceObserver* observer)
{
    // Adding the same observer twice leaves one entry, so it hears each event once and one removal
    // is enough.
    observers.addIfNotAlreadyThere (observer);
}

void KorvaneInterface::removeObserver (KorvaneInterfaceObserver* observer)
{
    observers.remove (observer);
}

void KorvaneInterface::addEngineObserver (CadenzorEngineObserver* observer)
{
    // Goes straight to the engine's own list. Without an engine the observer is not kept for
    // later, so the caller would have to add it again.
    if (engineOwner != nullptr)
        engineOwner->addObserver (observer);
}

void KorvaneInterface::removeEngineObserver (CadenzorEngineObserver* observer)
{
    if (engineOwner != nullptr)
        engineOwner->removeObserver (observer);
}

void KorvaneInterface::addRelayListener (PlatformObserver* listener)
{
    relayListeners.add (listener);
}

void KorvaneInterface::removeRelayListener (PlatformObserver* listener)
{
    relayListeners.remove (listener);
}

void KorvaneInterface::sendNote (int note, int velocity)
{
    if (engineOwner == nullptr)
        return;

    // Both values are brought into the MIDI range: note 130 is sent as 127 and velocity 200 as
    // 127. A velocity of zero or less becomes a note-off on the same channel.
    note = juce::jlimit (0, 127, note);
    engineOwner->addMidiMessage (velocity > 0
                                     ? juce::MidiMessage::noteOn (1, note, (juce::uint8) juce::jmin (127, velocity))
                                     : juce::MidiMessage::noteOff (1, note, (juce::uint8) 0));
}

void KorvaneInterface::panic()
{
    if (engineOwner != nullptr)
        engineOwner->sendAllNotesOff();
}

juce::MidiKeyboardState* KorvaneInterface::getKeyboardState (bool afterMachines)
{
    auto* player = getPlayer();
    // The state belongs to the player, so the pointer must not be kept beyond the player's life.
    return player != nullptr ? &player->getKeyboardState (afterMachines) : nullptr;
}

void KorvaneInterface::closePluginWindows()
{
    if (auto* player = getPlayer())
        player->closePluginWindows();
}

PluginManager* KorvaneInterface::getPluginSlot (int slot)
{
    auto* player = getPlayer();
    // Valid slots are 0 to 6. Slot 7, slot -1 or a missing player gives null without asking the
    // player for a manager.
    return player != nullptr && slot >= 0 && slot < 7 ? &player->getPluginManager (slot) : nullptr;
}

// Returns a counted pointer, so the processor stays alive while the caller holds it, even if the
// slot gets another one meanwhile.
juce::ReferenceCountedObjectPtr<VSTHostProcessor> KorvaneInterface::getSlotProcessor (int slot)
{
    auto* manager = getPluginSlot (slot);
    return manager != nullptr ? manager->getProcessor() : nullptr;
}

// Undoes one stopRecognition. With two stops open, the first call takes the count from 2 to 1 and
// returns, and the second takes it to 0 and goes on. With none open the count stays 0 and
// recognition is simply started again.
void KorvaneInterface::startRecognition()
{
    // Pages that stop recognition may be nested; only the last one to close starts it again.
    if (recognitionStops > 0 && --recognitionStops > 0)
        return;

    log ("<<");
    // Silences what is still sounding before recognition can produce new notes.
    panic();

    if (auto* player = getPlayer())
    {
        player->setRecognitionStopped (false);
        // The edition number serves as the recognition mode; it has to be set again because
        // stopping replaced it with recognitionOff.
        player->setRecognitionMode (getEdition());
    }

    parameters->reapplyPlayerPitch();
}

void KorvaneInterface::stopRecognition()
{
    // Counted on every call, so each stop needs its own startRecognition.
    ++recognitionStops;
    log (">>");

    if (auto* player = getPlayer())
    {
        player->setRecognitionStopped (true);
        player->setRecognitionMode (CadenzorPlayer::recognitionOff);
    }

    // Sent after recognition is off, the reverse of the start's order. Sent earlier, a note
    // recognised in between could be left hanging.
    panic();
}

// The cast gives null for no audio system and for one of another kind, and then nothing is read.
// Otherwise the loop empties the queue in one tick.
void KorvaneInterface::takeInputControllers()
{
    // The MIDI input's controllers are what MIDI learn listens to (the recogniser's notes carry none).
    if (auto* manager = dynamic_cast<AudioSystemManager*> (audioSystem))
        for (AudioSystemManager::InputController c; manager->popInputController (c);)
            handleIncomingController (c.number, c.value);
}

// Keeps a plain pointer and never deletes it, so the caller must pass null before the system is
// destroyed; tick and the MIDI output methods use it.
void KorvaneInterface::setAudioSystem (ExternalAudioSystem* system)
{
    audioSystem = system;
    CrashHandler::setAudioDescription (system != nullptr ? system->getDescription() : juce::String());
}

float KorvaneInterface::getAudioSystemValue (bool peak)
{
    return audioSystem != nullptr ? audioSystem->getLoad (peak) : 0.0f;
}

bool KorvaneInterface::selectMidiOutputByName (const juce::String& name)
{
    if (audioSystem == nullptr)
        return false;

    // An empty name stands for no output, so sending is suppressed for it and allowed for any
    // other name.
    audioSystem->setMidiOutputSuppressed (name.isEmpty());

    if (! audioSystem->openMidiOutput (name))
        return false;

    // Reached only when the output opened, so a failed attempt leaves the stored name as it was.
    getSettings()->setValue (SettingsKeys::midiOutput, name);
    return true;
}

bool KorvaneInterface::selectMidiOutput (juce::ReferenceCountedObjectPtr<MidiOutputDevice> device)
{
    if (audioSystem == nullptr)
        return false;

    audioSystem->setMidiOutputSuppressed (device == nullptr);
    // A null device means no output and is stored as an empty name.
    const auto name = device != nullptr ? device->getName() : juce::String();

    // Stored only once the audio system took the device, so the setting never names an output that
    // did not open.
    if (! audioSystem->setMidiOutputDevice (device))
        return false;

    getSettings()->setValue (SettingsKeys::midiOutput, name);
    return true;
}

void KorvaneInterface::refreshMidiOutputs (std::map<int, juce::String>& names)
{
    if (audioSystem == nullptr)
        return;

    // Without an audio system or routing the caller's map is left untouched, not emptied.
    if (auto* routing = audioSystem->getMidiOutputRouting())
        routing->getOutputNames (names);
}

std::vector<MidiOutputRouteManager::Destination> KorvaneInterface::getMidiOutputs()
{
    auto* routing = audioSystem != nullptr ? audioSystem->getMidiOutputRouting() : nullptr;
    return routing != nullptr ? routing->getOutputs() : std::vector<MidiOutputRouteManager::Destination>();
}

bool KorvaneInterface::selectMidiOutputDestination (const MidiOutputRouteManager::Destination& output)
{
    if (audioSystem == nullptr || ! audioSystem->openMidiOutputDestination (output))
        return false;

    // Only once the output changed: a refused choice leaves the open output sending.
    audioSystem->setMidiOutputSuppressed (output.index == MidiOutputRouteManager::noneId);
    // The virtual output is stored under its fixed name, whatever name the destination carries;
    // other choices store the destination's own name.
    getSettings()->setValue (SettingsKeys::midiOutput, output.index == MidiOutputRouteManager::virtualId
                                                           ? juce::String (MidiOutputRouteManager::virtualOutputName)
                                                           : output.name);
    return true;
}

MidiOutputRouteManager::Destination KorvaneInterface::getCurrentMidiOutput()
{
    auto* routing = audioSystem != nullptr ? audioSystem->getMidiOutputRouting() : nullptr;
    // With no routing, a destination marked noneId is returned, so callers can compare the index
    // without a separate null case.
    return routing != nullptr ? routing->getCurrentDestination()
                              : MidiOutputRouteManager::Destination{{}, MidiOutputRouteManager::noneId, {}};
}

bool KorvaneInterface::isEulaAccepted()
{
    // Acceptance holds for one version: a stored "1.2" no longer counts when the program runs as
    // "1.3". A missing setting reads as an empty string and so does not match a version either.
    return getSettings()->getValue (SettingsKeys::eulaAccepted) == getProductVersion();
}

void KorvaneInterface::setEulaAccepted()
{
    if (! isEulaAccepted())
        getSettings()->setValue (SettingsKeys::eulaAccepted, getProductVersion());
}

juce::String KorvaneInterface::getProductName() const
{
    // The leading :: picks the free function; without it this method would call itself without
    // end.
    return ::getProductName();
}

void KorvaneInterface::setUpdateInstruments (const juce::String& text)
{
    getSettings()->setValue (SettingsKeys::updateInstruments, UnicodeText::clean (text));
}

juce::URL KorvaneInterface::getServerAddress()
{
    juce::String reason;
    auto address = ServerAddress::fromSetting (getSettings()->getValue (SettingsKeys::serverAddress), &reason);
    // The setting is read again at each call, but a refusal is logged only the first time, so
    // repeated calls do not fill the log.
    if (reason.isNotEmpty() && ! serverAddressRefusalLogged)
    {
        serverAddressRefusalLogged = true;
        log ("Using " + juce::String (ServerAddress::defaultAddress) + ": " + reason);
    }
    return address;
}

juce::String KorvaneInterface::getServerDisplayText()
{
    return ServerAddress::toDisplayText (getServerAddress());
}

bool KorvaneInterface::openWebAddress (const juce::URL& address)
{
    // A missing engine and a launcher that refuses end the same way: a log line and false.
    if (engineOwner != nullptr && engineOwner->getPlatform().getLauncher().openAddress (address))
        return true;
    log ("Could not open " + address.toString (true).quoted());
    return false;
}

bool KorvaneInterface::openFolder (const juce::File& folder)
{
    if (engineOwner != nullptr && engineOwner->getPlatform().getLauncher().openFolder (folder))
        return true;
    log ("Could not open " + folder.getFullPathName().quoted());
    return false;
}

void KorvaneInterface::showMessage (const juce::String& title, const juce::String& text)
{
    // The main window clears a shown message with two empty texts: that is no message to log.
    if (title.isNotEmpty() || text.isNotEmpty())
        log ("Message: " + title + ". " + text);

    // Only stored here, for takePendingMessage to pick up. A second message before that replaces
    // the first, and two empty texts clear it.
    pendingMessageTitle = title;
    pendingMessageText = text;
}

bool KorvaneInterface::takePendingMessage (juce::String& title, juce::String& text) const
{
    // The text decides whether there is a message; a title alone does not count. Nothing is
    // cleared here, so the same message is returned again until it is replaced or withdrawn.
    if (pendingMessageText.isEmpty())
        return false;

    title = pendingMessageTitle;
    text = pendingMessageText;
    return true;
}

void KorvaneInterface::withdrawMessage (const juce::String& title, const juce::String& text)
{
    // Both texts must match, so withdrawing an old message leaves a newer pending one in place.
    if (pendingMessageTitle == title && pendingMessageText == text)
        pendingMessageTitle = pendingMessageText = {};
    // Recorded even when nothing pending matched, because the message may already have been picked
    // up and be on screen.
    withdrawnMessageTitle = title;
    withdrawnMessageText = text;
}

bool KorvaneInterface::takeWithdrawnMessage (juce::String& title, juce::String& text)
{
    if (withdrawnMessageTitle.isEmpty() && withdrawnMessageText.isEmpty())
        return false;
    // Unlike a pending message, a withdrawal is handed out once: the exchange empties both texts,
    // so the next call returns false.
    title = std::exchange (withdrawnMessageTitle, {});
    text = std::exchange (withdrawnMessageText, {});
    return true;
}

//==============================================================================
void KorvaneInterface::engineMessage (int level, const juce::String& text)
{
    // The engine queues what its audio thread reports and delivers it from update, on this thread.
    JUCE_ASSERT_MESSAGE_THREAD

    log (levelName (level) + ": " + text);
    // Observers get only levels 0 to 4. A level of 7 is logged as "Level 7" but passed on as 0.
    const auto observerLevel = level >= 0 && level <= 4 ? level : 0;
    forEachObserver ([&] (KorvaneInterfaceObserver& o) { o.messageLogged (observerLevel, text); });
}

void KorvaneInterface::frameAnalysed (CadenzorPlayer*, const AnalysisFrame&, const juce::MidiBuffer& notes,
                                      juce::MidiBuffer&)
{
    scanMidiBuffer (notes);
}

// GCC 12 takes the iterator that JUCE's ListenerList::call links into the list for the whole loop as a
// dangling pointer once the call is inlined here; the iterator unlinks itself before it goes.
#if defined(__GNUC__) && ! defined(__clang__)
#    pragma GCC diagnostic push
#    pragma GCC diagnostic ignored "-Wdangling-pointer"
#endif
void KorvaneInterface::platformEvent2()
{
    // Relayed at once on the calling thread, unlike platformEvent4.
    relayListeners.call ([] (PlatformObserver& l) { l.platformEvent2(); });
}

void KorvaneInterface::platformEvent3()
{
    relayListeners.call ([] (PlatformObserver& l) { l.platformEvent3(); });
}

void KorvaneInterface::platformEvent4 (bool flag)
{
    // Comes on the platform's thread; the listeners hear it on the message thread, once per burst.
    platformFlag.store (flag);
    // Calls before the message thread gets round to it merge into one, and the last stored flag
    // wins: true, false, true is heard once, as true. The flag is stored first so that the update
    // cannot miss it.
    triggerAsyncUpdate();
}

void KorvaneInterface::handleAsyncUpdate()
{
    // Read once, so every listener in this round gets the same value even if the platform's thread
    // stores another meanwhile.
    const auto flag = platformFlag.load();

    relayListeners.call ([&] (PlatformObserver& l) { l.platformEvent4 (flag); });
}
#if defined(__GNUC__) && ! defined(__clang__)
#    pragma GCC diagnostic pop
#endif
