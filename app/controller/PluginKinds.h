#pragma once

/** The names of the five plug-in lists the slots choose from; the controller and the lists share them. */
struct PluginKinds
{
    enum PluginKind
    {
        instrumentPlugins = 0,
        effectPlugins = 1,
        midiMachinePlugins = 2,
        cabinetPlugins = 3,
        reverbPlugins = 4
    };
    static constexpr int numPluginKinds = 5;
};
