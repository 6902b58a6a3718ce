/*
 * Keeps the browser's lists in step with the settings. A load restores the stored master list,
 * works out the hidden files by comparing it with the stored shown list, lets the controller add
 * what it scans, and splits the result into categories. A save goes the other way: the hidden set
 * is not written as such, but shows as the entries that the shown list lacks. The category lists
 * are derived from the master list alone, so a change to the master list reaches them at the next
 * split.
 */
#include "pages/plugins/PluginLists.h"

#include "app/controller/KorvaneInterface.h"
#include "app/controller/PluginListOrder.h"
#include "app/controller/SettingsKeys.h"
#include "engine/files/StructuredText.h"

namespace
{
/** Where each format's entries are shown. The formats this system hosts sort like VST3; AudioUnit and
    VST 2 entries of stored lists keep their rows, though they cannot load here. */
struct CategoryRow
{
    const char* format;
    PluginLists::Category instrument, effect;
};

// Searched from the top with an exact, case-sensitive match. Formats whose instruments and effects
// share one list name the same category twice, so the instrument flag makes no difference to them.
constexpr CategoryRow categoryRows[] = {
    {"VST", PluginLists::vstInstruments, PluginLists::vstEffects},
    {"VST3", PluginLists::vstInstruments, PluginLists::vstEffects},
    {"LV2", PluginLists::vstInstruments, PluginLists::vstEffects},
    {"LADSPA", PluginLists::vstInstruments, PluginLists::vstEffects},
    {"AudioUnit", PluginLists::auInstruments, PluginLists::auEffects},
    {"MidiMachine", PluginLists::midiMachines, PluginLists::midiMachines},
    {"Cabinet", PluginLists::cabinets, PluginLists::cabinets},
    {"Reverb", PluginLists::reverbs, PluginLists::reverbs},
};

/** Impulse entries come from their folders at every load and are never stored. */
bool isStored (const juce::PluginDescription& d)
{
    // Both names have to match their rows in the table above, or impulses would be written to the
    // settings.
    return d.pluginFormatName != "Cabinet" && d.pluginFormatName != "Reverb";
}

/** A setting's XML through the checked reader (the settings file may have been edited by hand). */
std::unique_ptr<juce::XmlElement> readXmlSetting (const juce::PropertySet& settings, const char* key)
{
    // The reason for a refusal is dropped here; callers only test the returned pointer for null.
    juce::String refusal;
    return StructuredText::parseXml (settings.getValue (key), refusal);
}

constexpr const char* foldersTag = "FOLDERS";
constexpr const char* folderTag = "FOLDER";
constexpr const char* pathAttribute = "path";
} // namespace

PluginLists::PluginLists (KorvaneInterface& controllerToUse)
    : controller (controllerToUse)
{
}

//==============================================================================
PluginLists::Category PluginLists::getCategoryFor (const juce::String& pluginFormatName, bool isInstrument)
{
    for (const auto& row : categoryRows)
        if (pluginFormatName == row.format)
            return isInstrument ? row.instrument : row.effect;
    // An unknown format yields the count itself, which is no valid index, so callers have to test
    // for it before using it.
    return numCategories;
}

juce::StringArray PluginLists::readPluginFolders (const juce::PropertySet& settings)
{
    juce::StringArray folders;
    // A setting that is a folder list ends the read here, even with no folders in it; any other
    // text falls through to the older form.
    if (const auto xml = readXmlSetting (settings, SettingsKeys::pluginFolders);
        xml != nullptr && xml->hasTagName (foldersTag))
    {
        for (const auto* folder : xml->getChildWithTagNameIterator (folderTag))
            if (const auto path = folder->getStringAttribute (pathAttribute); path.isNotEmpty())
                folders.add (path);
        return folders;
    }

    // The older form: the paths joined with ";", which splits a path that holds one.
    folders.addTokens (settings.getValue (SettingsKeys::pluginFolders), ";", "");
    folders.removeEmptyStrings();
    return folders;
}

void PluginLists::writePluginFolders (juce::PropertySet& settings, const juce::StringArray& folders)
{
    // The tag and attribute names are the ones readPluginFolders looks for. Each path is an
    // attribute of its own, so "/a;b" comes back as one folder, where the older form would give
    // "/a" and "b".
    juce::XmlElement xml (foldersTag);
    for (const auto& path : folders)
        xml.createNewChildElement (folderTag)->setAttribute (pathAttribute, path);
    settings.setValue (SettingsKeys::pluginFolders, &xml);
}

//==============================================================================
void PluginLists::loadPluginLists()
{
    auto& settings = *controller.getSettings();
    pluginFolders = readPluginFolders (settings);

    // A setting that cannot be read leaves the master list as it was.
    if (const auto xml = readXmlSetting (settings, SettingsKeys::knownPlugins))
        allPlugins.recreateFromXml (*xml);

    // Has to run after the master list is restored and before the impulse scans: impulses are
    // never in the stored shown list, so comparing them would hide them all. Without a readable
    // shown list nothing is added to the hidden set. The set is never emptied here, so files
    // hidden earlier stay hidden.
    if (const auto xml = readXmlSetting (settings, SettingsKeys::selectedPlugins))
    {
        juce::KnownPluginList selected;
        selected.recreateFromXml (*xml);
        const auto shown = selected.getTypes();

        // Another uid in the same file counts as not shown, so the whole file is hidden.
        for (const auto& d : allPlugins.getTypes())
            if (std::none_of (shown.begin(), shown.end(), [&d] (const auto& s) { return s.isDuplicateOf (d); }))
                hiddenPlugins.insert (d.fileOrIdentifier);
    }

    // The scans collect into found, and writeTo hands the collection to the master list, so the
    // split, which reads that list, comes last.
    OrderedPlugins found (allPlugins);
    controller.scanMidiMachines (found);
    controller.scanCabinets (found);
    controller.scanReverbs (found);
    found.writeTo (allPlugins);
    splitIntoCategories();
}

void PluginLists::savePluginLists()
{
    auto& settings = *controller.getSettings();
    writePluginFolders (settings, pluginFolders);

    // The shown list is a subset of the stored one, in the same order; the next load takes the
    // difference between the two as the hidden files.
    juce::Array<juce::PluginDescription> storedTypes, shownTypes;
    for (const auto& d : allPlugins.getTypes())
    {
        if (! isStored (d))
            continue;
        storedTypes.add (d);
        if (isShown (d.fileOrIdentifier))
            shownTypes.add (d);
    }
    settings.setValue (SettingsKeys::knownPlugins, storeAsKnownPlugins (storedTypes).get());
    settings.setValue (SettingsKeys::selectedPlugins, storeAsKnownPlugins (shownTypes).get());

    // Comes after both settings are written, because the controller's selectors are filled from
    // the shown list.
    controller.rebuildKnownPlugins();
}

void PluginLists::splitIntoCategories()
{
    // Sorting the master list first is enough to order the categories too, since the loop below
    // appends entries in master order. Entries without a category stay in the master list only.
    allPlugins.sort (juce::KnownPluginList::sortAlphabetically, true);

    juce::Array<juce::PluginDescription> byCategory[numCategories];
    for (const auto& d : allPlugins.getTypes())
        if (const auto category = getCategoryFor (d.pluginFormatName, d.isInstrument); category != numCategories)
            byCategory[category].add (d);

    for (int c = 0; c < numCategories; ++c)
        setTypesInOrder (getList ((Category) c), byCategory[c]);

    if (onListsChanged)
        onListsChanged();
}

void PluginLists::clearPluginList()
{
    // The hidden set is left alone, so a hidden file that a later scan finds again is still
    // hidden.
    allPlugins.clear();
    splitIntoCategories();
}

//==============================================================================
bool PluginLists::isShown (const juce::String& fileOrIdentifier) const
{
    // The set records exclusions, so a file nobody has hidden, even an unknown one, counts as
    // shown.
    return hiddenPlugins.count (fileOrIdentifier) == 0;
}

void PluginLists::setShown (const juce::String& fileOrIdentifier, bool shouldBeShown)
{
    if (shouldBeShown)
        hiddenPlugins.erase (fileOrIdentifier);
    else
        hiddenPlugins.insert (fileOrIdentifier);
}

const juce::KnownPluginList& PluginLists::getCategoryList (Category category) const
{
    // The cast only lets both accessors share one lookup; getList changes nothing, and the result
    // is const again.
    return const_cast<PluginLists*> (this)->getList (category);
}

juce::KnownPluginList& PluginLists::getList (Category category)
{
    // The order has to follow the Category enum, whose values are the indices. In a release build
    // an out-of-range value is clamped: numCategories, 7, becomes 6 and gives the reverb list.
    juce::KnownPluginList* lists[] = {&vstInstrumentList, &vstEffectList, &auInstrumentList, &auEffectList,
                                      &midiMachineList,   &cabinetList,   &reverbList};
    jassert (category >= 0 && category < numCategories);
    return *lists[juce::jlimit (0, (int) numCategories - 1, (int) category)];
}
