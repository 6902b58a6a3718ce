#pragma once

#include <cstddef>

/** Every key of the settings file, in one place (pages and the controller read the same file). */
namespace SettingsKeys
{
constexpr const char* standalonePath = "standalonepath32";
constexpr const char* audioSystem = "juceaudiosystem";
constexpr const char* patch = "patch";
constexpr const char* selectedPlugins = "selectedplugins32";
constexpr const char* knownPlugins = "plugins32";
constexpr const char* pluginFolders = "pluginFolders32";
constexpr const char* cabinets = "cabinets";
constexpr const char* reverbs = "reverbs";
constexpr const char* midiOutput = "midioutput";
constexpr const char* eulaAccepted = "eula-standalone";
constexpr const char* updateInstruments = "instruments";
constexpr const char* updateCheck = "updatecheck";
constexpr const char* windowX = "windowx";
constexpr const char* windowY = "windowy";
constexpr const char* demoMode = "demomode";
constexpr const char* serverAddress = "serveraddress";
constexpr const char* midiMachineFiles = "midimachinefiles";

/** Every key above: the settings the program itself keeps. */
constexpr const char* all[] = {standalonePath,    audioSystem,     patch,   selectedPlugins, knownPlugins,
                               pluginFolders,     cabinets,        reverbs, midiOutput,      eulaAccepted,
                               updateInstruments, updateCheck,     windowX, windowY,         demoMode,
                               serverAddress,     midiMachineFiles};

/** The values the program reads as XML (each through the checked reader); the others are plain text, which
    may start with '<' (a patch named "<Lead>") without being XML. */
constexpr const char* readAsXml[] = {audioSystem, midiMachineFiles, knownPlugins, selectedPlugins, pluginFolders};

/** True when key is one of keys (all, readAsXml). */
template <typename Key, std::size_t count>
bool isAmong (const Key& key, const char* const (&keys)[count])
{
    for (const auto* each : keys)
        if (key == each)
            return true;
    return false;
}
} // namespace SettingsKeys
