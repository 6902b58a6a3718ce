#include "Lv2InstanceGuard.h"

extern "C"
{
#include "lilv/lilv/lilv.h"
}

#include <array>
#include <cstring>
#include <mutex>

namespace
{

// The guard allocates nothing: its records live in a fixed table, so that making an instance leaves the
// heap as JUCE's host alone leaves it (JUCE lists a plug-in's presets in the order of their nodes'
// addresses, and the tests, like a user, expect the order of the bundle).
struct GuardedInstance
{
    LV2_Handle handle = nullptr;
    LV2_Descriptor copy {};
    const LV2_Descriptor* plugin = nullptr;
    bool everActivated = false;
    bool active = false;
};

// Far more than the instances a session keeps at once (two per slot while one is made anew); an instance
// made when every record is taken runs unguarded, as JUCE's host alone would run it.
constexpr size_t maxGuarded = 512;

std::mutex guardLock;
std::array<GuardedInstance, maxGuarded> guardedInstances;

// The last plug-in an instance was made of on this thread: JUCE makes instances on the caller's thread,
// which asks for the plug-in's ports right after.
thread_local const LilvPlugin* lastMadePlugin = nullptr;

GuardedInstance* findGuarded (LV2_Handle handle)
{
    for (auto& guarded : guardedInstances)
        if (guarded.handle == handle)
            return &guarded;
    return nullptr;
}

// The plug-in's own descriptor, after noting the change of state; null when the handle is not guarded.
const LV2_Descriptor* noteState (LV2_Handle handle, bool activating)
{
    const std::lock_guard<std::mutex> hold (guardLock);
    auto* guarded = findGuarded (handle);
    if (guarded == nullptr)
        return nullptr;
    guarded->active = activating;
    guarded->everActivated = guarded->everActivated || activating;
    return guarded->plugin;
}

void guardedActivate (LV2_Handle handle)
{
    if (const auto* plugin = noteState (handle, true); plugin != nullptr && plugin->activate != nullptr)
        plugin->activate (handle);
}

void guardedDeactivate (LV2_Handle handle)
{
    if (const auto* plugin = noteState (handle, false); plugin != nullptr && plugin->deactivate != nullptr)
        plugin->deactivate (handle);
}

void guardedCleanup (LV2_Handle handle)
{
    GuardedInstance taken;
    {
        const std::lock_guard<std::mutex> hold (guardLock);
        auto* guarded = findGuarded (handle);
        if (guarded == nullptr)
            return;
        taken = *guarded;
        *guarded = GuardedInstance {};
    }
    const auto* plugin = taken.plugin;
    if (! taken.everActivated && plugin->activate != nullptr)
    {
        plugin->activate (handle);
        taken.active = true;
    }
    if (taken.active && plugin->deactivate != nullptr)
        plugin->deactivate (handle);
    plugin->cleanup (handle);
}

bool hasNode (LilvNodes* nodes, const char* uri)
{
    bool found = false;
    LILV_FOREACH (nodes, i, nodes)
        found = found || std::strcmp (lilv_node_as_uri (lilv_nodes_get (nodes, i)), uri) == 0;
    lilv_nodes_free (nodes);
    return found;
}

Lv2InstanceGuard::RequiredPorts countRequiredPorts (const LilvPlugin* plugin)
{
    Lv2InstanceGuard::RequiredPorts required {0, 0};
    for (uint32_t index = 0; index < lilv_plugin_get_num_ports (plugin); ++index)
    {
        const auto* port = lilv_plugin_get_port_by_index (plugin, index);
        if (hasNode (lilv_port_get_properties (plugin, port), LV2_CORE__connectionOptional))
            continue;
        const auto* classes = lilv_port_get_classes (plugin, port);
        bool audio = false, cv = false;
        LILV_FOREACH (nodes, i, classes)
        {
            const auto* uri = lilv_node_as_uri (lilv_nodes_get (classes, i));
            audio = audio || std::strcmp (uri, LV2_CORE__AudioPort) == 0;
            cv = cv || std::strcmp (uri, LV2_CORE__CVPort) == 0;
        }
        required.audio += audio ? 1 : 0;
        required.cv += cv ? 1 : 0;
    }
    return required;
}

} // namespace

Lv2InstanceGuard::RequiredPorts Lv2InstanceGuard::getRequiredPorts (const std::string& uri)
{
    if (lastMadePlugin == nullptr || uri != lilv_node_as_uri (lilv_plugin_get_uri (lastMadePlugin)))
        return {};
    return countRequiredPorts (lastMadePlugin);
}

const LV2_Descriptor* Lv2InstanceGuard::guard (const LV2_Descriptor* descriptor, LV2_Handle handle)
{
    if (descriptor == nullptr || handle == nullptr || descriptor->cleanup == nullptr)
        return descriptor;

    const std::lock_guard<std::mutex> hold (guardLock);
    auto* free = findGuarded (nullptr);
    if (free == nullptr)
        return descriptor;
    free->handle = handle;
    free->plugin = descriptor;
    free->copy = *descriptor;
    free->copy.activate = guardedActivate;
    free->copy.deactivate = guardedDeactivate;
    free->copy.cleanup = guardedCleanup;
    free->everActivated = false;
    free->active = false;
    return &free->copy;
}

// JUCE's LV2 host makes its instances through this (see the header).
extern "C" LilvInstance* korvane_lilv_plugin_instantiate (const LilvPlugin* plugin, double sampleRate,
                                                           const LV2_Feature* const* features)
{
    auto* instance = lilv_plugin_instantiate (plugin, sampleRate, features);
    if (instance == nullptr)
        return nullptr;
    instance->lv2_descriptor = Lv2InstanceGuard::guard (instance->lv2_descriptor, instance->lv2_handle);
    lastMadePlugin = plugin;
    return instance;
}
