#pragma once

#include "app/controller/PatchParameters.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <map>

class PatchParameterStore;

/** MIDI learn: patch parameters tied to MIDI controller numbers. The assignments live in the patch's
    "midilearn" child (one "<parameter-name>-cc" child per parameter) and, for fast lookup, in a map that
    readFromPatch rebuilds after a patch load.

    Arm a parameter, and the next controller message is assigned to it and applied; afterwards every
    message of that controller sets the parameter through the store, which tells the controls.
    @code
    learn.arm (pitchShiftKey);
    learn.handleIncomingController (20, 127); // 20 now moves the pitch shift, which goes to 24
    @endcode
    Message thread only. */
class MidiLearnMap
{
public:
    /** patch is the controller's tree (held by reference: loading a patch replaces it). */
    MidiLearnMap (juce::ValueTree& patch, PatchParameterStore& parameters);

    /** Waits for the next controller to assign it to key; noParameter disarms. */
    void arm (int key) noexcept { armedKey = key; }
    int getArmedKey() const noexcept { return armedKey; }
    /** Removes a controller's assignment from the map and from the patch. */
    void forget (int controllerNumber);
    /** The lowest controller assigned to key, or -1. */
    int getLearnedController (int key) const;
    /** The patch key of a parameter's assignment ("pitch-shift-cc"). */
    static juce::String getPatchKey (const juce::String& parameterName);
    /** Rebuilds the assignments from the patch. */
    void readFromPatch();

    /** A controller message (number 0..127, value 0..127): learns it when armed, else applies it. */
    void handleIncomingController (int controllerNumber, int value);
    /** Sets a parameter from a normalised value and tells the controls; a number of 0 or more is stored as
        the parameter's controller. */
    void applyControlValue (int key, float normalised, int controllerNumber);
    /** Hands every controller message of buffer to handleIncomingController, in order. */
    void scanMidiBuffer (const juce::MidiBuffer& buffer);

private:
    /** Stores the assignment in the patch, dropping any other entry of the same controller. */
    void storeAssignment (int key, int controllerNumber);

    juce::ValueTree& patch;
    PatchParameterStore& parameters;
    std::map<int, int> controllerToKey;
    int armedKey = noParameter;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiLearnMap)
};
