/*
 * Links MIDI controllers to patch parameters and moves the parameters when messages arrive. Each
 * assignment has two copies: controllerToKey answers incoming messages, and the patch's child goes
 * into the patch file. handleIncomingController either gives the controller to the armed parameter
 * or looks it up and passes the scaled value to the store. Learning and forgetting change both
 * copies, so a later readFromPatch does not bring back an old assignment.
 */
#include "app/controller/MidiLearnMap.h"

#include "app/controller/PatchKeys.h"
#include "app/controller/PatchParameterStore.h"

namespace
{
constexpr float controllerScale = 0.007874016f; // 1 / 127 in single precision

bool isControllerNumber (int number) noexcept
{
    return number >= 0 && number <= 127;
}
} // namespace

MidiLearnMap::MidiLearnMap (juce::ValueTree& patchToUse, PatchParameterStore& parametersToUse)
    : patch (patchToUse)
    , parameters (parametersToUse)
{
}

juce::String MidiLearnMap::getPatchKey (const juce::String& parameterName)
{
    return parameterName.replaceCharacter (' ', '-').toLowerCase() + PatchKeys::midiLearnSuffix;
}

int MidiLearnMap::getLearnedController (int key) const
{
    // The map is ordered by controller number, so the first match is the lowest.
    for (const auto& [number, mappedKey] : controllerToKey)
        if (mappedKey == key)
            return number;

    return -1;
}

void MidiLearnMap::forget (int controllerNumber)
{
    const auto it = controllerToKey.find (controllerNumber);

    if (it == controllerToKey.end())
        return;

    // Copied first, since erasing invalidates the iterator and the patch lookup below still needs
    // the key.
    const auto key = it->second;
    controllerToKey.erase (it);

    // Also from the patch, so a cleared assignment does not come back when the patch is loaded again.
    auto learn = patch.getChildWithName (PatchKeys::midiLearn);
    const auto child = learn.getChildWithName (getPatchKey (PatchParameterTable::find (key).name));

    if (child.isValid() && (int) child.getProperty (PatchKeys::value) == controllerNumber)
        learn.removeChild (child, nullptr);
}

void MidiLearnMap::readFromPatch()
{
    // Cleared before the child is looked for, so a patch without assignments does not inherit the
    // previous patch's.
    controllerToKey.clear();
    const auto learn = patch.getChildWithName (PatchKeys::midiLearn);

    if (! learn.isValid())
        return;

    for (const auto& row : PatchParameterTable::getRows())
    {
        const auto child = learn.getChildWithName (getPatchKey (row.name));

        if (! child.isValid())
            continue;

        // Numbers from a file are only trusted as controller numbers.
        const int number = child.getProperty (PatchKeys::value, 0);

        // When two parameters name one controller, the later row takes it.
        if (isControllerNumber (number))
            controllerToKey[number] = row.key;
    }
}

void MidiLearnMap::handleIncomingController (int controllerNumber, int value)
{
    if (! isControllerNumber (controllerNumber))
        return;

    // Scales to 0..1: 64 gives about 0.504, and 200 is limited to 127 first.
    const float v = (float) juce::jlimit (0, 127, value) * controllerScale;

    if (armedKey == noParameter)
    {
        if (const auto it = controllerToKey.find (controllerNumber); it != controllerToKey.end())
            applyControlValue (it->second, v, controllerNumber);
        return;
    }

    const auto armed = armedKey;

    // The parameter gives up its former controller: learned on 20 and now on 21, it no longer
    // follows 20.
    for (auto it = controllerToKey.begin(); it != controllerToKey.end(); ++it)
    {
        if (it->second == armed)
        {
            controllerToKey.erase (it);
            break;
        }
    }

    // Also takes the controller from any parameter it moved before; storeAssignment does the same
    // in the patch.
    controllerToKey[controllerNumber] = armed;
    storeAssignment (armed, controllerNumber);
    parameters.setNormalisedValue (armed, v);
    // Told even when the value was already there: a learn button waits for this to show what it learned.
    parameters.notifyValueApplied (armed);
    // Disarmed last, so getArmedKey still names the parameter while the store is being called.
    armedKey = noParameter;
}

void MidiLearnMap::storeAssignment (int key, int controllerNumber)
{
    auto learn = patch.getOrCreateChildWithName (PatchKeys::midiLearn, nullptr);

    // A negative number means no controller: applyControlValue then only sets the value.
    if (controllerNumber < 0)
        return;

    const auto name = getPatchKey (PatchParameterTable::find (key).name);

    // One controller moves one parameter: an older entry naming the same controller would otherwise win
    // over this one when the patch is loaded again.
    for (int i = learn.getNumChildren(); --i >= 0;)
    {
        const auto other = learn.getChild (i);

        // The default of -1 matches no controller that gets here, so entries without a value stay.
        if (other.getType().toString() != name && (int) other.getProperty (PatchKeys::value, -1) == controllerNumber)
            learn.removeChild (i, nullptr);
    }

    learn.getOrCreateChildWithName (name, nullptr).setProperty (PatchKeys::value, controllerNumber, nullptr);
}

void MidiLearnMap::applyControlValue (int key, float v, int controllerNumber)
{
    storeAssignment (key, controllerNumber);

    if (parameters.setNormalisedValue (key, v))
        parameters.notifyValueApplied (key);
}

void MidiLearnMap::scanMidiBuffer (const juce::MidiBuffer& buffer)
{
    // Order matters when armed: the first controller message is learned, and later ones are looked
    // up as usual. Channels are not compared.
    for (const auto metadata : buffer)
    {
        const auto message = metadata.getMessage();

        if (message.isController())
            handleIncomingController (message.getControllerNumber(), message.getControllerValue());
    }
}
