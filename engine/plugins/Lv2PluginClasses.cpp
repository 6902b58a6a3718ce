/*
 * Answers questions about LV2 plug-ins by loading a lilv world for the call and reading the
 * plug-ins' RDF data in it. Sorting instruments and finding units both follow the same path: build
 * the world, find the plug-in by its URI, query its ports and properties, and let the world go on
 * return, so no lilv pointer outlives the call. Refreshing the class tree and reporting a missing
 * one work without a world, through JUCE's format object and the file system.
 */
#include "engine/plugins/Lv2PluginClasses.h"

#include "engine/plugins/PluginFormats.h"

#include <lilv/lilv.h>

#include <memory>
#include <utility>

namespace
{
constexpr const char* lv2Core = "http://lv2plug.in/ns/lv2core#";

// The generator family of the LV2 class tree, as LV2's core vocabulary names it: a plug-in that declares one
// of these is a generator even where the tree itself cannot be read.
constexpr const char* generatorClasses[] = {"GeneratorPlugin", "InstrumentPlugin", "OscillatorPlugin",
                                            "ConstantPlugin"};

// Frees a world at the end of its scope. Plug-ins and nodes depend on their world, so a function
// declares the world before them and it is destroyed last.
struct WorldDeleter
{
    void operator() (LilvWorld* world) const noexcept { lilv_world_free (world); }
};
struct NodeDeleter
{
    void operator() (LilvNode* node) const noexcept { lilv_node_free (node); }
};
// For collections the caller owns, such as the results of lilv_plugin_get_value. The nodes inside
// belong to the collection and are not freed one by one.
struct NodesDeleter
{
    void operator() (LilvNodes* nodes) const noexcept { lilv_nodes_free (nodes); }
};
using Node = std::unique_ptr<LilvNode, NodeDeleter>;

constexpr const char* unitsPrefix = "http://lv2plug.in/ns/extensions/units#";

// The units of LV2's units vocabulary with their symbols, for a system that lacks the units bundle
// itself (Debian ships it in lv2-dev).
constexpr std::pair<const char*, const char*> standardUnits[] = {{"s", "s"},        {"ms", "ms"},
                                                                 {"min", "min"},    {"bar", "bars"},
                                                                 {"beat", "beats"}, {"frame", "frames"},
                                                                 {"m", "m"},        {"cm", "cm"},
                                                                 {"mm", "mm"},      {"km", "km"},
                                                                 {"inch", "in"},    {"mile", "mi"},
                                                                 {"db", "dB"},      {"pc", "%"},
                                                                 {"coef", ""},      {"hz", "Hz"},
                                                                 {"khz", "kHz"},    {"mhz", "MHz"},
                                                                 {"bpm", "BPM"},    {"oct", "oct"},
                                                                 {"cent", "ct"},    {"semitone12TET", "semi"},
                                                                 {"degree", "deg"}, {"midiNote", "note"}};

/** A world that knows the bundles of the LV2 folders (LV2_PATH, or lilv's default ones). */
std::unique_ptr<LilvWorld, WorldDeleter> loadWorld (const juce::FileSearchPath* folders)
{
    std::unique_ptr<LilvWorld, WorldDeleter> world (lilv_world_new());
    if (folders != nullptr)
    {
        // lilv takes the search path as one string with colons between the folders: /a and /b
        // become "/a:/b".
        juce::StringArray paths;
        for (int i = 0; i < folders->getNumPaths(); ++i)
            paths.add ((*folders)[i].getFullPathName());
        const Node path (lilv_new_string (world.get(), paths.joinIntoString (":").toRawUTF8()));
        lilv_world_set_option (world.get(), LILV_OPTION_LV2_PATH, path.get());
    }
    // The path option has to be set before this call, which finds the bundles along it and loads
    // their data.
    lilv_world_load_all (world.get());
    return world;
}

// A symbol stated in the loaded data wins, which also covers units a plug-in defines itself. The
// built-in table is only the fallback: the units URI ending in "db" gives "dB" even without the
// units bundle. A unit known to neither gives an empty string.
juce::String symbolOfUnit (LilvWorld* world, const LilvNode* unit)
{
    const Node symbolProperty (lilv_new_uri (world, (juce::String (unitsPrefix) + "symbol").toRawUTF8()));
    if (const Node symbol (lilv_world_get (world, unit, symbolProperty.get(), nullptr)); symbol != nullptr)
        return lilv_node_as_string (symbol.get());
    // A blank node has no URI to compare with the table, so without a symbol of its own it stays
    // empty.
    if (! lilv_node_is_uri (unit))
        return {};
    const juce::String uri (lilv_node_as_uri (unit));
    for (const auto& [name, symbol] : standardUnits)
        if (uri == juce::String (unitsPrefix) + name)
            return symbol;
    return {};
}

// Compares whole URIs, so a class of another vocabulary does not match, even when it derives from
// one of these.
bool isGeneratorClass (const juce::String& uri)
{
    for (const char* name : generatorClasses)
        if (uri == juce::String (lv2Core) + name)
            return true;
    return false;
}

// Looks only at the types the plug-in states itself and does not climb to parent classes, so it
// works without the class tree. A plug-in may state several types; one match is enough.
bool declaresGeneratorClass (LilvWorld* world, const LilvPlugin* plugin)
{
    const Node rdfType (lilv_new_uri (world, "http://www.w3.org/1999/02/22-rdf-syntax-ns#type"));
    const std::unique_ptr<LilvNodes, NodesDeleter> types (lilv_plugin_get_value (plugin, rdfType.get()));
    LILV_FOREACH (nodes, i, types.get())
    if (const auto* type = lilv_nodes_get (types.get(), i); lilv_node_is_uri (type))
        if (isGeneratorClass (lilv_node_as_uri (type)))
            return true;
    return false;
}

// One and the same port must be an input and support MIDI events. A plug-in that only sends MIDI,
// or has only audio and control inputs, gives false.
bool takesMidi (LilvWorld* world, const LilvPlugin* plugin)
{
    const Node input (lilv_new_uri (world, LILV_URI_INPUT_PORT));
    const Node midiEvent (lilv_new_uri (world, "http://lv2plug.in/ns/ext/midi#MidiEvent"));
    for (uint32_t i = 0, n = lilv_plugin_get_num_ports (plugin); i < n; ++i)
    {
        const auto* port = lilv_plugin_get_port_by_index (plugin, i);
        if (lilv_port_is_a (plugin, port, input.get()) && lilv_port_supports_event (plugin, port, midiEvent.get()))
            return true;
    }
    return false;
}
} // namespace

//==============================================================================
void Lv2PluginClasses::resolveClassTree (juce::AudioPluginFormat& format)
{
    // An empty search adds no bundles, but lilv reads the vocabularies and the classes again from what
    // it holds: the host's own copy of the core bundles is among them by now.
    if (format.getName() == PluginFormats::lv2.name)
        format.searchPathsForPlugins (juce::FileSearchPath(), false, false);
}

// Changes the flags in place and leaves the order and number of types alone.
void Lv2PluginClasses::sortInstruments (juce::OwnedArray<juce::PluginDescription>& types,
                                        const juce::FileSearchPath& folders)
{
    // Loading a world reads the bundles of all folders, so a list without LV2 types returns before
    // that cost.
    bool anyLv2 = false;
    for (const auto* type : types)
        anyLv2 = anyLv2 || type->pluginFormatName == PluginFormats::lv2.name;
    if (! anyLv2)
        return;

    const auto world = loadWorld (&folders);
    // This collection belongs to the world and must not be freed here.
    const auto* plugins = lilv_world_get_all_plugins (world.get());

    for (auto* type : types)
    {
        if (type->pluginFormatName != PluginFormats::lv2.name)
            continue;
        // For LV2 this field holds the plug-in's URI. Text that gives no URI node is treated like
        // an unknown plug-in.
        const Node uri (lilv_new_uri (world.get(), type->fileOrIdentifier.toRawUTF8()));
        const auto* plugin = uri != nullptr ? lilv_plugins_get_by_uri (plugins, uri.get()) : nullptr;
        // Without the plug-in's data there is nothing to judge by, so the flag the host set stays.
        if (plugin == nullptr)
            continue;
        // The host's verdict covers the generators the class tree knows; the declared class covers a
        // tree that could not be read.
        const bool generator = type->isInstrument || declaresGeneratorClass (world.get(), plugin);
        // A tone generator the host flagged but without a MIDI input turns false; a declared
        // InstrumentPlugin the host left unflagged turns true if it has one.
        type->isInstrument = generator && takesMidi (world.get(), plugin);
    }
}

juce::StringArray Lv2PluginClasses::findParameterUnits (const juce::String& pluginUri,
                                                        const juce::StringArray& parameterIds)
{
    // Filled with one empty string per id, so an early return still matches parameterIds index for
    // index and set() below replaces an entry instead of appending.
    juce::StringArray units;
    for (int i = 0; i < parameterIds.size(); ++i)
        units.add ({});

    const auto world = loadWorld (nullptr);
    const Node uri (lilv_new_uri (world.get(), pluginUri.toRawUTF8()));
    const auto* plugin =
        uri != nullptr ? lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world.get()), uri.get()) : nullptr;
    if (plugin == nullptr)
        return units;

    const Node unitProperty (lilv_new_uri (world.get(), (juce::String (unitsPrefix) + "unit").toRawUTF8()));
    for (int i = 0; i < parameterIds.size(); ++i)
    {
        // The prefix is four characters long: "sym:gain" becomes "gain", the symbol lilv knows the
        // port by.
        const auto& id = parameterIds[i];
        // JUCE's host names a control port "sym:" and its symbol.
        const auto portSymbol = id.startsWith ("sym:") ? id.substring (4) : id;
        const Node symbol (lilv_new_string (world.get(), portSymbol.toRawUTF8()));
        // Both branches return a collection the caller must free, so one owner serves for either;
        // null means that no unit was found.
        const std::unique_ptr<LilvNodes, NodesDeleter> found (
            [&]() -> LilvNodes*
            {
                if (const auto* port = lilv_plugin_get_port_by_symbol (plugin, symbol.get()))
                    return lilv_port_get_value (plugin, port, unitProperty.get());
                // A parameter of the patch extension is a resource of its own, named by its URI.
                if (! id.contains (":"))
                    return nullptr;
                const Node parameter (lilv_new_uri (world.get(), id.toRawUTF8()));
                // The null object is a wildcard: it asks for whatever unit the parameter states.
                return lilv_world_find_nodes (world.get(), parameter.get(), unitProperty.get(), nullptr);
            }());
        // Where several units are stated, the first one lilv returns is used.
        if (found != nullptr && lilv_nodes_size (found.get()) > 0)
            units.set (i, symbolOfUnit (world.get(), lilv_nodes_get_first (found.get())));
    }
    return units;
}

// One folder that directly holds core.lv2/manifest.ttl is enough for an empty result; the file's
// content is not read.
juce::String Lv2PluginClasses::getMissingClassTreeText (const juce::FileSearchPath& folders)
{
    for (int i = 0; i < folders.getNumPaths(); ++i)
        if (folders[i].getChildFile ("core.lv2").getChildFile ("manifest.ttl").existsAsFile())
            return {};
    return "LV2: the plug-in class tree (core.lv2, in Debian's package lv2-dev) is in none of " + folders.toString() +
           "; the scan sorts LV2 plug-ins with the LV2 host's own copy of it";
}

juce::String Lv2PluginClasses::getMissingClassTreeText (juce::AudioPluginFormatManager& formats)
{
    for (auto* format : formats.getFormats())
        if (format->getName() == PluginFormats::lv2.name)
            return getMissingClassTreeText (format->getDefaultLocationsToSearch());
    return {};
}
