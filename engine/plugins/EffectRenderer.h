#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

struct AnalysisFrame;

/** The side of a built-in effect that the hosted-processor wrapper calls directly, past the JUCE
    plug-in interface.

    The built-in effect base derives from it next to juce::AudioPluginInstance (as the built-in
    synthesizers' base Synth is found by its own class); VSTHostProcessor finds it by a cast of its
    instance and then processes in place through renderBlock, handing on the
    player's current analysed frame, groups the parameters through getParameterGroup and reports
    getDescription and getOutputGain.
*/
class EffectRenderer
{
public:
    virtual ~EffectRenderer() = default;

    /** Processes one block in place. frame is the player's current analysed frame, or null (the JUCE
        processBlock passes null). Audio thread; must not allocate. */
    virtual void renderBlock (juce::AudioSampleBuffer& buffer, juce::MidiBuffer& midi, const AnalysisFrame* frame) = 0;

    /** Appends the parameter indices of a group and returns true; false (nothing appended) for a
        group that does not exist. */
    virtual bool getParameterGroup (int group, std::vector<int>& indices) = 0;

    /** The effect's description text. */
    virtual juce::String getDescription() const = 0;

    /** The effect's output gain as the wrapper reports it. */
    virtual int getOutputGain() = 0;
};
