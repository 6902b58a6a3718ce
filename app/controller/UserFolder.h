#pragma once

#include "engine/files/UserFolderChildren.h"

#include <juce_data_structures/juce_data_structures.h>

#include <exception>
#include <map>
#include <memory>
#include <thread>

class SettingsSaver;
class SettingsWriter;

/** The user folder and what the program keeps directly in it: the settings file, the log, and the
    children of UserFolderChildren ("Patches", "MidiMachine", "Cabinets", "Reverbs", "Updates", "Scan").

    The controller owns one; everything that reads or writes settings or the log goes through it.
    @code
    UserFolder user (Platform::getUserDataFolder(), "Korvane");
    user.openLog (user.getFolder().getChildFile ("Korvane Log Standalone.txt"), "Korvane 2.0.4 - Standalone 64-bit");
    user.log ("Log file: ...");
    user.getSettings()->setValue ("patch", "Test Piano");
    const auto patches = user.getChild (UserFolderChildren::patches);   // created when missing
    @endcode
    Message thread only.
*/
class UserFolder
{
public:
    /** Creates the folder when missing and prepares the settings file "<productName>.settings" in it
        (read on first use, saved a second after a change). */
    UserFolder (const juce::File& folder, const juce::String& productName);
    /** Writes what the settings still hold, then closes the log. */
    ~UserFolder();

    //==============================================================================
    /** The user folder itself. */
    const juce::File& getFolder() const noexcept { return folder; }
    /** The folder's child of that kind, created when missing. */
    juce::File getChild (const UserFolderChild& child) const;
    /** Creates every child of UserFolderChildren; the private ones (the scan and update folders) hold
        files of other processes and downloads, so only the user may enter them (mode 0700). */
    void createChildFolders() const;

    //==============================================================================
    juce::PropertiesFile* getSettings() { return properties->getUserSettings(); }
    /** Saves the settings now when they changed (atomically); a failure is logged. False when saving failed,
        or when the settings are not saved at all (a refused settings file that could not be moved aside). */
    bool saveSettings();
    juce::ApplicationProperties* getApplicationProperties() noexcept { return properties.get(); }
    /** The writer the settings are saved through. */
    SettingsWriter& getSettingsWriter() noexcept { return *settingsWriter; }
    /** The value of key as the checked reader parses it, when a UserFolderReadAhead parsed it already and the value
        still is text; null otherwise, when the caller parses it itself. Each parsed value is given once. */
    std::unique_ptr<juce::XmlElement> takeParsedValue (const juce::String& key, const juce::String& text);

    /** The saved audio device state ("juceaudiosystem"), null when empty or not XML. */
    std::unique_ptr<juce::XmlElement> getAudioSystemState();
    /** Stores the device state (or "" for null) and saves the settings at once; false when saving failed. */
    bool setAudioSystemState (const juce::XmlElement* state);

    //==============================================================================
    /** Starts logging into file, after cutting an old log to its last maxKeptLogBytes (whole lines); a file
        that is no regular file is moved aside first. Logs the file's name, what was refused on the way (a
        damaged settings file kept aside) and the leftovers of interrupted saves it removes from the folder
        and from where each kind of UserFolderChildren keeps its files. */
    void openLog (const juce::File& file, const juce::String& welcome);
    /** Writes one line to the log (nothing before openLog). */
    void log (const juce::String& text);
    juce::Logger* getLogger() const noexcept { return logger.get(); }

    /** Cuts an existing file to what follows the first line break of its last maxBytes bytes. */
    static void trimLog (const juce::File& file, juce::int64 maxBytes);
    static constexpr int maxKeptLogBytes = 131072;
    /** How long the settings wait after a change before they are saved. */
    static constexpr int millisecondsBeforeSaving = 1000;

private:
    friend class UserFolderReadAhead;

    struct WithoutSaving
    {
    };
    /** Everything the public constructor does but the saver, which must be made on the message thread;
        the settings file is read here rather than on first use. */
    UserFolder (const juce::File& folder, const juce::String& productName, WithoutSaving);
    void startSaving();

    juce::File folder;
    juce::File settingsFile;  ///< where the settings belong (the PropertiesFile reads elsewhere when it is refused)
    bool leftInPlace = false; ///< a refused settings file that could not be moved: the settings are not saved
    std::unique_ptr<SettingsWriter> settingsWriter; ///< the one writer of the settings file
    std::unique_ptr<juce::ApplicationProperties> properties;
    std::unique_ptr<SettingsSaver> settingsSaver; // before properties and the writer go
    std::unique_ptr<juce::FileLogger> logger;
    juce::StringArray notesForTheLog; ///< what happened before the log was open
    std::map<juce::String, std::pair<juce::String, std::unique_ptr<juce::XmlElement>>> parsedValues;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UserFolder)
};

//==============================================================================
/** Opens a user folder and reads its settings file on a thread of its own, while the start waits for
    its first stage: with thousands of plug-ins known and shown the file is megabytes of XML, whose
    reading would otherwise add to the start. Nothing else may touch the folder until take(). A class of
    its own, not one inside UserFolder, so that the controller's header can name it without this one.
    @code
    UserFolderReadAhead ahead (Platform::getUserDataFolder(), "Korvane");
    // ... later, on the message thread:
    auto user = ahead.take (Platform::getUserDataFolder(), "Korvane");
    if (user == nullptr)
        user = std::make_unique<UserFolder> (Platform::getUserDataFolder(), "Korvane");
    @endcode
*/
class UserFolderReadAhead
{
public:
    /** Starts reading; the values of keysToParse are also parsed there, for takeParsedValue. */
    UserFolderReadAhead (const juce::File& folder, const juce::String& productName,
                         const juce::StringArray& keysToParse = {});
    /** Waits for the thread; what it read and nobody took is dropped. */
    ~UserFolderReadAhead();

    /** Waits for the thread and gives the folder as the UserFolder constructor opens it, once; null when
        it was read for another folder or product name, or was taken already. Rethrows what the
        thread threw (no memory). Message thread. */
    std::unique_ptr<UserFolder> take (const juce::File& folder, const juce::String& productName);

private:
    const juce::File folder;
    const juce::String productName;
    const juce::StringArray keysToParse;
    std::unique_ptr<UserFolder> opened;
    std::exception_ptr failure;
    std::thread thread;

    JUCE_DECLARE_NON_COPYABLE (UserFolderReadAhead)
};
