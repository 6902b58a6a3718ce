#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** How LV2 plug-ins are sorted into instruments and effects.

    JUCE's LV2 host reads the plug-in class tree (core.lv2) while it loads the plug-ins, before it loads
    its own copy of LV2's core bundles; where the system has no core.lv2 (Debian ships it in lv2-dev)
    no class resolves and every plug-in is a plain "Plugin". It also counts every generator as an
    instrument, oscillators and signal generators among them. The scan therefore reloads the class tree
    from the host's copy and lists as instruments only generators that take MIDI notes.

    @code
    Lv2PluginClasses::resolveClassTree (lv2Format);          // before findAllTypesForFile
    lv2Format.findAllTypesForFile (found, uri);
    Lv2PluginClasses::sortInstruments (found, lv2Format.getDefaultLocationsToSearch());
    @endcode
*/
namespace Lv2PluginClasses
{
/** Makes an LV2 format resolve the plug-in classes from every vocabulary bundle it has loaded, its own
    copy included. Nothing for another format. */
void resolveClassTree (juce::AudioPluginFormat& format);

/** Sets isInstrument of each LV2 type in types: true only for a generator (an instrument, oscillator or
    other generator) with a MIDI input, whose bundle is found in folders. Other types are left alone. */
void sortInstruments (juce::OwnedArray<juce::PluginDescription>& types, const juce::FileSearchPath& folders);

/** The unit symbol ("Hz", "dB", "%") of each parameter of the LV2 plug-in pluginUri, in the order of
    parameterIds (as JUCE's host identifies them: "sym:" and a control port's symbol, or a parameter's URI); empty
    where a parameter gives none or the plug-in is not found in the LV2 folders. Reads the plug-in's
    description, so it is meant for the message thread, once per plug-in. */
juce::StringArray findParameterUnits (const juce::String& pluginUri, const juce::StringArray& parameterIds);

/** The log line for a system whose LV2 folders hold no class tree (a core.lv2 bundle); empty when one
    of them does. */
juce::String getMissingClassTreeText (const juce::FileSearchPath& folders);

/** getMissingClassTreeText for the folders the LV2 format of formats searches; empty without one. */
juce::String getMissingClassTreeText (juce::AudioPluginFormatManager& formats);
} // namespace Lv2PluginClasses
