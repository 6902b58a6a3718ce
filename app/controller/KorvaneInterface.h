#pragma once

#include "app/controller/KorvaneInterfaceObserver.h"
#include "app/controller/PluginKinds.h"
#include "engine/core/CadenzorEngineObserver.h"
#include "engine/core/ObserverList.h"
#include "engine/midi/MidiOutputRouteManager.h"
#include "engine/platform/PlatformObserver.h"
#include "engine/player/PluginSlot.h"
#include "ui/cards/UiController.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

#include <array>
#include <map>
#include <memory>

class CadenzorEngine;
class CadenzorPlayer;
class ExternalAudioSystem;
class KnownPluginLists;
class MidiLearnMap;
class MidiOutputDevice;
class OrderedPlugins;
class PatchFiles;
class PatchParameterStore;
class PluginManager;
struct UserFolderChild;
class UserFolder;
class UserFolderReadAhead;
class ResourceArchive;
class VSTHostProcessor;
struct PatchParameter;

/** The controller: the one object through which the application, the main window and every page reach
    the engine, the current patch, the settings file and the log.

    The application makes exactly one, at the start of its start-up, and deletes it last; constructing it
    opens the log and the settings file in the user folder, creates the engine and starts it, and applies
    the current patch's parameters to the engine's first player. Pages change the system only through its
    operations, and mirror patch parameters as the parameter store's ControlObservers.

    @code
    setProductIdentity (guitarEdition, "2.0.4", false, "Standalone", "");
    KorvaneInterface controller (nullptr, guitarEdition, "2.0.4", false, "Standalone", "", "Standalone");
    controller.setVelocityGain (0.7f);   // forwarded to the player, stored in the patch, observers told
    controller.tick();                   // every 33 ms: engine messages, frames and the patch's re-checks
    @endcode

    Behind that face it owns its parts, each usable on its own: the user folder (settings and log), the
    patch files, the plug-in lists, the parameter store and the MIDI-learn map; their operations stay here
    as one-line forwards. The parts are only named here, so a change to one rebuilds only what uses it.

    Everything runs on the message thread, except the crash handler.
*/
class KorvaneInterface : public PluginKinds,
                         public CadenzorEngineObserver,
                         public PlatformObserver,
                         public UiController,
                         private juce::AsyncUpdater
{
public:
    /** Runs the start-up steps in their order (see the class comment); resourceArchive is kept but not
        read. Only the application installs the crash handler for the process's fatal signals. The user
        folder is taken from userFolderReadAhead when that read the same folder for the same product. */
    KorvaneInterface (ResourceArchive* resourceArchive, int edition, const juce::String& version, bool betaFlag,
                      const juce::String& wrapperType, const juce::String& extra, const juce::String& wrapperName,
                      bool installCrashHandler = false, UserFolderReadAhead* userFolderReadAhead = nullptr);
    /** Stops the engine and releases everything in reverse order, logging each step. */
    ~KorvaneInterface() override;

    /** The running controller, null while none exists. */
    static KorvaneInterface* getInstance() noexcept;

    //==============================================================================
    /** The application's resource archive as handed in (not owned), or null. */
    ResourceArchive* getResourceArchive() const noexcept { return resourceArchive; }
    CadenzorEngine* getEngine() const noexcept { return engineOwner.get(); }
    /** The engine's first player, null while there is no engine. */
    CadenzorPlayer* getPlayer() const;
    /** The user folder, its settings and the log. */
    UserFolder& getUserFolder() noexcept { return *user; }

    /** The user settings. */
    juce::PropertiesFile* getSettings();
    /** The owner of the settings. */
    juce::ApplicationProperties* getApplicationProperties() noexcept;
    /** The user folder. */
    juce::File getUserDirectory() const;
    /** A child folder of the user folder, created when missing. */
    juce::File getUserDirectory (const UserFolderChild& child) const;
    /** The log file. */
    juce::File getLogFile() const;
    /** Writes one line to the log file (nothing once the controller's destructor has closed it). */
    void log (const juce::String& text) override;
    /** The log file's logger, for the audio system's own lines. */
    juce::Logger* getLogger() const noexcept;

    /** The saved audio device state ("juceaudiosystem"), null when empty or not XML. */
    std::unique_ptr<juce::XmlElement> getAudioSystemState();
    /** Stores the device state (or "" for null) and saves the settings at once; false when saving failed. */
    bool setAudioSystemState (const juce::XmlElement* state);

    /** The message thread's pump, every 33 ms: the engine's update and the patch's re-checks. */
    void tick();
    /** Milliseconds since the last tick (since construction before the first). */
    double getMillisecondsSinceTick() const;

    //==============================================================================
    /** The current patch tree (type "patch"). */
    juce::ValueTree& getPatch() noexcept { return patch; }
    const juce::String& getCurrentPatchName() const noexcept { return currentPatchName; }

    /** The patch's player settings, which the controls observe; pages that need only parameters take
        this. */
    PatchParameterStore& getParameters() noexcept { return *parameters; }

    /** Sets every parameter of the current patch on the player, in the order a patch load uses. */
    void applyPatchParameters();

    static const PatchParameter& findParameter (int key) noexcept;
    int getParameterInt (int key) const;
    float getParameterFloat (int key) const;
    void setParameterInt (int key, int value);
    void setParameterFloat (int key, float value);
    /** Tells every control observer the key's normalised value. */
    void notifyControlObservers (int key);
    /** The key's stored value on the 0..1 scale of controls and MIDI learn. */
    float getNormalisedValue (int key) const;
    const juce::StringArray& getSustainModeNames() const noexcept;

    void setNoiseGate (float gate);
    float getNoiseGate() const;
    void setPolyphony (int polyphony);
    int getPolyphony() const;
    /** The MIDI note of the lowest string: 40 standard, 38 a whole tone lower. */
    void setTuning (int lowestNote);
    int getTuning() const;
    void setVelocityGain (float gain);
    float getVelocityGain() const;
    void setVelocityTone (float tone);
    float getVelocityTone() const;
    void setVelocityCurve (int curve);
    juce::int8 getVelocityCurve() const;
    void setPitchBendsEnabled (int enabled);
    juce::int8 getPitchBendsEnabled() const;
    void setPitchBendRange (int semitones);
    juce::int8 getPitchBendRange() const;
    void setPitchShift (int semitones);
    juce::int8 getPitchShift() const;
    void setSustainMode (int mode);
    int getSustainMode() const;
    void setInstrumentGain (float gain);
    float getInstrumentGain() const;
    void setGuitarizerEnabled (bool enabled);
    void setGuitarizerAmount (float amount);
    void setEffectGain (float gain);
    float getEffectGain() const;
    void setMasterWet (float wet);
    float getMasterWet() const;

    //==============================================================================
    // Patch files: "<name>.opatch" in the "Patches" folder; "Test Piano" is built in.

    /** Clears the slots, reads the patch, fills the slots and applies the parameters; false (slots empty,
        tree and name kept) when the patch is missing, unsafe or unreadable. A plug-in of the patch that
        cannot be made is said on screen, and its slot is kept as the patch names it (isSlotKeptFromPatch). */
    bool loadPatch (const juce::String& name);
    /** True while a slot is empty only because the patch's plug-in could not be made when it loaded: saving
        writes the patch's own entry for it back, until something is loaded into the slot or it is cleared. */
    bool isSlotKeptFromPatch (int slot) const;
    /** Stores the slots' contents in the tree and writes it to the current patch's file (atomically: a
        failed write keeps the old file); false on failure, with the reason logged. */
    bool savePatch();
    /** Writes the current patch as it now is, slots included (or an empty one), to a new patch file;
        false when it exists or fails. */
    bool createPatchFile (const juce::String& name, bool copyCurrent);
    /** Renames a patch file; never overwrites one. The current patch name does not change. */
    bool renamePatch (const juce::String& oldName, const juce::String& newName);
    /** Deletes a patch file; deleting the current patch loads "Test Piano" first. */
    bool deletePatch (const juce::String& name);
    /** "Test Piano" and every patch file's name, sorted ignoring case. */
    juce::StringArray getPatchNames() const;
    /** The first patch file whose name starts with the program number ("5 Clean", "05 Clean"), or "". */
    juce::String findPatchForProgram (int program) const;
    /** False for "Default" and "Test Piano". */
    bool isUserPatch() const;
    void setProgramChangeEnabled (bool enabled) noexcept { programChangesEnabled = enabled; }
    bool isProgramChangeEnabled() const noexcept { return programChangesEnabled; }
    /** The patch file of a name, or an empty File when the name could leave the "Patches" folder. */
    juce::File getPatchFile (const juce::String& name) const;

    juce::String getPatchValue (const juce::String& key, const juce::String& defaultValue = {}) const;
    void setPatchValue (const juce::String& key, const juce::String& value);
    /** The same for a slot key ("instrument", "instrument-state", "effect", "effect-state"), stored with
        the build suffix "-32". */
    juce::String getPatchSlotValue (const juce::String& key, const juce::String& defaultValue = {}) const;
    void setPatchSlotValue (const juce::String& key, const juce::String& value);
    int getPatchInt (const juce::String& key, int defaultValue) const;
    double getPatchFloat (const juce::String& key, double defaultValue) const;
    void setPatchInt (const juce::String& key, int value);
    void setPatchFloat (const juce::String& key, double value);

    /** Loads the description of list whose display name is displayName into a slot: of several of that
        name the one of formatName and fileOrIdentifier, else the first of formatName, else the first; ""
        clears the slot; a name not in the list leaves the slot as it is and says so. Returns the error
        text, empty on success. */
    juce::String loadPluginIntoSlot (CadenzorEngine& engine, PluginManager& slot, const OrderedPlugins& list,
                                     const juce::String& displayName, const juce::String& stateText,
                                     const juce::String& formatName = {}, const juce::String& fileOrIdentifier = {});
    /** Loads a description into a slot with a saved state, or clears the slot for null: the one way
        patches and the slot selectors fill a slot. Returns the error text, empty on success. */
    juce::String loadPluginIntoSlot (CadenzorEngine& engine, PluginManager& slot,
                                     const juce::PluginDescription* description, const juce::String& stateText);

    //==============================================================================
    // Plug-in lists (the kinds are PluginKinds')

    /** The one model of the plug-ins: the slot lists and the plug-in browser's lists. */
    KnownPluginLists& getPluginLists() { return *plugins; }
    /** KnownPluginLists::getList. */
    OrderedPlugins& getPluginList (int kind);
    /** Rebuilds the lists from the built-ins, the shown plug-ins and the impulse folders, and tells the
        engine where patches may load plug-ins from. */
    void rebuildKnownPlugins();
    //==============================================================================
    // MIDI learn, forwarded to the map, where each is documented (MidiLearnMap: arm, getArmedKey, forget,
    // getLearnedController, getPatchKey, readFromPatch, and the three below under their own names).

    void armMidiLearn (int key) noexcept;
    int getArmedMidiLearnKey() const noexcept;
    void forgetMidiLearn (int controllerNumber);
    int getLearnedController (int key) const;
    static juce::String getMidiLearnKey (const juce::String& parameterName);
    void readMidiLearnMap();
    void handleIncomingController (int controllerNumber, int value);
    void applyControlValue (int key, float normalised, int controllerNumber);
    void scanMidiBuffer (const juce::MidiBuffer& buffer);

    //==============================================================================
    void addObserver (KorvaneInterfaceObserver* observer);
    void removeObserver (KorvaneInterfaceObserver* observer);
    /** Attaches an engine observer (the velocity graph, the visualisations). */
    void addEngineObserver (CadenzorEngineObserver* observer);
    /** Removes every registration of an engine observer. */
    void removeEngineObserver (CadenzorEngineObserver* observer);
    /** Listeners of the platform's events (the controller relays them; nothing registers by default). */
    void addRelayListener (PlatformObserver* listener);
    void removeRelayListener (PlatformObserver* listener);

    /** A test note on MIDI channel 1 into the engine's next block; velocity 0 gives a note-off. */
    void sendNote (int note, int velocity);
    /** All notes off on the 16 channels. */
    void panic();
    /** The player's keyboard states: true the one after the MIDI Machines, false the recognised notes. */
    juce::MidiKeyboardState* getKeyboardState (bool afterMachines);
    void closePluginWindows();
    PluginManager* getPluginSlot (int slot);
    juce::ReferenceCountedObjectPtr<VSTHostProcessor> getSlotProcessor (int slot);
    /** The name the slot's list shows for what the slot holds (listedPluginNames: a twin with its format),
        its display name when the list does not hold it, "" for an empty slot. */
    juce::String getListedSlotName (int slot);

    /** Ends one stop of recognition; recognition runs again when every stop has been ended. */
    void startRecognition();
    /** Stops recognition until the matching startRecognition (stops nest). */
    void stopRecognition();
    bool isRecognitionStopped() const noexcept { return recognitionStops > 0; }

    void setAudioSystem (ExternalAudioSystem* system);
    ExternalAudioSystem* getAudioSystem() const noexcept { return audioSystem; }
    /** The audio callbacks' load (peak or mean over the last three seconds), 0 without an audio system. */
    float getAudioSystemValue (bool peak) override;
    /** Opens the MIDI output of that name ("" none, "virtualmidi" our own port) and stores the name;
        false, with the setting unchanged, when it cannot be opened. */
    bool selectMidiOutputByName (const juce::String& name);
    /** Hands a device to the audio system; the name is stored only when the hand-over succeeds. */
    bool selectMidiOutput (juce::ReferenceCountedObjectPtr<MidiOutputDevice> device);
    /** Fills names from the audio system's output list (-2 none, -1 our port, then the system's). */
    void refreshMidiOutputs (std::map<int, juce::String>& names);
    /** The MIDI output entries (none, our port, then the system's with their identifiers) after a
        rescan of the list; empty without an audio system. */
    std::vector<MidiOutputRouteManager::Destination> getMidiOutputs();
    /** Opens one of those entries and stores its name; false, with the setting unchanged, when it
        cannot be opened. */
    bool selectMidiOutputDestination (const MidiOutputRouteManager::Destination& output);
    /** The entry of the open MIDI output; none without an audio system. */
    MidiOutputRouteManager::Destination getCurrentMidiOutput();

    bool isEulaAccepted();
    void setEulaAccepted() override;
    /** The product name of the running edition. */
    juce::String getProductName() const override;
    void setUpdateInstruments (const juce::String& text);

    /** The maker's web server: the setting "serveraddress" when it is https (or http to this machine),
        else the built-in address; a refused setting is logged once. */
    juce::URL getServerAddress();
    /** The server's address as a sentence names it ("www.brevanta.example"). */
    juce::String getServerDisplayText();
    /** Opens a web address in the browser through the platform's launcher; false, logged, for anything
        that is not an http or https address or could not be handed on. */
    bool openWebAddress (const juce::URL& address);
    /** Shows a folder in the file browser through the same launcher; false, logged, when it is not an
        existing folder or could not be handed on. */
    bool openFolder (const juce::File& folder);

    /** Logs the message and keeps it for the main window; two empty texts clear it without a log line. */
    void showMessage (const juce::String& title, const juce::String& text);
    /** The pending message, false when there is none. */
    bool takePendingMessage (juce::String& title, juce::String& text) const;
    /** Takes back a message that no longer holds (the trouble it told of is over): it is no longer
        pending, and the main window closes its card if that card still shows it. */
    void withdrawMessage (const juce::String& title, const juce::String& text);
    /** The message last taken back, which the call forgets; false when there is none. */
    bool takeWithdrawnMessage (juce::String& title, juce::String& text);

    //==============================================================================
    // CadenzorEngineObserver
    void engineMessage (int level, const juce::String& text) override;
    void programChange (int channel, int program) override;
    void frameAnalysed (CadenzorPlayer* player, const AnalysisFrame& frame, const juce::MidiBuffer& notes,
                        juce::MidiBuffer& extra) override;

    // PlatformObserver
    void platformEvent2() override;
    void platformEvent3() override;
    void platformEvent4 (bool flag) override;

private:
    void handleAsyncUpdate() override;
    /** Tells the engine which plug-in files and folders patches may load from. */
    void updateKnownPluginLocations();
    void tickPendingPatch();
    void takeInputControllers();
    void setPatchVar (const juce::String& key, const juce::var& value);
    /** Puts each slot's display name and state into the patch tree. */
    void storeSlotsInPatch();
    /** Reads the chosen MIDI Machine files from the settings and keeps the settings in step with them. */
    void rememberChosenControlFiles();

    /** Calls fn for every page observer. */
    template <typename Fn>
    void forEachObserver (Fn&& fn)
    {
        observers.call ([&] (KorvaneInterfaceObserver& o) { fn (o); });
    }

    juce::ReferenceCountedObjectPtr<CadenzorEngine> engineOwner; ///< the audio system and the players may hold it too
    ResourceArchive* resourceArchive = nullptr;
    std::unique_ptr<UserFolder> user;
    std::unique_ptr<PatchFiles> patchFiles;
    std::unique_ptr<KnownPluginLists> plugins;
    juce::ValueTree patch;
    std::unique_ptr<PatchParameterStore> parameters;
    std::unique_ptr<MidiLearnMap> midiLearn;
    juce::String currentPatchName, pendingPatchName;
    /** By slot: the patch's entry stands for the slot, which is empty since its plug-in was not made. */
    std::array<bool, numPluginSlots> slotsKeptFromPatch{};
    int pendingCountdown = 0;
    ObserverList<KorvaneInterfaceObserver> observers;
    /** Told last registered first; one may unregister itself or another during the call. */
    juce::ListenerList<PlatformObserver> relayListeners;
    juce::String pendingMessageTitle, pendingMessageText;
    juce::String withdrawnMessageTitle, withdrawnMessageText;
    bool programChangesEnabled = false;
    ExternalAudioSystem* audioSystem = nullptr;
    bool engineStarted = false;
    std::atomic<bool> platformFlag{false};
    int recognitionStops = 0;
    bool serverAddressRefusalLogged = false;
    double lastTickMs = juce::Time::getMillisecondCounterHiRes();
    static constexpr int descriptionRefreshTicks = 30;
    int ticksSinceDescription = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KorvaneInterface)
};
