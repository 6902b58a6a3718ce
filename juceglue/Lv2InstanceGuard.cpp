#include "Lv2InstanceGuard.h"

extern "C"
{
#include "lilv/lilv/lilv.h"
}

#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace
{

struct GuardedInstance
{
    LV2_Descriptor copy {};
    const LV2_Descriptor* plugin = nullptr;
    bool everActivated = false;
    bool active = false;
};

std::mutex& guardLock()
{
    static std::mutex lock;
    return lock;
}

std::unordered_map<LV2_Handle, std::unique_ptr<GuardedInstance>>& guardedInstances()
{
    static std::unordered_map<LV2_Handle, std::unique_ptr<GuardedInstance>> instances;
    return instances;
}

// The plug-in's own descriptor, after noting the change of state; null when the handle is not guarded.
const LV2_Descriptor* noteState (LV2_Handle handle, bool activating)
{
    const std::lock_guard<std::mutex> hold (guardLock());
    const auto found = guardedInstances().find (handle);
    if (found == guardedInstances().end())
        return nullptr;
    auto& guarded = *found->second;
    guarded.active = activating;
    guarded.everActivated = guarded.everActivated || activating;
    return guarded.plugin;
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
    std::unique_ptr<GuardedInstance> guarded;
    {
        const std::lock_guard<std::mutex> hold (guardLock());
        const auto found = guardedInstances().find (handle);
        if (found == guardedInstances().end())
            return;
        guarded = std::move (found->second);
        guardedInstances().erase (found);
    }
    const auto* plugin = guarded->plugin;
    if (! guarded->everActivated && plugin->activate != nullptr)
    {
        plugin->activate (handle);
        guarded->active = true;
    }
    if (guarded->active && plugin->deactivate != nullptr)
        plugin->deactivate (handle);
    plugin->cleanup (handle);
}

std::map<std::string, Lv2InstanceGuard::RequiredPorts>& requiredPortsByUri()
{
    static std::map<std::string, Lv2InstanceGuard::RequiredPorts> ports;
    return ports;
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
    const std::lock_guard<std::mutex> hold (guardLock());
    const auto found = requiredPortsByUri().find (uri);
    return found != requiredPortsByUri().end() ? found->second : RequiredPorts {};
}

const LV2_Descriptor* Lv2InstanceGuard::guard (const LV2_Descriptor* descriptor, LV2_Handle handle)
{
    if (descriptor == nullptr || handle == nullptr || descriptor->cleanup == nullptr)
        return descriptor;

    auto guarded = std::make_unique<GuardedInstance>();
    guarded->plugin = descriptor;
    guarded->copy = *descriptor;
    guarded->copy.activate = guardedActivate;
    guarded->copy.deactivate = guardedDeactivate;
    guarded->copy.cleanup = guardedCleanup;
    const auto* copy = &guarded->copy;

    const std::lock_guard<std::mutex> hold (guardLock());
    guardedInstances()[handle] = std::move (guarded);
    return copy;
}

// JUCE's LV2 host makes its instances through this (see the header).
extern "C" LilvInstance* korvane_lilv_plugin_instantiate (const LilvPlugin* plugin, double sampleRate,
                                                           const LV2_Feature* const* features)
{
    auto* instance = lilv_plugin_instantiate (plugin, sampleRate, features);
    if (instance == nullptr)
        return nullptr;
    instance->lv2_descriptor = Lv2InstanceGuard::guard (instance->lv2_descriptor, instance->lv2_handle);

    const auto required = countRequiredPorts (plugin);
    const std::lock_guard<std::mutex> hold (guardLock());
    requiredPortsByUri()[lilv_node_as_uri (lilv_plugin_get_uri (plugin))] = required;
    return instance;
}
