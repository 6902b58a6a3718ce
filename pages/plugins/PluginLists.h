#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <set>

class KorvaneInterface;

/** The plug-in browser's lists: the master list of every known plug-in, the files the user hid, the
    user's plug-in folders, and the seven category lists the page shows, with how they are stored.

    The master list holds hosted plug-ins found by scans and MIDI Machine scripts, which are stored in
    the settings, plus the cabinet and reverb impulses, which the controller finds again at every load
    and which are never stored. Hiding is per file: every type of a hidden file is left out of the
    shown list ("selectedplugins32") that the controller's selectors are filled from.

    @code
    PluginLists lists (controller);
    lists.loadPluginLists();
    lists.setShown (file, false);
    lists.savePluginLists();          // the selectors follow
    @endcode
*/
class PluginLists
{
public:
    /** The categories the page shows, besides the whole master list. */
    enum Category
    {
        vstInstruments,
        vstEffects,
        auInstruments,
        auEffects,
        midiMachines,
        cabinets,
        reverbs,
        numCategories
    };

    explicit PluginLists (KorvaneInterface& controller);

    //==============================================================================
    /** Rebuilds the folders, the master list, the hidden set and the categories from the settings and
        the controller's scans. Loading never shows a hidden file again. */
    void loadPluginLists();
    /** Writes the folders, the stored and the shown lists to the settings and has the controller rebuild
        its plug-in lists. */
    void savePluginLists();
    /** Sorts the master list and rebuilds the category lists from it. */
    void splitIntoCategories();
    /** Empties the master list (Clear), and the categories with it. */
    void clearPluginList();

    //==============================================================================
    /** The category a format name and instrument flag file into; numCategories for none. */
    static Category getCategoryFor (const juce::String& pluginFormatName, bool isInstrument);

    /** Reads the plug-in folders from their setting: the XML list, or the old ";"-joined text. */
    static juce::StringArray readPluginFolders (const juce::PropertySet& settings);
    /** Stores the plug-in folders as an XML list, so a path may hold any character. */
    static void writePluginFolders (juce::PropertySet& settings, const juce::StringArray& folders);

    //==============================================================================
    /** True unless the file's types are hidden. */
    bool isShown (const juce::String& fileOrIdentifier) const;
    /** Shows or hides every type of a file; reaches the settings at the next save. */
    void setShown (const juce::String& fileOrIdentifier, bool shouldBeShown);

    juce::KnownPluginList& getAllPlugins() noexcept { return allPlugins; }
    const juce::KnownPluginList& getCategoryList (Category category) const;
    juce::StringArray& getPluginFolders() noexcept { return pluginFolders; }
    const std::set<juce::String>& getHiddenPlugins() const noexcept { return hiddenPlugins; }

    /** Called after every split, so the page's table follows the lists. */
    std::function<void()> onListsChanged;

private:
    KorvaneInterface& controller;
    juce::KnownPluginList allPlugins;
    std::set<juce::String> hiddenPlugins;
    juce::KnownPluginList vstInstrumentList, vstEffectList, auInstrumentList, auEffectList, midiMachineList,
        cabinetList, reverbList;
    juce::StringArray pluginFolders;

    juce::KnownPluginList& getList (Category category);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginLists)
};
