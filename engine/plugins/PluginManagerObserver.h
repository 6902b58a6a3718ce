#pragma once

/** Told by a plug-in slot whenever the hosted plug-in's current program name changes, so a list of
    the slot's programs can be rebuilt. Register with PluginManager::addObserver. */
class PluginManagerObserver
{
public:
    virtual ~PluginManagerObserver() = default;

    /** The current program name of the slot's plug-in changed. Message thread. */
    virtual void pluginProgramChanged() {}
};
