#pragma once

#include "engine/plugins/BuiltInPluginInstance.h"

#include <juce_audio_processors/juce_audio_processors.h>

/** The base of the four built-in instruments ("mda DX10", "mda JX10", "mda Piano", "mda ePiano").

    A built-in instrument presents its synthesis engine as an ordinary plug-in instance, so the engine
    loads, drives, edits and stores it exactly like a hosted instrument. The hosted-processor wrapper
    recognises a Synth by a dynamic cast and then calls renderBlock() and getParameterGroup()
    directly. The class is reference-counted (count 0 at construction) as well as a plug-in instance.

    The defaults here describe an instrument without parameters or programs; the concrete classes
    (built on EngineSynth) give the engine's parameters as the parameter table (see
    BuiltInPluginInstance) and replace the program and state operations.

    Threading: rendering runs on the audio thread while parameter, program and state operations arrive
    from the message thread. They are kept apart by one short spin lock, engineLock: the audio thread
    holds it for the engine's render of a block, the message thread for a single store and recompute
    (or a read). A queue of changes was not used because reads must show a change at once and a saved
    state must hold the latest edits even while no block is being rendered.
*/
class Synth : public juce::ReferenceCountedObject, public BuiltInPluginInstance
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<Synth>;

    ~Synth() override;

    //==============================================================================
    /** Renders through renderBlock(). */
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioPluginInstance::processBlock;

    /** Clears the buffer and lets the engine write its first two channels from the block's MIDI,
        which is read and left as it is. Allocates nothing; called directly on the audio thread. */
    virtual void renderBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) noexcept = 0;

    bool acceptsMidi() const override;
    bool producesMidi() const override;

    /** Why the last setStateInformation restored nothing; empty when it was applied. */
    const juce::String& getStateError() const noexcept { return stateError; }

    //==============================================================================
    /** A parameter value brought into 0 to 1 (not-a-number becomes 0), the range every engine
        assumes; values from a crafted state or a careless caller could otherwise push an engine's
        derived counts and indices out of their tables. */
    static float limitParameterValue (float value) noexcept;

    /** The text of a zero-terminated name field of at most size bytes, each byte taken as one
        character (the factory names are ASCII; a restored name may hold any byte). */
    static juce::String nameFieldToString (const char* field, int size);

protected:
    /** Takes the instrument's name and credit text, and gives it a stereo output and no input. */
    Synth (const juce::String& name, const juce::String& description);

    /** Held by the audio thread while the engine renders and by the message thread around each
        engine access (see the class comment). Never nested. */
    juce::SpinLock engineLock;

    /** Records why a state was refused (empty when it was applied), for getStateError. */
    void setStateError (const juce::String& text) { stateError = text; }

private:
    juce::String stateError;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Synth)
};
