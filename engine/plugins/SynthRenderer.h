#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

/** The side of a built-in instrument that the hosted-processor wrapper calls directly, past the JUCE
    plug-in interface.

    The built-in synthesizer base derives from it next to juce::AudioPluginInstance; VSTHostProcessor
    finds it by a cast of its instance and then renders through renderBlock with the caller's own MIDI
    buffer, groups the parameters through getParameterGroup and shows getDescription.
*/
class SynthRenderer
{
public:
    virtual ~SynthRenderer() = default;

    /** Renders one block into buffer, playing every message of midi; the buffer's previous contents
        are not used. Audio thread; must not allocate. */
    virtual void renderBlock (juce::AudioSampleBuffer& buffer, juce::MidiBuffer& midi) = 0;

    /** Appends the parameter indices of a group and returns true; false (nothing appended) for a
        group that does not exist. */
    virtual bool getParameterGroup (int group, std::vector<int>& indices) = 0;

    /** The instrument's one-line credit text. */
    virtual juce::String getDescription() const = 0;
};
