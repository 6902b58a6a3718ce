/*
 * Holds the program together: the constructor builds identity, settings, log, user folders and
 * engine in that order, then loads a patch. Parameter values live in the patch tree; each
 * parameter setter hands its value to the player if there is one, stores it and tells the control
 * observers the normalised value. Repeated calls to tick drive the engine, queued MIDI
 * controllers, a pending patch and the player's pitch settings. Engine and platform events arrive
 * through observer callbacks and are passed on to registered listeners. The destructor detaches
 * and stops the engine before it releases settings and log, since the shutdown steps still write
 * to both.
 */
#include "app/KorvaneInterface.h"

#include "app/CrashHandler.h"
#include "app/ProductIdentity.h"
#include "app/ServerAddress.h"
#include "app/SettingsKeys.h"
#include "app/SettingsWriter.h"
#include "app/UserFileChecks.h"
#include "engine/audio/AudioSystemManager.h"
#include "engine/audio/ExternalAudioSystem.h"
#include "engine/files/FileSafety.h"
#include "engine/files/StructuredText.h"
#include "engine/midi/MidiOutputDevice.h"
#include "engine/midi/MidiOutputRouteManager.h"
#include "engine/platform/Platform.h"
#include "engine/player/CadenzorPlayer.h"
#include "engine/plugins/VSTHostProcessor.h"
#include "recognition/records/Tuning.h"

#include <algorithm>
#include <cmath>
#include <sys/stat.h>

namespace
{
// Set partway through the constructor and cleared in the destructor once the engine is gone, so
// getInstance gives null before and after that span.
KorvaneInterface* instance = nullptr;

constexpr int maxKeptLogBytes = 131072;

/** The folders the program keeps in the user folder; the scan and update folders hold files of other
    processes and downloads, so only the user may enter them. */
struct ChildFolder
{
    const char* name;
    bool isPrivate;
};
// Both the folder creation and the clean-up of leftovers walk this table, so a folder added here
// is covered by both.
constexpr ChildFolder childFolders[] = {{"Patches", false}, {"MidiMachine", false}, {"Cabinets", false},
                                        {"Reverbs", false}, {"Updates", true},      {"Scan", true}};

// Levels 0 to 4 index the names; a level outside them stays readable in the log, so 7 becomes
// "Level 7".
juce::String levelName (int level)
{
    static const char* const names[] = {"Info", "Warning", "Error", "Notification", "Comment"};
    return level >= 0 && level < 5 ? juce::String (names[level]) : "Level " + juce::String (level);
}

// Keeps the low eight bits, so values outside -128 to 127 wrap: 200 becomes -56.
juce::int8 toInt8 (int value) noexcept
{
    return (juce::int8) value;
}
} // namespace

//==============================================================================
void KorvaneInterface::ControlObserver::controlValueChanged (int, float) {}

KorvaneInterface* KorvaneInterface::getInstance() noexcept
{
    return instance;
}

// The order of the steps matters: the identity names the settings and log files, the settings give
// the engine its folder, and the instance pointer is set before the engine starts and the patch
// loads.
KorvaneInterface::KorvaneInterface (ResourceArchive* archive, int edition, const juce::String& version, bool betaFlag,
                                    const juce::String& wrapperType, const juce::String& extra,
                                    const juce::String& wrapperName, bool installCrashHandler)
    : CadenzorEngineObserver (true, true)
    , resourceArchive (archive)
{
    JUCE_ASSERT_MESSAGE_THREAD

    // The edition's final name: the all-editions build passes through every rename.
    auto& identity = ProductIdentity::get();
    // Filled in before any file is named, because the product name becomes part of the settings
    // and log file names and the wrapper type part of the log's.
    identity.edition = edition;
    identity.productName = "Korvane";
    if (edition == bassEdition || edition == allEditions)
        identity.productName = "Dulmere";
    if (edition == violinEdition || edition == allEditions)
        identity.productName = "Satrelle";
    if (edition == allEditions)
        identity.productName = "Ombrix";
    identity.version = version;
    identity.wrapperType = wrapperType;
    identity.betaFlag = betaFlag;
    identity.extra = extra;

    userFolder = Platform::getUserDataFolder();
    userFolder.createDirectory();

    juce::PropertiesFile::Options settingsOptions;
    settingsOptions.applicationName = identity.productName;
    // The suffix is joined to the application name with a dot, so the guitar edition gets
    // Korvane.settings.
    settingsOptions.filenameSuffix = "settings";
    // An absolute folder name puts the file in the user folder on Linux.
    settingsOptions.folderName = userFolder.getFullPathName();
    settingsOptions.osxLibrarySubFolder = "Application Support";
    // Since the PropertiesFile itself does not save, this delay takes effect through the settings
    // saver, which receives it below.
    settingsOptions.millisecondsBeforeSaving = 1000;
    settingsOptions.storageFormat = juce::PropertiesFile::storeAsXML;
    // Saved only through the settings saver below (atomically, values parsed through the checked reader).
    settingsOptions.doNotSave = true;
    // Checked before the PropertiesFile reads it: a refused file is kept aside and the program starts on
    // the defaults, which the log tells once it is open.
    const auto settingsNote = UserFileChecks::keepSettingsAsideIfDamaged (settingsOptions.getDefaultFile());
    properties = std::make_unique<juce::ApplicationProperties>();
    properties->setStorageParameters (settingsOptions);

    auto* settings = getSettings();
    // The saver keeps working on the settings object that properties owns, and reports failures
    // through log, so the destructor releases it before both properties and logger.
    settingsSaver = std::make_unique<SettingsSaver> (*settings, settingsOptions.millisecondsBeforeSaving,
                                                     [this] (const juce::String& failure) { log (failure); });
    settings->setValue (SettingsKeys::standalonePath,
                        juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName());

    // Checked before the logger opens the path, so that trimming and appending do not start on
    // something that is not a regular file.
    const auto logNote = UserFileChecks::keepAsideIfNotRegular (getLogFile());
    openLog (wrapperName);
    log ("Log file: " + getLogFile().getFullPathName());

    // Both checks ran before there was a log, so their notes were held back until now; an empty
    // note means there is nothing to tell.
    for (const auto& note : juce::StringArray (settingsNote, logNote))
        if (note.isNotEmpty())
            log (note);

    // The user folder itself is looked through as well as its children.
    juce::Array<juce::File> ownFolders{userFolder};
    for (const auto& child : childFolders)
        ownFolders.add (userFolder.getChildFile (child.name));
    for (const auto& removed : UserFileChecks::removeLeftovers (ownFolders, settings->getFile()))
        log (removed);

    // Comes after openLog because the handler is given the log file.
    if (installCrashHandler)
        CrashHandler::install (getLogFile());

    // Saved with the patch and the device emptied, so a crash before the next save starts the program on
    // the default patch and device; the settings' own delayed save puts both back.
    const auto savedPatch = settings->getValue (SettingsKeys::patch, {});
    // Both values are read before either is emptied; they exist only in these two locals while the
    // emptied settings are being saved.
    const auto savedAudio = settings->getValue (SettingsKeys::audioSystem, {});
    settings->setValue (SettingsKeys::patch, juce::String());
    settings->setValue (SettingsKeys::audioSystem, juce::String());
    log ("Saving settings (fallback)");
    saveSettingsTelling();
    settings->setValue (SettingsKeys::patch, savedPatch);
    settings->setValue (SettingsKeys::audioSystem, savedAudio);

    log ("Creating Cadenzor Engine");
    // The engine works in the folder that holds the settings file.
    engineOwner = new CadenzorEngine (settings->getFile().getParentDirectory(), false);

    log ("User Directory: " + getUserDirectory().getFullPathName());
    // A name's position in this list is its sustain mode number. The list's size also sets the
    // controller steps: three names give 0, 0.5 and 1, and a fourth would move them to thirds.
    sustainModeNames = {"Defined by instrument", "Stack (with CC64)", "Hold and Switch to Guitar Amp (with CC64)"};

    log ("Creating MIDI Machines");
    // The folders come first, since the templates are written into one of them.
    createUserFolders();
    for (const auto& unwritten : writeMidiMachineTemplates (getUserDirectory ("MidiMachine")))
        log ("Could not write the MIDI Machine template " + unwritten);

    // Set before the engine is observed and started, so code reached from those steps can already
    // find this object through getInstance.
    instance = this;
    log ("Settings file: " + settings->getFile().getFullPathName());
    engineOwner->addObserver (this);
    log ("Create Audio System");

    // The flag pairs with the destructor, which stops the engine only if it was started here.
    if (! engineStarted)
    {
        log ("Start Cadenzor Engine");
        engineOwner->start();
        log ("Setup Cadenzor Engine");
        engineOwner->getPlatform().addObserver (this);
        engineStarted = true;
    }

    log ("Rebuild known plugins");
    rebuildKnownPlugins();
    log ("Discover availble MIDI Machines");
    scanMidiMachines (pluginLists[midiMachinePlugins]);
    updateKnownPluginLocations();

    // A saved patch that cannot be loaded, for example because it was deleted, falls back to the
    // built-in name.
    if (! loadPatch (settings->getValue (SettingsKeys::patch, "Test Piano")))
        loadPatch ("Test Piano");
}

// Works from the outside in: save, detach from the engine, stop it, let it go, then release the
// helpers. Log lines are written in between, so the logger has to outlast them.
KorvaneInterface::~KorvaneInterface()
{
    JUCE_ASSERT_MESSAGE_THREAD
    cancelPendingUpdate();

    log ("Saving Settings (fallback)");
    // Done while the saver and the settings still exist; both are released further down.
    saveSettingsTelling();
    log ("Destroying Cadenzor Engine");

    if (engineOwner != nullptr)
    {
        // Detached before the engine stops, so what it reports while stopping no longer reaches
        // this half-closed object.
        engineOwner->getPlatform().removeObserver (this);
        engineOwner->removeObserver (this);
    }

    if (engineStarted)
    {
        engineOwner->stop();
        log ("Stopping Host");
        engineStarted = false;
        log ("Destroying Cadenzor Engine");
    }

    // From here getPlayer returns null, so the setters would only store values.
    engineOwner = nullptr;
    log ("Destroying interface");
    instance = nullptr;
    log ("Exit Ended");

    CrashHandler::uninstall();
    // The saver refers to the settings owned by properties and must go first.
    settingsSaver.reset();
    properties.reset();
    controlObservers.clear();
    observers.clear();
    relayListeners.clear();
    logger.reset();
}

//==============================================================================
CadenzorPlayer* KorvaneInterface::getPlayer() const
{
    return engineOwner != nullptr ? engineOwner->getPlayer (0) : nullptr;
}

// The object belongs to properties, so the pointer must not be kept beyond this interface's
// lifetime.
juce::PropertiesFile* KorvaneInterface::getSettings()
{
    return properties->getUserSettings();
}

bool KorvaneInterface::saveSettingsTelling()
{
    // A failed save (a full disk) would otherwise show only at the next start, on another patch.
    return settingsSaver->saveIfNeeded();
}

// An empty name means the user folder itself, and trailing slashes are dropped, so "Patches/" and
// "Patches" give the same folder. A missing folder is created on the way, but the path is returned
// even if that fails.
juce::File KorvaneInterface::getUserDirectory (const juce::String& name) const
{
    auto folder = name.isEmpty() ? userFolder : userFolder.getChildFile (name.trimCharactersAtEnd ("/"));

    if (! folder.isDirectory())
        folder.createDirectory();

    return folder;
}

// The wrapper type is part of the name, so each kind of wrapper writes its own log; product
// Korvane with wrapper type X gives "Korvane Log X.txt".
juce::File KorvaneInterface::getLogFile() const
{
    return userFolder.getChildFile (getProductName() + " Log " + ProductIdentity::get().wrapperType + ".txt");
}

// Keeps about the last maxBytes of the file. With 200000 bytes and a limit of 131072, reading
// starts at offset 68928 and the partial line found there is cut off. If the file cannot be opened
// or positioned, it stays as it was.
void KorvaneInterface::trimLog (const juce::File& file, juce::int64 maxBytes)
{
    const auto size = file.getSize();

    if (size <= maxBytes)
        return;

    juce::FileInputStream in (file);

    if (! in.openedOk() || ! in.setPosition (size - maxBytes))
        return;

    juce::MemoryBlock tail;
    in.readIntoMemoryBlock (tail, (ssize_t) maxBytes);

    // What follows the first line break, so the kept part starts with a whole line; a tail without any
    // line break is one cut line and is dropped.
    const auto* bytes = static_cast<const char*> (tail.getData());
    const auto* end = bytes + tail.getSize();
    const auto* lineBreak = std::find_if (bytes, end, [] (char c) { return c == '\n' || c == '\r'; });
    auto* keep = lineBreak == end ? end : lineBreak + 1;

    // A carriage return followed by a line feed is one line break; without this step the kept text
    // would begin with an empty line.
    if (keep < end && *lineBreak == '\r' && *keep == '\n')
        ++keep;

    // When nothing is left to keep, the length is zero and the file is emptied.
    FileSafety::writeAtomically (file, keep, (size_t) (end - keep));
}

// Trims before the logger opens the file. The logger gets the same limit, so it finds a file that
// already fits and the cut stays at a whole line.
void KorvaneInterface::openLog (const juce::String& wrapperName)
{
    trimLog (getLogFile(), maxKeptLogBytes);
    const auto welcome = getProductName() + " " + getProductVersion() + " - " + wrapperName + " " + getBitnessWord();
    logger = std::make_unique<juce::FileLogger> (getLogFile(), welcome, maxKeptLogBytes);
}

// Text that comes before openLog or after the logger's release is dropped, so callers need not
// know whether the log is open.
void KorvaneInterface::log (const juce::String& text)
{
    if (logger != nullptr)
        logger->logMessage (text);
}

// Runs at every start, so a private folder that already existed with wider permissions is narrowed
// again too.
void KorvaneInterface::createUserFolders() const
{
    for (const auto& child : childFolders)
    {
        const auto folder = getUserDirectory (child.name);

        // Mode 0700 lets the owner read, write and enter, and gives group and others nothing.
        if (child.isPrivate)
            ::chmod (folder.getFullPathName().toRawUTF8(), 0700);
    }
}

// The caller owns the returned element. A refused text is reported in the log and leaves the
// setting as it is.
std::unique_ptr<juce::XmlElement> KorvaneInterface::getAudioSystemState()
{
    juce::String refusal;
    auto xml = StructuredText::parseXml (getSettings()->getValue (SettingsKeys::audioSystem, {}), refusal);
    if (refusal.isNotEmpty())
        log ("The saved audio device state is not read: " + refusal);
    return xml;
}

// A null state stores an empty text, which forgets the device. The save happens at once instead of
// after the delay, and its result is returned.
bool KorvaneInterface::setAudioSystemState (const juce::XmlElement* state)
{
    const auto text = state != nullptr ? state->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader())
                                       : juce::String();
    getSettings()->setValue (SettingsKeys::audioSystem, text);
    return saveSettingsTelling();
}

// Measured on the high-resolution counter that tick stamps, so the figure keeps growing for as
// long as tick is not called.
double KorvaneInterface::getMillisecondsSinceTick() const
{
    return juce::Time::getMillisecondCounterHiRes() - lastTickMs;
}

// The engine updates first, which delivers its queued messages. Controllers and a pending patch
// follow, and the pitch settings come last, so changes made by either reach the player within the
// same tick.
void KorvaneInterface::tick()
{
    JUCE_ASSERT_MESSAGE_THREAD
    lastTickMs = juce::Time::getMillisecondCounterHiRes();

    if (engineOwner != nullptr)
        engineOwner->update();

    // These controllers may set parameters in the current patch, so they are taken before a
    // pending patch is dealt with.
    takeInputControllers();
    tickPendingPatch();
    reapplyPlayerPitch();

    // The crash report's device line changes only with the device: refreshed about once a second.
    if (audioSystem != nullptr && ++ticksSinceDescription >= descriptionRefreshTicks)
    {
        // Counted in ticks, not in time; with no audio system the count stands still.
        ticksSinceDescription = 0;
        CrashHandler::setAudioDescription (audioSystem->getDescription());
    }
}

//==============================================================================
juce::ValueTree KorvaneInterface::getParameterChild (int key) const
{
    return patch.getChildWithName (findParameter (key).getStorageType());
}

// Looks for the stored value first, then the table's default, then 0. The default is rounded with
// halves going up: 2.5 gives 3 and -2.5 gives -2.
int KorvaneInterface::getParameterInt (int key) const
{
    const auto child = getParameterChild (key);

    if (child.isValid() && child.hasProperty ("value"))
        return (int) child.getProperty ("value");

    const auto& row = findParameter (key);
    // The lookup can hand back a row for another key, so the key is compared before the row's
    // default is used.
    return row.key == key ? (int) std::floor (row.defaultValue + 0.5f) : 0;
}

// Same order as getParameterInt, without rounding the default.
float KorvaneInterface::getParameterFloat (int key) const
{
    const auto child = getParameterChild (key);

    if (child.isValid() && child.hasProperty ("value"))
        return (float) (double) child.getProperty ("value");

    const auto& row = findParameter (key);
    return row.key == key ? row.defaultValue : 0.0f;
}

// Stores before notifying, because the observers' normalised value is read back from the patch.
void KorvaneInterface::setParameterInt (int key, int value)
{
    setPatchVar (findParameter (key).getStorageType().toString(), value);
    notifyControlObservers (key);
}

void KorvaneInterface::setParameterFloat (int key, float value)
{
    setPatchVar (findParameter (key).getStorageType().toString(), (double) value);
    notifyControlObservers (key);
}

// The normalised value is worked out once, so every observer in this round gets the same number
// even if one of them changes the parameter.
void KorvaneInterface::notifyControlObservers (int key)
{
    const auto normalised = getNormalisedValue (key);

    controlObservers.call ([&] (ControlObserver& o) { o.controlValueChanged (key, normalised); });
}

// Maps a stored value to the 0 to 1 scale of a controller; applyControlValue does the reverse, so
// a changed range or step must be changed in both. The gains, amounts and similar values in the
// first group are already on that scale and are returned without clamping.
float KorvaneInterface::getNormalisedValue (int key) const
{
    // Values beyond the limits go to the nearest end; those inside are shifted and then scaled.
    const auto clampedShare = [] (float value, float low, float high, float offset, float scale) {
        return value < low ? 0.0f : value > high ? 1.0f : (value + offset) * scale;
    };

    switch (key)
    {
    case noiseGateKey:
    case velocityGainKey:
    case velocityToneKey:
    case instrumentGainKey:
    case guitarizerAmountKey:
    case effectGainKey:
    case masterWetKey:
        return getParameterFloat (key);
    case polyphonyKey:
        // Polyphony counts only as one voice or several; the way back turns these into 1 and 5.
        return getPolyphony() > 1 ? 1.0f : 0.0f;
    case tuningKey:
        // The low string's three notes 38, 39 and 40 give 0, 0.5 and 1.
        return clampedShare ((float) getTuning(), 38.0f, 40.0f, -38.0f, 0.5f);
    case velocityCurveKey:
        // Curves run from -2 to 2, so -1 gives (-1 + 2) * 0.25 = 0.25.
        return clampedShare ((float) getVelocityCurve(), -2.0f, 2.0f, 2.0f, 0.25f);
    case pitchBendsKey:
    {
        const auto b = getPitchBendsEnabled();
        return b < 0 ? 0.0f : b > 1 ? 1.0f : (float) b;
    }
    case pitchBendRangeKey:
    {
        const auto r = getPitchBendRange();
        // One semitone is the bottom of the scale and twelve the top: 2 gives 1/11, about 0.09.
        return r <= 0 ? 0.0f : r > 12 ? 1.0f : (float) (r - 1) / 11.0f;
    }
    case pitchShiftKey:
        // An octave up gives (12 + 24) / 48 = 0.75, and no shift gives 0.5.
        return clampedShare ((float) getPitchShift(), -24.0f, 24.0f, 24.0f, 1.0f / 48.0f);
    case sustainKey:
    {
        const auto n = sustainModeNames.size();
        // The mode is held within the list, and the test below avoids dividing by zero when there
        // are fewer than two names.
        const auto m = juce::jlimit (0, juce::jmax (0, n - 1), getSustainMode());
        return n > 1 ? (float) m / (float) std::abs (n - 1) : 0.0f;
    }
    case guitarizerEnabledKey:
        return getParameterInt (key) > 0 ? 1.0f : 0.0f;
    default:
        return 0.0f;
    }
}

// Adding the same observer twice keeps one entry, so it is called once per change.
void KorvaneInterface::addControlObserver (ControlObserver* observer)
{
    controlObservers.addIfNotAlreadyThere (observer);
}

void KorvaneInterface::removeControlObserver (ControlObserver* observer)
{
    controlObservers.remove (observer);
}

// Sends each value the patch holds, or its default, through its setter. That brings the player in
// line, writes defaults into the patch where entries were missing, and refreshes the controls.
void KorvaneInterface::applyPatchParameters()
{
    setPolyphony (getPolyphony());
    setTuning (getTuning());
    setNoiseGate (getNoiseGate());
    setVelocityGain (getVelocityGain());
    setVelocityTone (getVelocityTone());
    setVelocityCurve (getVelocityCurve());
    setPitchBendsEnabled (getPitchBendsEnabled());
    setPitchBendRange (getPitchBendRange());
    setPitchShift (getPitchShift());
    setSustainMode (getSustainMode());
    setInstrumentGain (getInstrumentGain());
    setGuitarizerEnabled (getParameterInt (guitarizerEnabledKey) != 0);
    setGuitarizerAmount (getParameterFloat (guitarizerAmountKey));
    setEffectGain (getEffectGain());
    setMasterWet (getMasterWet());
}

//==============================================================================
void KorvaneInterface::setNoiseGate (float gate)
{
    if (gate < 0.0f)
        gate = 0.15f;
    if (auto* player = getPlayer())
        player->setNoiseGate (gate);
    setParameterFloat (noiseGateKey, gate);
}

// The pitch settings are compared again afterwards, in case the player no longer holds them.
void KorvaneInterface::setPolyphony (int polyphony)
{
    if (auto* player = getPlayer())
        player->setPolyphony (polyphony);
    setParameterInt (polyphonyKey, polyphony);
    reapplyPlayerPitch();
}

// Only the lowest string varies; the others keep the notes 45, 50, 55, 59 and 64. A low note of 40
// gives standard guitar tuning and 38 gives drop D.
void KorvaneInterface::setTuning (int lowestNote)
{
    if (auto* player = getPlayer())
    {
        TuningRecord record;
        // Six strings count, so the seventh note in the array lies beyond the tuning in use.
        record.stringCount = 6;
        const std::uint8_t notes[Tuning::maxStrings] = {(std::uint8_t) lowestNote, 45, 50, 55, 59, 64, 69};
        std::copy (std::begin (notes), std::end (notes), record.openNote);
        record.transpose = 0;
        player->setTuning (record);
    }
    setParameterInt (tuningKey, lowestNote);
    // The player's tuning record carries the pitch shift, so a new tuning would otherwise drop it.
    reapplyPlayerPitch();
}

void KorvaneInterface::setVelocityGain (float gain)
{
    if (auto* player = getPlayer())
        player->setVelocityGain (gain);
    setParameterFloat (velocityGainKey, gain);
}

void KorvaneInterface::setVelocityTone (float tone)
{
    if (auto* player = getPlayer())
        player->setVelocityTone (tone);
    setParameterFloat (velocityToneKey, tone);
}

void KorvaneInterface::setVelocityCurve (int curve)
{
    if (auto* player = getPlayer())
        player->setVelocityCurve (curve);
    setParameterInt (velocityCurveKey, toInt8 (curve));
}

// The player has no separate switch here: a range of 0 turns bends off. The stored range is left
// alone, so with 2 stored, switching off sends 0 and switching on sends 2 again.
void KorvaneInterface::setPitchBendsEnabled (int enabled)
{
    if (auto* player = getPlayer())
        player->setPitchBendRange (enabled != 0 ? (int) getPitchBendRange() : 0);
    setParameterInt (pitchBendsKey, enabled);
}

// While bends are off the new range is only stored, and the player stays at 0 until they are
// switched on.
void KorvaneInterface::setPitchBendRange (int semitones)
{
    if (auto* player = getPlayer())
        player->setPitchBendRange (getPitchBendsEnabled() != 0 ? semitones : 0);
    setParameterInt (pitchBendRangeKey, semitones);
}

void KorvaneInterface::setPitchShift (int semitones)
{
    // The player and the patch get the same narrowed value; otherwise reapplyPlayerPitch would see
    // a difference on every tick.
    if (auto* player = getPlayer())
        player->setPitchShift (toInt8 (semitones));
    setParameterInt (pitchShiftKey, toInt8 (semitones));
}

void KorvaneInterface::setSustainMode (int mode)
{
    if (auto* player = getPlayer())
        player->setSustainMode (mode);
    setParameterInt (sustainKey, mode);
}

void KorvaneInterface::setInstrumentGain (float gain)
{
    if (auto* player = getPlayer())
        player->setInstrumentGain (gain);
    setParameterFloat (instrumentGainKey, gain);
}

void KorvaneInterface::setGuitarizerEnabled (bool enabled)
{
    if (auto* player = getPlayer())
        player->setGuitarizerEnabled (enabled);
    // Stored as 1 or 0, because the patch entry is read back as a number.
    setParameterInt (guitarizerEnabledKey, enabled ? 1 : 0);
}

void KorvaneInterface::setGuitarizerAmount (float amount)
{
    if (auto* player = getPlayer())
        player->setGuitarizerAmount (amount);
    setParameterFloat (guitarizerAmountKey, amount);
}

void KorvaneInterface::setEffectGain (float gain)
{
    if (auto* player = getPlayer())
        player->setEffectGain (gain);
    setParameterFloat (effectGainKey, gain);
}

void KorvaneInterface::setMasterWet (float wet)
{
    if (auto* player = getPlayer())
        player->setMasterWet (wet);
    setParameterFloat (masterWetKey, wet);
}

// Runs on every tick, so it compares first and calls the player only where its shift or range
// differs from the patch.
void KorvaneInterface::reapplyPlayerPitch()
{
    auto* player = getPlayer();

    if (player == nullptr)
        return;

    if (player->getPitchShift() != getPitchShift())
        player->setPitchShift (getPitchShift());

    // The player keeps no range while it has no recogniser; it takes it again once it has one.
    const int range = getPitchBendsEnabled() != 0 ? (int) getPitchBendRange() : 0;

    if (player->getRecogniser() != nullptr && player->getPitchBendRange() != range)
        player->setPitchBendRange (range);
}

//==============================================================================
void KorvaneInterface::addObserver (KorvaneInterfaceObserver* observer)
{
    observers.addIfNotAlreadyThere (observer);
}

void KorvaneInterface::removeObserver (KorvaneInterfaceObserver* observer)
{
    observers.remove (observer);
}

void KorvaneInterface::addEngineObserver (CadenzorEngineObserver* observer)
{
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

// Sends on channel 1. A velocity of 0 or less is a note-off, and out-of-range input is pulled in:
// note 130 with velocity 200 becomes note 127 at 127.
void KorvaneInterface::sendNote (int note, int velocity)
{
    if (engineOwner == nullptr)
        return;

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

// The state belongs to the player, so the pointer is good only as long as the player is; without a
// player it is null.
juce::MidiKeyboardState* KorvaneInterface::getKeyboardState (bool afterMachines)
{
    auto* player = getPlayer();
    return player != nullptr ? &player->getKeyboardState (afterMachines) : nullptr;
}

void KorvaneInterface::closePluginWindows()
{
    if (auto* player = getPlayer())
        player->closePluginWindows();
}

// Slots run from 0 to 6; any other number, or no player, gives null.
PluginManager* KorvaneInterface::getPluginSlot (int slot)
{
    auto* player = getPlayer();
    return player != nullptr && slot >= 0 && slot < 7 ? &player->getPluginManager (slot) : nullptr;
}

// Returns a counted reference, so the processor stays alive while the caller holds it, even if the
// slot changes.
juce::ReferenceCountedObjectPtr<VSTHostProcessor> KorvaneInterface::getSlotProcessor (int slot)
{
    auto* manager = getPluginSlot (slot);
    return manager != nullptr ? manager->getProcessor() : nullptr;
}

// After two stops the first call lowers the count to 1 and returns; the second reaches 0 and
// starts. Called with no stop outstanding, it starts recognition at once.
void KorvaneInterface::startRecognition()
{
    // Pages that stop recognition may be nested; only the last one to close starts it again.
    if (recognitionStops > 0 && --recognitionStops > 0)
        return;

    log ("<<");
    // Silences notes still sounding before the mode changes, since their note-offs might no longer
    // come.
    panic();

    if (auto* player = getPlayer())
    {
        player->setRecognitionStopped (false);
        // The edition number doubles as the recognition mode.
        player->setRecognitionMode (getEdition());
    }

    reapplyPlayerPitch();
}

// Every call must be matched by a startRecognition, or the count never returns to zero.
void KorvaneInterface::stopRecognition()
{
    ++recognitionStops;
    log (">>");

    if (auto* player = getPlayer())
    {
        player->setRecognitionStopped (true);
        player->setRecognitionMode (CadenzorPlayer::recognitionOff);
    }

    // Comes after recognition is off, so no newly recognised note can follow the all-notes-off.
    panic();
}

void KorvaneInterface::takeInputControllers()
{
    // The MIDI input's controllers are what MIDI learn listens to (the recogniser's notes carry none).
    if (auto* manager = dynamic_cast<AudioSystemManager*> (audioSystem))
        for (AudioSystemManager::InputController c; manager->popInputController (c);)
            handleIncomingController (c.number, c.value);
}

// Null means there is no device. The crash report's text is set here at once instead of waiting
// for the next refresh in tick.
void KorvaneInterface::setAudioSystem (ExternalAudioSystem* system)
{
    audioSystem = system;
    CrashHandler::setAudioDescription (system != nullptr ? system->getDescription() : juce::String());
}

float KorvaneInterface::getAudioSystemValue (bool peak)
{
    return audioSystem != nullptr ? audioSystem->getLoad (peak) : 0.0f;
}

// An empty name means no output, so sending is suppressed. The setting is written only after the
// output opened; a failed choice leaves the stored name in place.
bool KorvaneInterface::selectMidiOutputByName (const juce::String& name)
{
    if (audioSystem == nullptr)
        return false;

    audioSystem->setMidiOutputSuppressed (name.isEmpty());

    if (! audioSystem->openMidiOutput (name))
        return false;

    getSettings()->setValue (SettingsKeys::midiOutput, name);
    return true;
}

// A null device means no output and is stored as an empty name.
bool KorvaneInterface::selectMidiOutput (juce::ReferenceCountedObjectPtr<MidiOutputDevice> device)
{
    if (audioSystem == nullptr)
        return false;

    audioSystem->setMidiOutputSuppressed (device == nullptr);
    const auto name = device != nullptr ? device->getName() : juce::String();

    // Stored only once the audio system took the device, so the setting never names an output that
    // did not open.
    if (! audioSystem->setMidiOutputDevice (device))
        return false;

    getSettings()->setValue (SettingsKeys::midiOutput, name);
    return true;
}

// Leaves the map as the caller passed it when there is no audio system or it has no routing.
void KorvaneInterface::refreshMidiOutputs (std::map<int, juce::String>& names)
{
    if (audioSystem == nullptr)
        return;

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
    // any other output is stored under its own.
    getSettings()->setValue (SettingsKeys::midiOutput, output.index == MidiOutputRouteManager::virtualId
                                                           ? juce::String (MidiOutputRouteManager::virtualOutputName)
                                                           : output.name);
    return true;
}

// Without routing the answer is the "none" destination, so callers can compare its index with
// noneId and need no null test.
MidiOutputRouteManager::Destination KorvaneInterface::getCurrentMidiOutput()
{
    auto* routing = audioSystem != nullptr ? audioSystem->getMidiOutputRouting() : nullptr;
    return routing != nullptr ? routing->getCurrentDestination()
                              : MidiOutputRouteManager::Destination{{}, MidiOutputRouteManager::noneId, {}};
}

// Acceptance is stored as the version it was given for, so a different product version has to be
// accepted anew.
bool KorvaneInterface::isEulaAccepted()
{
    return getSettings()->getValue (SettingsKeys::eulaAccepted) == getProductVersion();
}

void KorvaneInterface::setEulaAccepted()
{
    if (! isEulaAccepted())
        getSettings()->setValue (SettingsKeys::eulaAccepted, getProductVersion());
}

juce::String KorvaneInterface::getProductName() const
{
    // The leading colons pick the global function; without them this method would call itself
    // without end.
    return ::getProductName();
}

void KorvaneInterface::setUpdateInstruments (const juce::String& text)
{
    getSettings()->setValue (SettingsKeys::updateInstruments, text);
}

// An unusable setting leads to the default address plus a reason. The reason is logged once per
// interface, because this is asked for repeatedly and would otherwise fill the log.
juce::URL KorvaneInterface::getServerAddress()
{
    juce::String reason;
    auto address = ServerAddress::fromSetting (getSettings()->getValue (SettingsKeys::serverAddress), &reason);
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

// Returns false both without an engine and when the launcher fails; either way the address goes to
// the log.
bool KorvaneInterface::openWebAddress (const juce::URL& address)
{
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

// Holds one message at a time: a new one replaces a message that has not been shown yet.
void KorvaneInterface::showMessage (const juce::String& title, const juce::String& text)
{
    // The main window clears a shown message with two empty texts: that is no message to log.
    if (title.isNotEmpty() || text.isNotEmpty())
        log ("Message: " + title + ". " + text);

    pendingMessageTitle = title;
    pendingMessageText = text;
}

// Copies the message but leaves it pending, so it is returned again until showMessage is called
// with empty texts. Only the text decides: a message with just a title is not returned, and the
// arguments stay untouched.
bool KorvaneInterface::takePendingMessage (juce::String& title, juce::String& text) const
{
    if (pendingMessageText.isEmpty())
        return false;

    title = pendingMessageTitle;
    text = pendingMessageText;
    return true;
}

//==============================================================================
void KorvaneInterface::engineMessage (int level, const juce::String& text)
{
    // The engine queues what its audio thread reports and delivers it from update, on this thread.
    JUCE_ASSERT_MESSAGE_THREAD

    log (levelName (level) + ": " + text);
    // Observers get a level from 0 to 4; an unknown one reaches them as 0, while the log line
    // keeps its number.
    const auto observerLevel = level >= 0 && level <= 4 ? level : 0;
    forEachObserver ([&] (KorvaneInterfaceObserver& o) { o.messageLogged (observerLevel, text); });
}

// Passes the buffer to MIDI learn, where only controller messages have an effect.
void KorvaneInterface::frameAnalysed (CadenzorPlayer*, const AnalysisFrame&, const juce::MidiBuffer& notes,
                                      juce::MidiBuffer&)
{
    scanMidiBuffer (notes);
}

// Relayed straight away on the calling thread, unlike platformEvent4.
void KorvaneInterface::platformEvent2()
{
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
    // The flag is stored first so the handler cannot miss it. Triggers that come before the
    // handler runs merge into one: true, false, true reaches the listeners once, as true.
    triggerAsyncUpdate();
}

void KorvaneInterface::handleAsyncUpdate()
{
    const auto flag = platformFlag.load();

    relayListeners.call ([&] (PlatformObserver& l) { l.platformEvent4 (flag); });
}
