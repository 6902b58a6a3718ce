// Where the hosting tests find real plug-ins: our own VST3 and LV2 fixture (built with the tests) and
// the LV2 and LADSPA plug-ins of Debian's packages.
#pragma once

#include "engine/plugins/VSTHostProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace korvane::test
{

/** The fixture's VST3 bundle. */
inline juce::String fixtureVst3()
{
#ifdef KORVANE_FIXTURE_VST3
    return juce::File (KORVANE_FIXTURE_VST3).getFullPathName();
#else
    return {};
#endif
}

/** The folder that holds the fixture's LV2 bundle. */
inline juce::String fixtureLv2Folder()
{
#ifdef KORVANE_FIXTURE_LV2_DIR
    return juce::File (KORVANE_FIXTURE_LV2_DIR).getFullPathName();
#else
    return {};
#endif
}

/** The URI of the fixture's LV2 build. */
constexpr const char* fixtureLv2Uri = "https://korvane.invalid/plugins/gainfixture";

/** The first plug-in of a format at a file or URI; searchPath is the folder of an LV2 bundle. Null, with
    the reason in error, when there is none. */
inline std::unique_ptr<juce::PluginDescription> findRealPlugin (juce::AudioPluginFormatManager& formats,
                                                                const juce::String& formatName,
                                                                const juce::String& location,
                                                                const juce::String& searchPath, juce::String& error)
{
    for (auto* format : formats.getFormats())
    {
        if (format->getName() != formatName)
            continue;
        if (searchPath.isNotEmpty())
            format->searchPathsForPlugins (juce::FileSearchPath (searchPath), true, false);
        juce::OwnedArray<juce::PluginDescription> found;
        format->findAllTypesForFile (found, location);
        if (found.isEmpty())
        {
            error = "nothing found at " + location;
            return nullptr;
        }
        return std::make_unique<juce::PluginDescription> (*found[0]);
    }
    error = "no format " + formatName;
    return nullptr;
}

/** An LV2 state document without a preset in it, on which lilv's reader dereferences a null node. */
inline juce::String crashingLv2State()
{
    const juce::String document = "<urn:x> <urn:y> <urn:z> .";
    return VSTHostProcessor::stateTextOf (juce::MemoryBlock (document.toRawUTF8(), document.getNumBytesAsUTF8()));
}

/** The format of formats whose name is name, or null. */
inline juce::AudioPluginFormat* findFormat (juce::AudioPluginFormatManager& formats, const juce::String& name)
{
    for (auto* format : formats.getFormats())
        if (format->getName() == name)
            return format;
    return nullptr;
}

} // namespace korvane::test
