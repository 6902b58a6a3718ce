#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** A plug-in's name as the program shows it: the name followed by " (VST)", " (VST3)" or " (AU)" for
    those formats, and the name alone for every other format. */
juce::String pluginDisplayName (const juce::PluginDescription& description);
