// The controller's plug-in lists, as far as the engine must know of them.
#include "app/controller/KorvaneInterface.h"

#include "app/controller/KnownPluginLists.h"
#include "engine/core/CadenzorEngine.h"
#include "engine/plugins/PluginFormats.h"

void KorvaneInterface::rebuildKnownPlugins()
{
    JUCE_ASSERT_MESSAGE_THREAD
    plugins->rebuild(); // which tells the engine
}

void KorvaneInterface::updateKnownPluginLocations()
{
    if (engineOwner == nullptr)
        return;

    auto& locations = engineOwner->getKnownPluginLocations();
    locations.setKnownPlugins (plugins->getAllDescriptions());
    locations.setImpulseFolders (PluginFormats::cabinet.name, plugins->getImpulseFolders (PluginFormats::cabinet.name));
    locations.setImpulseFolders (PluginFormats::reverb.name, plugins->getImpulseFolders (PluginFormats::reverb.name));
}
