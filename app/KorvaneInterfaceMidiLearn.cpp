// MIDI learn: patch parameters tied to MIDI controller numbers, kept in the patch's "midilearn" child.
#include "app/KorvaneInterface.h"

#include <cmath>

namespace
{
constexpr float controllerScale = 0.007874016f; // 1 / 127 in single precision

/** Rounds to the nearest integer, halves to the even neighbour. */
int nearest (float x)
{
    return (int) std::nearbyint (x);
}

bool isControllerNumber (int number) noexcept
{
    return number >= 0 && number <= 127;
}
} // namespace

// Builds the name of the parameter's entry in the patch: "Effect Gain" becomes "effect-gain-cc".
// Changing the form would orphan assignments in saved patches.
juce::String KorvaneInterface::getMidiLearnKey (const juce::String& parameterName)
{
    return parameterName.replaceCharacter (' ', '-').toLowerCase() + "-cc";
}

// The map is keyed by controller, so finding one for a parameter means walking it; -1 means none
// is assigned.
int KorvaneInterface::getLearnedController (int key) const
{
    for (const auto& [number, mappedKey] : midiLearnMap)
        if (mappedKey == key)
            return number;

    return -1;
}

void KorvaneInterface::forgetMidiLearn (int controllerNumber)
{
    const auto it = midiLearnMap.find (controllerNumber);

    if (it == midiLearnMap.end())
        return;

    // Copied before the erase, which makes the iterator invalid.
    const auto key = it->second;
    midiLearnMap.erase (it);

    // Also from the patch, so a cleared assignment does not come back when the patch is loaded again.
    auto learn = patch.getChildWithName ("midilearn");
    const auto child = learn.getChildWithName (getMidiLearnKey (findParameter (key).name));

    // The entry goes only if it still names this controller, so a newer assignment of the same
    // parameter is kept.
    if (child.isValid() && (int) child.getProperty ("value") == controllerNumber)
        learn.removeChild (child, nullptr);
}

// Rebuilds the map from the patch in table order; if two parameters name the same controller, the
// later row wins.
void KorvaneInterface::readMidiLearnMap()
{
    midiLearnMap.clear();
    const auto learn = patch.getChildWithName ("midilearn");

    if (! learn.isValid())
        return;

    for (const auto& row : PatchParameterTable::getRows())
    {
        const auto child = learn.getChildWithName (getMidiLearnKey (row.name));

        if (! child.isValid())
            continue;

        // Numbers from a file are only trusted as controller numbers.
        const int number = child.getProperty ("value", 0);

        if (isControllerNumber (number))
            midiLearnMap[number] = row.key;
    }
}

// With nothing armed, a mapped controller moves its parameter and others are ignored. With a
// parameter armed, the first valid controller is tied to it, applied at once, and learning ends.
void KorvaneInterface::handleIncomingController (int controllerNumber, int value)
{
    if (! isControllerNumber (controllerNumber))
        return;

    // Brings 0 to 127 onto 0 to 1: a value of 64 gives about 0.504.
    const float v = (float) juce::jlimit (0, 127, value) * controllerScale;

    if (learnArmedKey == noParameter)
    {
        if (const auto it = midiLearnMap.find (controllerNumber); it != midiLearnMap.end())
            applyControlValue (it->second, v, controllerNumber);
        return;
    }

    const auto armed = learnArmedKey;

    // Drops the parameter's previous controller, so that one no longer moves it. The loop must end
    // after the erase, as the iterator is gone.
    for (auto it = midiLearnMap.begin(); it != midiLearnMap.end(); ++it)
    {
        if (it->second == armed)
        {
            midiLearnMap.erase (it);
            break;
        }
    }

    // If this controller belonged to another parameter, the assignment moves over to the armed
    // one.
    midiLearnMap[controllerNumber] = armed;
    applyControlValue (armed, v, controllerNumber);
    learnArmedKey = noParameter;
}

// Records the assignment in the patch first and sets the value second, so learning sticks even if
// the value is already right. A negative controller number sets the value without an assignment.
void KorvaneInterface::applyControlValue (int key, float v, int controllerNumber)
{
    auto learn = patch.getChildWithName ("midilearn");

    if (! learn.isValid())
    {
        learn = juce::ValueTree ("midilearn");
        patch.appendChild (learn, nullptr);
    }

    if (controllerNumber >= 0)
    {
        const auto name = getMidiLearnKey (findParameter (key).name);

        // One controller moves one parameter: an older entry naming the same controller would otherwise
        // win over this one when the patch is loaded again.
        for (int i = learn.getNumChildren(); --i >= 0;)
        {
            // Walked from the end, so removing a child does not shift those still to be visited.
            const auto other = learn.getChild (i);

            if (other.getType().toString() != name && (int) other.getProperty ("value", -1) == controllerNumber)
                learn.removeChild (i, nullptr);
        }

        auto child = learn.getChildWithName (name);

        if (! child.isValid())
        {
            child = juce::ValueTree (name);
            learn.appendChild (child, nullptr);
        }

        child.setProperty ("value", controllerNumber, nullptr);
    }

    // Nothing would change, so the player and observers are left alone.
    if (std::abs (getNormalisedValue (key) - v) <= 1e-6f)
        return;

    switch (key)
    {
    case noiseGateKey:
        setNoiseGate (v);
        break;
    case polyphonyKey:
        setPolyphony (nearest (v) <= 0 ? 1 : 5);
        break;
    case tuningKey:
        // Turns the scale back into notes: 0.504 gives nearest (1.008) + 38 = 39.
        setTuning (nearest (2.0f * v) + 38);
        break;
    case velocityGainKey:
        setVelocityGain (v);
        break;
    case velocityToneKey:
        setVelocityTone (v);
        break;
    case velocityCurveKey:
        // Five steps from -2 to 2: 0.504 gives floor (0.516) = 0.
        setVelocityCurve ((int) std::floor (4.0f * v - 2.0f + 0.5f));
        break;
    case pitchBendsKey:
        setPitchBendsEnabled (nearest (v));
        break;
    case pitchBendRangeKey:
        setPitchBendRange (nearest (11.0f * v) + 1);
        break;
    case pitchShiftKey:
        // The middle of the controller means no shift: 0.504 gives nearest (24.19) - 24 = 0.
        setPitchShift ((juce::int8) (nearest (48.0f * v) - 24));
        break;
    case sustainKey:
        // With three names, 0.504 gives nearest (1.008) = mode 1.
        setSustainMode (nearest ((float) std::abs (sustainModeNames.size() - 1) * v));
        break;
    case instrumentGainKey:
        setInstrumentGain (v);
        break;
    case guitarizerEnabledKey:
        setGuitarizerEnabled (nearest (v) != 0);
        break;
    case guitarizerAmountKey:
        setGuitarizerAmount (v);
        break;
    case effectGainKey:
        setEffectGain (v);
        break;
    case masterWetKey:
        setMasterWet (v);
        break;
    default:
        return;
    }

    // The controls move under the message manager's lock, so this may also run off the message thread.
    const juce::MessageManagerLock lock;
    // Reads the value back instead of passing v, so controls show the step actually taken: a
    // tuning controller at 0.3 lands on note 39 and reports 0.5.
    controlObservers.call ([&] (ControlObserver& o) { o.controlValueApplied (key, getNormalisedValue (key)); });
}

// Handles controllers in buffer order, so the last value of a moving controller is the one that
// remains.
void KorvaneInterface::scanMidiBuffer (const juce::MidiBuffer& buffer)
{
    for (const auto metadata : buffer)
    {
        const auto message = metadata.getMessage();

        if (message.isController())
            handleIncomingController (message.getControllerNumber(), message.getControllerValue());
    }
}
