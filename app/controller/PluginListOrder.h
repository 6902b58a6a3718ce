#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** Fills list with types in their order (JUCE's addType puts each new type first). */
inline void setTypesInOrder (juce::KnownPluginList& list, const juce::Array<juce::PluginDescription>& types)
{
    list.clear();
    for (int i = types.size(); --i >= 0;)
        list.addType (types.getReference (i));
}
