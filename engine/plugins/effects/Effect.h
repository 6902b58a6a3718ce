#pragma once

#include "engine/plugins/BuiltInPluginInstance.h"

#include <juce_audio_processors/juce_audio_processors.h>

/** The base of the built-in effects ("Direct" and the convolving cabinets and reverbs).

    A built-in effect presents itself as an ordinary plug-in instance without parameters, editor or
    saved state, so a player's effect, cabinet and reverb slots load it like a hosted plug-in. Its
    plug-in description (fillInPluginDescription: format "Built-in", category "Effects") is what the
    processor factory gets back when the effect is chosen again or restored from a patch, and holds
    everything needed to rebuild the same effect (see BuiltInEffects::createFromDescription).

    Rendering: the hosted-processor wrapper recognises an Effect by a dynamic cast and calls
    renderBlock() directly on the audio thread, in place, with a copy of the block's MIDI and 0 as
    the integer. JUCE's processBlock() does the same. renderBlock() never prepares the effect and
    allocates nothing.

    Preparation belongs to the control side: call prepareForDevice() on the message thread when the
    effect is made and again whenever the device's rate or block size changes (never while a block
    is being rendered). An effect that has to load something (a convolver's impulse) outputs
    silence until it has been prepared, so nothing is ever loaded on the audio thread.

    Ownership: the wrapper owns its instance through a plain owning pointer, so hold an effect in a
    std::unique_ptr; the reference count of the base is not used for ownership.
*/
class Effect : public juce::ReferenceCountedObject, public BuiltInPluginInstance
{
public:
    ~Effect() override;

    //==============================================================================
    /** Returns 0; the hosted-processor wrapper passes it on as the slot's output gain. */
    virtual int getOutputGain();

    /** Why the effect renders silence (an impulse file that is missing, unreadable, too long, or a
        built-in impulse that could not be generated), or an empty string. */
    virtual juce::String getLoadError() const;

    //==============================================================================
    /** Gives the effect its play configuration (its own channel counts, this rate and block size)
        and prepares it. Control side only, never while a block is being rendered. */
    void prepareForDevice (double sampleRate, int blockSize);

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override = 0;
    void releaseResources() override = 0;

    /** Renders through renderBlock (buffer, midi, 0). */
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioPluginInstance::processBlock;

    /** Processes one block in place on the audio thread: the rendering entry point that the
        hosted-processor wrapper calls directly. The integer is a reserved slot (see
        BuiltInPluginInstance). Allocates nothing and never prepares the effect. */
    virtual void renderBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, int reserved) noexcept = 0;

    bool acceptsMidi() const override;
    bool producesMidi() const override;

protected:
    /** Takes the effect's name and description text, with two input and two output channels. */
    Effect (const juce::String& name, const juce::String& description, Placeholders placeholders = Placeholders::named);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Effect)
};
