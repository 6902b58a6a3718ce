/*
 * Moves each player setting between the patch tree, the player and the controls that watch it. set
 * is the full path: the table row shapes the value, the player takes it, the tree stores it, and
 * the observers get the normalised form read back from the tree. setInt and setFloat skip the
 * player, while applyAll sends a whole patch through set. The tree is held by reference and the
 * player is asked for at each use, so either may be replaced while the store lives.
 */
#include "app/controller/PatchParameterStore.h"

#include "app/controller/PatchKeys.h"
#include "engine/player/CadenzorPlayer.h"

#include <cmath>

void PatchParameterStore::ControlObserver::controlValueChanged (int, float) {}
void PatchParameterStore::ControlObserver::parametersReloaded() {}

PatchParameterStore::PatchParameterStore (juce::ValueTree& patchToUse, std::function<CadenzorPlayer*()> player)
    : patch (patchToUse)
    , getPlayer (std::move (player))
{
}

//==============================================================================
juce::ValueTree PatchParameterStore::getChild (int key) const
{
    return patch.getChildWithName (PatchParameterTable::find (key).getStorageType());
}

void PatchParameterStore::write (int key, const juce::var& value)
{
    // The child is created on the first write. Both nullptr arguments stand for the undo manager,
    // so these changes are not undoable.
    patch.getOrCreateChildWithName (PatchParameterTable::find (key).getStorageType(), nullptr)
        .setProperty (PatchKeys::value, value, nullptr);
}

double PatchParameterStore::getValue (int key) const
{
    const auto& row = PatchParameterTable::find (key);
    const auto child = getChild (key);

    if (child.isValid() && child.hasProperty (PatchKeys::value))
        return row.fromStored (child.getProperty (PatchKeys::value));

    // An unknown key gets the undefined row from find, whose key does not match, so it reads as 0.
    return row.key == key ? row.getDefault() : 0.0;
}

int PatchParameterStore::getInt (int key) const
{
    const auto child = getChild (key);

    // The signed-byte wrap of getValue is not applied here: a stored 200 under a signed-byte key
    // reads as 200, but as -56 through getValue.
    if (child.isValid() && child.hasProperty (PatchKeys::value))
        return (int) child.getProperty (PatchKeys::value);

    const auto& row = PatchParameterTable::find (key);
    return row.key == key ? (int) std::floor (row.defaultValue + 0.5f) : 0;
}

float PatchParameterStore::getFloat (int key) const
{
    const auto child = getChild (key);

    if (child.isValid() && child.hasProperty (PatchKeys::value))
        return (float) (double) child.getProperty (PatchKeys::value);

    const auto& row = PatchParameterTable::find (key);
    return row.key == key ? row.defaultValue : 0.0f;
}

void PatchParameterStore::setInt (int key, int value)
{
    write (key, value);
    notifyControlObservers (key);
}

void PatchParameterStore::setFloat (int key, float value)
{
    write (key, (double) value);
    notifyControlObservers (key);
}

void PatchParameterStore::set (int key, double value)
{
    const auto& row = PatchParameterTable::find (key);
    value = row.prepare (value);

    // Calling an empty std::function would throw, hence the first test. Without a player the value
    // is still stored, and a later applyAll can send it.
    if (auto* player = getPlayer != nullptr ? getPlayer() : nullptr; player != nullptr && row.applyToPlayer != nullptr)
        row.applyToPlayer (*player, value, *this);

    write (key, row.isFloat() ? juce::var (value) : juce::var ((int) value));
    // Must follow the write, because the observers' value is read back from the tree.
    notifyControlObservers (key);

    if (row.reappliesPitch)
        reapplyPlayerPitch();
}

void PatchParameterStore::applyAll()
{
    // Settings the patch lacks are written with their defaults. Pitch bends has no apply position;
    // its switch takes effect when the pitch bend range row is applied, whose hook reads it.
    for (const auto* row : PatchParameterTable::getApplyOrder())
        set (row->key, getValue (row->key));
    notifyReloaded();
}

void PatchParameterStore::reapplyPlayerPitch()
{
    auto* player = getPlayer != nullptr ? getPlayer() : nullptr;

    if (player == nullptr)
        return;

    const auto shift = (juce::int8) getValue (pitchShiftKey);

    if (player->getPitchShift() != shift)
        player->setPitchShift (shift);

    // The player keeps no range while it has no recogniser; it takes it again once it has one.
    const int range = (int) getValue (pitchBendsKey) != 0 ? (int) getValue (pitchBendRangeKey) : 0;

    // With bends off the wanted range is 0, whatever range is stored.
    if (player->getRecogniser() != nullptr && player->getPitchBendRange() != range)
        player->setPitchBendRange (range);
}

//==============================================================================
float PatchParameterStore::getNormalisedValue (int key) const
{
    const auto& row = PatchParameterTable::find (key);
    return row.key == key ? row.toNormalised (getValue (key)) : 0.0f;
}

bool PatchParameterStore::setNormalisedValue (int key, float normalised)
{
    // The comparison uses the normalised stored value, so a coarse scale can hide a difference: 6
    // voices normalise to 1, and a learned 1 leaves them at 6, while 0.9 sets 5.
    if (! PatchParameterTable::isParameter (key) || std::abs (getNormalisedValue (key) - normalised) <= 1e-6f)
        return false;

    set (key, PatchParameterTable::find (key).fromNormalised (normalised));
    return true;
}

//==============================================================================
void PatchParameterStore::addControlObserver (ControlObserver* observer)
{
    controlObservers.addIfNotAlreadyThere (observer);
}

void PatchParameterStore::removeControlObserver (ControlObserver* observer)
{
    controlObservers.remove (observer);
}

void PatchParameterStore::notifyControlObservers (int key)
{
    // Read once before the loop, so the observers of one call all get the same number.
    const auto normalised = getNormalisedValue (key);
    controlObservers.call ([&] (ControlObserver& o) { o.controlValueChanged (key, normalised); });
}

// Off the message thread this waits until that thread grants the lock, so the caller must not hold
// anything the message thread may be waiting for.
void PatchParameterStore::notifyValueApplied (int key)
{
    // The controls move under the message manager's lock, so this may also run off the message thread.
    const juce::MessageManagerLock lock;
    controlObservers.call ([&] (ControlObserver& o) { o.controlValueApplied (key, getNormalisedValue (key)); });
}

void PatchParameterStore::notifyReloaded()
{
    controlObservers.call ([] (ControlObserver& o) { o.parametersReloaded(); });
}
