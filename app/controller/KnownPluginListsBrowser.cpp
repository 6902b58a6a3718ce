// The plug-in browser's side of the plug-in lists: the master list, the hidden files, the folders and the
// categories, and how they are stored.
#include "app/controller/KnownPluginLists.h"

#include "app/controller/PluginListOrder.h"
#include "app/controller/SettingsKeys.h"
#include "app/controller/UserFolder.h"
#include "engine/files/StructuredText.h"
#include "engine/plugins/PluginFormats.h"

namespace
{
/** Where each format's entries are shown. The formats this system hosts sort like VST3; AudioUnit and
    VST 2 entries of stored lists keep their rows, though they cannot load here. */
struct CategoryRow
{
    const char* format;
    KnownPluginLists::Category instrument, effect;
};

constexpr CategoryRow categoryRows[] = {
    {PluginFormats::vst.name, KnownPluginLists::vstInstrumentList, KnownPluginLists::vstEffectList},
    {PluginFormats::vst3.name, KnownPluginLists::vstInstrumentList, KnownPluginLists::vstEffectList},
    {PluginFormats::lv2.name, KnownPluginLists::vstInstrumentList, KnownPluginLists::vstEffectList},
    {PluginFormats::ladspa.name, KnownPluginLists::vstInstrumentList, KnownPluginLists::vstEffectList},
    {PluginFormats::audioUnit.name, KnownPluginLists::auInstrumentList, KnownPluginLists::auEffectList},
    {PluginFormats::midiMachine.name, KnownPluginLists::midiMachineList, KnownPluginLists::midiMachineList},
    {PluginFormats::cabinet.name, KnownPluginLists::cabinetList, KnownPluginLists::cabinetList},
    {PluginFormats::reverb.name, KnownPluginLists::reverbList, KnownPluginLists::reverbList},
};

/** Impulse entries come from their folders at every load and are never stored. */
bool isStored (const juce::PluginDescription& d)
{
    return d.pluginFormatName != PluginFormats::cabinet.name && d.pluginFormatName != PluginFormats::reverb.name;
}

/** A setting's XML through the checked reader (the settings file may have been edited by hand). */
std::unique_ptr<juce::XmlElement> readXmlSetting (const juce::PropertySet& settings, const char* key)
{
    juce::String refusal;
    return StructuredText::parseXml (settings.getValue (key), refusal);
}

void fill (OrderedPlugins& list, const juce::Array<juce::PluginDescription>& types)
{
    list.clear();
    for (const auto& d : types)
        list.add (d);
}

constexpr const char* foldersTag = "FOLDERS";
constexpr const char* folderTag = "FOLDER";
constexpr const char* pathAttribute = "path";
} // namespace

//==============================================================================
KnownPluginLists::Category KnownPluginLists::getCategoryFor (const juce::String& pluginFormatName, bool isInstrument)
{
    for (const auto& row : categoryRows)
        if (pluginFormatName == row.format)
            return isInstrument ? row.instrument : row.effect;
    return numCategories;
}

juce::StringArray KnownPluginLists::readPluginFolders (const juce::PropertySet& settings)
{
    juce::StringArray folders;
    if (const auto xml = readXmlSetting (settings, folderSettingKey); xml != nullptr && xml->hasTagName (foldersTag))
    {
        for (const auto* folder : xml->getChildWithTagNameIterator (folderTag))
            if (const auto path = folder->getStringAttribute (pathAttribute); path.isNotEmpty())
                folders.add (path);
        return folders;
    }

    // The older form: the paths joined with ";", which splits a path that holds one.
    folders.addTokens (settings.getValue (folderSettingKey), ";", "");
    folders.removeEmptyStrings();
    return folders;
}

void KnownPluginLists::writePluginFolders (juce::PropertySet& settings, const juce::StringArray& folders)
{
    juce::XmlElement xml (foldersTag);
    for (const auto& path : folders)
        xml.createNewChildElement (folderTag)->setAttribute (pathAttribute, path);
    settings.setValue (folderSettingKey, &xml);
}

//==============================================================================
void KnownPluginLists::loadPluginLists()
{
    hiddenPlugins.clear();
    reloadPluginLists();
}

void KnownPluginLists::reloadPluginLists()
{
    JUCE_ASSERT_MESSAGE_THREAD
    readMasterList();
    scanMidiMachines (allPlugins);
    scanCabinets (allPlugins);
    scanReverbs (allPlugins);
    splitIntoCategories();
}

void KnownPluginLists::readMasterList()
{
    auto& settings = *user.getSettings();
    pluginFolders = readPluginFolders (settings);

    // The stored list in the order a KnownPluginList read from it held it, so that the sort leaves
    // entries of one name in the order they always had.
    allPlugins.clear();
    juce::String refusal;
    if (const auto* known = readStoredList (SettingsKeys::knownPlugins, storedKnown, refusal))
        fill (allPlugins, orderAsKnownPluginList (*known));

    if (const auto* stored = readStoredList (SettingsKeys::selectedPlugins, storedShown, refusal))
    {
        OrderedPlugins shown;
        fill (shown, *stored);

        // Another uid in the same file counts as not shown, so the whole file is hidden.
        for (const auto& d : allPlugins)
            if (shown.indexOf (d) < 0)
                hiddenPlugins.insert (d.fileOrIdentifier);
    }
}

void KnownPluginLists::savePluginLists()
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto& settings = *user.getSettings();
    writePluginFolders (settings, pluginFolders);

    juce::Array<juce::PluginDescription> storedTypes, shownTypes;
    for (const auto& d : allPlugins)
    {
        if (! isStored (d))
            continue;
        storedTypes.add (d);
        if (isShown (d.fileOrIdentifier))
            shownTypes.add (d);
    }
    storeList (SettingsKeys::knownPlugins, storedKnown, storedTypes);
    storeList (SettingsKeys::selectedPlugins, storedShown, shownTypes);

    // What the start-up would read back from the shown list, without writing and parsing its text.
    rebuildFrom (alphabeticalPluginList (shownTypes));
}

void KnownPluginLists::splitIntoCategories()
{
    auto sorted = allPlugins.getTypes();
    if (sortAlphabetically (sorted))
        fill (allPlugins, sorted);

    juce::Array<juce::PluginDescription> byCategory[numCategories];
    for (const auto& d : sorted)
        if (const auto category = getCategoryFor (d.pluginFormatName, d.isInstrument); category != numCategories)
            byCategory[category].add (d);

    for (int c = 0; c < numCategories; ++c)
        fill (categoryLists[c], byCategory[c]);

    listeners.call ([] (Listener& l) { l.browserListsChanged(); });
}

void KnownPluginLists::clearPluginList()
{
    allPlugins.clear();
    splitIntoCategories();
}

void KnownPluginLists::addPlugins (const juce::Array<juce::PluginDescription>& types)
{
    // A repeat replaces its entry in place; the new ones go first, the last found foremost.
    auto updated = allPlugins.getTypes();
    juce::Array<juce::PluginDescription> fresh;
    for (const auto& d : types)
    {
        if (const int index = allPlugins.indexOf (d); index >= 0)
            updated.getReference (index) = d;
        else
            fresh.add (d);
    }
    fill (allPlugins, orderAsKnownPluginList (fresh));
    for (const auto& d : updated)
        allPlugins.add (d);
}

//==============================================================================
bool KnownPluginLists::isShown (const juce::String& fileOrIdentifier) const
{
    return hiddenPlugins.count (fileOrIdentifier) == 0;
}

void KnownPluginLists::setShown (const juce::String& fileOrIdentifier, bool shouldBeShown)
{
    if (shouldBeShown)
        hiddenPlugins.erase (fileOrIdentifier);
    else
        hiddenPlugins.insert (fileOrIdentifier);
}

const OrderedPlugins& KnownPluginLists::getCategoryList (Category category) const
{
    jassert (category >= 0 && category < numCategories);
    return categoryLists[juce::jlimit (0, (int) numCategories - 1, (int) category)];
}
