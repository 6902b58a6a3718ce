#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** Sets a hosted LADSPA plug-in's parameters to the defaults its ports declare.

    JUCE's LADSPA host gives a port whose default is 0, 1, 100 or 440 (in a range bounded on both sides)
    that value as the port's own but 0, 1 or 0.5 as the parameter's normalised value, whatever the
    range. The plug-in runs at its default, yet the parameter reads as another value: "Amps gain (dB)"
    of -70 to 70, default 0, read as -70, and it was saved and shown so. This sets each such parameter
    to the normalised place of its default in its range, so that what is read, shown and saved is what
    the plug-in runs with. Other formats, and ports JUCE already reads right, are left as they are.

    Message thread, before the instance plays. */
namespace LadspaDefaults
{
void apply (juce::AudioPluginInstance& instance);
} // namespace LadspaDefaults
