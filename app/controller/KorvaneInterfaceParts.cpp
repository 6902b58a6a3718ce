// The controller's one-line forwards to its parts, kept out of its header so that the header only names
// the parts.
#include "app/controller/KorvaneInterface.h"

#include "app/controller/KnownPluginLists.h"
#include "app/controller/MidiLearnMap.h"
#include "app/controller/PatchFiles.h"
#include "app/controller/PatchKeys.h"
#include "app/controller/PatchParameterStore.h"
#include "app/controller/UserFolder.h"
#include "engine/files/UnicodeText.h"

//==============================================================================
// The user folder, its settings and the log

juce::PropertiesFile* KorvaneInterface::getSettings()
{
    // The user folder is dereferenced unchecked, here and in the other settings forwards, so they
    // may be called only while the controller holds one; log and getLogger are the two that allow
    // for its absence.
    return user->getSettings();
}

juce::ApplicationProperties* KorvaneInterface::getApplicationProperties() noexcept
{
    return user->getApplicationProperties();
}

juce::File KorvaneInterface::getUserDirectory() const
{
    return user->getFolder();
}

// Although const, this may create a folder on disk: the const covers the owning pointer, not the
// UserFolder behind it.
juce::File KorvaneInterface::getUserDirectory (const UserFolderChild& child) const
{
    return user->getChild (child);
}

void KorvaneInterface::log (const juce::String& text)
{
    // Lines can arrive while there is no user folder, so they are dropped here instead of going
    // through a null pointer.
    if (user != nullptr)
        user->log (text);
}

// Null under the same condition in which log drops its lines, so callers check the result before
// writing to it.
juce::Logger* KorvaneInterface::getLogger() const noexcept
{
    return user != nullptr ? user->getLogger() : nullptr;
}

std::unique_ptr<juce::XmlElement> KorvaneInterface::getAudioSystemState()
{
    return user->getAudioSystemState();
}

bool KorvaneInterface::setAudioSystemState (const juce::XmlElement* state)
{
    return user->setAudioSystemState (state);
}

//==============================================================================
// The patch parameters

void KorvaneInterface::applyPatchParameters()
{
    parameters->applyAll();
}

// Static, so it works without a controller. It returns a reference, so a caller cannot recognise
// an unknown key by a null result.
const PatchParameter& KorvaneInterface::findParameter (int key) noexcept
{
    return PatchParameterTable::find (key);
}

int KorvaneInterface::getParameterInt (int key) const
{
    return parameters->getInt (key);
}

float KorvaneInterface::getParameterFloat (int key) const
{
    return parameters->getFloat (key);
}

// Generic access by key. The named setters below go through the store's set instead of setInt and
// setFloat, so a change to how the store writes a value has to cover both paths.
void KorvaneInterface::setParameterInt (int key, int value)
{
    parameters->setInt (key, value);
}

void KorvaneInterface::setParameterFloat (int key, float value)
{
    parameters->setFloat (key, value);
}

void KorvaneInterface::notifyControlObservers (int key)
{
    parameters->notifyControlObservers (key);
}

float KorvaneInterface::getNormalisedValue (int key) const
{
    return parameters->getNormalisedValue (key);
}

const juce::StringArray& KorvaneInterface::getSustainModeNames() const noexcept
{
    return PatchParameterTable::getSustainModeNames();
}

// The pattern of the named accessors: the setter hands its argument to the store under one key,
// and the getter reads the same key back with the matching int or float call. Changing the key in
// only one of them would make the pair disagree.
void KorvaneInterface::setNoiseGate (float gate)
{
    parameters->set (noiseGateKey, gate);
}

float KorvaneInterface::getNoiseGate() const
{
    return getParameterFloat (noiseGateKey);
}

void KorvaneInterface::setPolyphony (int polyphony)
{
    parameters->set (polyphonyKey, polyphony);
}

int KorvaneInterface::getPolyphony() const
{
    return getParameterInt (polyphonyKey);
}

void KorvaneInterface::setTuning (int lowestNote)
{
    parameters->set (tuningKey, lowestNote);
}

int KorvaneInterface::getTuning() const
{
    return getParameterInt (tuningKey);
}

void KorvaneInterface::setVelocityGain (float gain)
{
    parameters->set (velocityGainKey, gain);
}

float KorvaneInterface::getVelocityGain() const
{
    return getParameterFloat (velocityGainKey);
}

void KorvaneInterface::setVelocityTone (float tone)
{
    parameters->set (velocityToneKey, tone);
}

float KorvaneInterface::getVelocityTone() const
{
    return getParameterFloat (velocityToneKey);
}

void KorvaneInterface::setVelocityCurve (int curve)
{
    parameters->set (velocityCurveKey, curve);
}

// The stored int is narrowed to eight bits, so only -128 to 127 comes back unchanged; 200 would
// come back as 200 - 256 = -56. The other int8 getters narrow the same way.
juce::int8 KorvaneInterface::getVelocityCurve() const
{
    return (juce::int8) getParameterInt (velocityCurveKey);
}

// The int is passed on as it is, not folded to 0 or 1 as setGuitarizerEnabled does with its flag.
void KorvaneInterface::setPitchBendsEnabled (int enabled)
{
    parameters->set (pitchBendsKey, enabled);
}

juce::int8 KorvaneInterface::getPitchBendsEnabled() const
{
    return (juce::int8) getParameterInt (pitchBendsKey);
}

void KorvaneInterface::setPitchBendRange (int semitones)
{
    parameters->set (pitchBendRangeKey, semitones);
}

juce::int8 KorvaneInterface::getPitchBendRange() const
{
    return (juce::int8) getParameterInt (pitchBendRangeKey);
}

void KorvaneInterface::setPitchShift (int semitones)
{
    parameters->set (pitchShiftKey, semitones);
}

// The narrow type is signed, so a downward shift of -12 survives the cast.
juce::int8 KorvaneInterface::getPitchShift() const
{
    return (juce::int8) getParameterInt (pitchShiftKey);
}

void KorvaneInterface::setSustainMode (int mode)
{
    parameters->set (sustainKey, mode);
}

int KorvaneInterface::getSustainMode() const
{
    return getParameterInt (sustainKey);
}

void KorvaneInterface::setInstrumentGain (float gain)
{
    parameters->set (instrumentGainKey, gain);
}

float KorvaneInterface::getInstrumentGain() const
{
    return getParameterFloat (instrumentGainKey);
}

void KorvaneInterface::setGuitarizerEnabled (bool enabled)
{
    // The switch is kept as an integer parameter, 1 for on and 0 for off. It has no named getter;
    // getParameterInt with the same key reads it.
    parameters->set (guitarizerEnabledKey, enabled ? 1 : 0);
}

void KorvaneInterface::setGuitarizerAmount (float amount)
{
    parameters->set (guitarizerAmountKey, amount);
}

void KorvaneInterface::setEffectGain (float gain)
{
    parameters->set (effectGainKey, gain);
}

float KorvaneInterface::getEffectGain() const
{
    return getParameterFloat (effectGainKey);
}

void KorvaneInterface::setMasterWet (float wet)
{
    parameters->set (masterWetKey, wet);
}

float KorvaneInterface::getMasterWet() const
{
    return getParameterFloat (masterWetKey);
}

//==============================================================================
// Patch files

bool KorvaneInterface::createPatchFile (const juce::String& name, bool copyCurrent)
{
    // The tree holds the slots only as they were last stored, so they are written into it first;
    // otherwise the new file would miss later plug-in changes. This updates the current patch's
    // tree even when creating the file then fails.
    if (copyCurrent)
        storeSlotsInPatch();
    // Copying a ValueTree shares its data, so the current patch is passed on without being
    // duplicated. Without copyCurrent, the file starts from a new tree that has the patch type and
    // no content.
    const auto result = patchFiles->create (name, copyCurrent ? patch : juce::ValueTree (PatchKeys::patch));
    // Callers get only false; the reason goes to the log. The name is cleaned for the log line
    // alone, while the file operation receives it as given.
    if (result.failed())
        log ("Cannot create patch " + UnicodeText::clean (name).quoted() + ": " + result.getErrorMessage());
    return result.wasOk();
}

// Because the current patch name stays as it was, isUserPatch goes on judging the old name after
// the current patch has been renamed.
bool KorvaneInterface::renamePatch (const juce::String& oldName, const juce::String& newName)
{
    const auto result = patchFiles->rename (oldName, newName);
    if (result.failed())
        log ("Cannot rename patch " + UnicodeText::clean (oldName).quoted() + " to " +
             UnicodeText::clean (newName).quoted() + ": " + result.getErrorMessage());
    return result.wasOk();
}

juce::StringArray KorvaneInterface::getPatchNames() const
{
    return patchFiles->getNames();
}

juce::String KorvaneInterface::findPatchForProgram (int program) const
{
    return patchFiles->findForProgram (program);
}

bool KorvaneInterface::isUserPatch() const
{
    return PatchFiles::isUserPatchName (currentPatchName);
}

// Callers check for the empty File before reading or writing, since that is how a refused name
// shows.
juce::File KorvaneInterface::getPatchFile (const juce::String& name) const
{
    return patchFiles->getFile (name);
}

//==============================================================================
// Plug-in lists

OrderedPlugins& KorvaneInterface::getPluginList (int kind)
{
    return plugins->getList (kind);
}

//==============================================================================
// MIDI learn

void KorvaneInterface::armMidiLearn (int key) noexcept
{
    midiLearn->arm (key);
}

int KorvaneInterface::getArmedMidiLearnKey() const noexcept
{
    return midiLearn->getArmedKey();
}

// Goes by controller number, not by parameter key; getLearnedController gives the number that
// belongs to a key.
void KorvaneInterface::forgetMidiLearn (int controllerNumber)
{
    midiLearn->forget (controllerNumber);
}

int KorvaneInterface::getLearnedController (int key) const
{
    return midiLearn->getLearnedController (key);
}

juce::String KorvaneInterface::getMidiLearnKey (const juce::String& parameterName)
{
    return MidiLearnMap::getPatchKey (parameterName);
}

void KorvaneInterface::readMidiLearnMap()
{
    midiLearn->readFromPatch();
}

void KorvaneInterface::handleIncomingController (int controllerNumber, int value)
{
    midiLearn->handleIncomingController (controllerNumber, value);
}

// Expects a value already on the 0..1 scale of getNormalisedValue, whereas
// handleIncomingController takes the controller's integer value.
void KorvaneInterface::applyControlValue (int key, float normalised, int controllerNumber)
{
    midiLearn->applyControlValue (key, normalised, controllerNumber);
}

// The buffer is const, so scanning leaves its messages in place for whoever handles them next.
void KorvaneInterface::scanMidiBuffer (const juce::MidiBuffer& buffer)
{
    midiLearn->scanMidiBuffer (buffer);
}
