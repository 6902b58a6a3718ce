#pragma once

#include "app/controller/OrderedPlugins.h"
#include "app/controller/PluginKinds.h"
#include "app/controller/SettingsKeys.h"
#include "engine/core/ObserverList.h"

#include <functional>
#include <set>

class UserFolder;

/** The program's one model of its plug-ins: the five lists the slots choose from, and the plug-in
    browser's master list, hidden files, folders and categories, with how both are stored.

    The slot lists hold the built-ins, the hosted plug-ins the user chose to show ("selectedplugins32"),
    the impulse files of the cabinet and reverb folders, and the MIDI Machine scripts; the built-in
    scripts are written into the user folder. Each list keeps the order it was built in (a description
    that repeats an earlier one replaces it in place) and fills in n log n time, so thousands of shown
    plug-ins do not hold up start-up.

    The master list holds every known plug-in ("plugins32": hosted plug-ins found by scans and MIDI
    Machine scripts) plus the impulses the folders give at every load, which are never stored. Hiding is
    per file. The browser works on the master list, and its changes reach the slot lists only when it
    saves: the save stores both lists and rebuilds the slot lists from the shown entries. Views listen.
    @code
    KnownPluginLists lists (user);
    lists.rebuild();                                   // the slots' lists, at start-up
    lists.loadPluginLists();                           // the browser's, when its page opens
    lists.setShown (file, false);
    lists.savePluginLists();                           // the slots follow; listeners are told
    @endcode
    Message thread only.
*/
class KnownPluginLists : public PluginKinds
{
public:
    /** The categories the plug-in browser shows, besides the whole master list. */
    enum Category
    {
        vstInstrumentList,
        vstEffectList,
        auInstrumentList,
        auEffectList,
        midiMachineList,
        cabinetList,
        reverbList,
        numCategories
    };

    /** Told on the message thread when the lists change. */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        /** The slot lists were rebuilt or a list was scanned again. */
        virtual void slotListsChanged() {}
        /** The master list was sorted and split into its categories again. */
        virtual void browserListsChanged() {}
    };

    /** user gives the folders, the settings and the log; slotListsRebuilt, when given, is called after
        every rebuild of the slot lists, before the listeners (the controller tells the engine). */
    explicit KnownPluginLists (UserFolder& user, std::function<void()> slotListsRebuilt = {});

    void addListener (Listener* listener);
    void removeListener (Listener* listener);

    //==============================================================================
    /** The list of a kind; any other kind gives the instruments. */
    OrderedPlugins& getList (int kind);
    /** Every description of every list, in list order. */
    juce::Array<juce::PluginDescription> getAllDescriptions() const;

    /** Rebuilds the lists (the MIDI Machines' emptied) from the built-ins, the shown plug-ins and the
        impulse folders. */
    void rebuild();
    /** Adds one description per script directly in the "MidiMachine" folder. */
    void scanMidiMachines (OrderedPlugins& list);
    /** Clears the MIDI Machine list and scans again. */
    void rescanMidiMachines();
    void scanCabinets (OrderedPlugins& list);
    void scanReverbs (OrderedPlugins& list);

    void setCabinetFolder (const juce::String& path);
    void setReverbFolder (const juce::String& path);
    /** The impulse folder set for "Cabinet" or "Reverb" (none when its setting is not an absolute path). */
    juce::Array<juce::File> getImpulseFolders (const juce::String& category);

    //==============================================================================
    /** Rebuilds the master list, the hidden set, the folders and the categories from the settings and
        the scans, as when the browser opens: nothing hidden before stays hidden unless stored so. */
    void loadPluginLists();
    /** The same, keeping what is hidden now (the browser's impulse folders changed). */
    void reloadPluginLists();
    /** Writes the folders, the stored and the shown lists to the settings and rebuilds the slot lists
        from the shown entries. */
    void savePluginLists();
    /** Sorts the master list and rebuilds the categories from it; browser listeners are told. */
    void splitIntoCategories();
    /** Empties the master list (Clear), and the categories with it. */
    void clearPluginList();
    /** Puts types into the master list as a scan finds them: each new one first, a repeat in place of
        its entry. Split afterwards. */
    void addPlugins (const juce::Array<juce::PluginDescription>& types);

    /** True unless the file's types are hidden. */
    bool isShown (const juce::String& fileOrIdentifier) const;
    /** Shows or hides every type of a file; reaches the settings and the slots at the next save. */
    void setShown (const juce::String& fileOrIdentifier, bool shouldBeShown);

    const OrderedPlugins& getAllPlugins() const noexcept { return allPlugins; }
    const OrderedPlugins& getCategoryList (Category category) const;
    juce::StringArray& getPluginFolders() noexcept { return pluginFolders; }
    const std::set<juce::String>& getHiddenPlugins() const noexcept { return hiddenPlugins; }

    /** The category a format name and instrument flag file into; numCategories for none. */
    static Category getCategoryFor (const juce::String& pluginFormatName, bool isInstrument);
    /** The setting that holds the user's plug-in folders. */
    static constexpr const char* folderSettingKey = SettingsKeys::pluginFolders;
    /** Reads the plug-in folders from their setting: the XML list, or the old ";"-joined text. */
    static juce::StringArray readPluginFolders (const juce::PropertySet& settings);
    /** Stores the plug-in folders as an XML list, so a path may hold any character. */
    static void writePluginFolders (juce::PropertySet& settings, const juce::StringArray& folders);

    //==============================================================================
    /** Writes every built-in script that is missing from folder; the names of those that could not be
        written. */
    static juce::StringArray writeMidiMachineTemplates (const juce::File& folder);
    /** Writes one script (UTF-8 and a terminating zero) when its file is missing. */
    static bool writeLuaTemplate (const juce::File& folder, const juce::String& name, const char* text, size_t size);

    /** Most impulse files one folder adds, and most folder entries a scan looks at (a folder of "/"
        must not hold up start-up). */
    static constexpr int maxImpulseFiles = 100;
    static constexpr int maxImpulseScanEntries = 20000;

private:
    void addBuiltInPlugins();
    void scanImpulseFolder (OrderedPlugins& list, const char* settingKey, int kind, const char* logText);
    /** The slot lists from the built-ins, the shown descriptions (sorted as the start-up reads them) and
        the impulse folders; then the engine and the listeners are told. */
    void rebuildFrom (const juce::Array<juce::PluginDescription>& shown);
    void readMasterList();
    void tellSlotListeners();

    /** A stored list as last read or written, with the setting's text: a long list takes a tenth of a
        second to parse, so it is parsed again only when its setting has changed. */
    struct StoredList
    {
        juce::String text;
        juce::Array<juce::PluginDescription> types; ///< in stored order
        bool read = false;
    };

    /** The descriptions stored under key, in stored order; null when the setting is not XML (refusal
        then says why, unless the setting is missing or empty). */
    const juce::Array<juce::PluginDescription>* readStoredList (const char* key, StoredList& cache,
                                                                juce::String& refusal);
    /** Stores types under key and keeps them as what the setting holds. */
    void storeList (const char* key, StoredList& cache, const juce::Array<juce::PluginDescription>& types);

    UserFolder& user;
    std::function<void()> onSlotListsRebuilt;
    OrderedPlugins lists[numPluginKinds];
    OrderedPlugins allPlugins, categoryLists[numCategories];
    std::set<juce::String> hiddenPlugins;
    juce::StringArray pluginFolders;
    StoredList storedKnown, storedShown;
    ObserverList<Listener> listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KnownPluginLists)
};
