#pragma once

#include "app/controller/PatchParameters.h"
#include "engine/core/ObserverList.h"

#include <functional>

class CadenzorPlayer;

/** The patch's player settings as the controller keeps them: each value lives in the patch tree, reaches
    the player through its table row and is mirrored by the controls that observe the store.

    Every read and write goes through the row of PatchParameterTable, so a new parameter is one new row.
    @code
    PatchParameterStore store (patch, [this] { return getPlayer(); });
    store.set (velocityGainKey, 0.7);          // to the player, into the tree, observers told
    float x = store.getNormalisedValue (pitchShiftKey);
    @endcode
    Message thread only. */
class PatchParameterStore
{
public:
    /** A control that mirrors one patch parameter. Register in the constructor, unregister in the
        destructor. */
    class ControlObserver
    {
    public:
        virtual ~ControlObserver() = default;
        /** A parameter was set from a normalised value (MIDI learn): show the new value. */
        virtual void controlValueApplied (int key, float normalised) = 0;
        /** A parameter setter ran. */
        virtual void controlValueChanged (int key, float normalised);
        /** Every parameter may have a new value (a patch was applied): show them all again. */
        virtual void parametersReloaded();
    };

    /** patch is the controller's tree (held by reference: loading a patch replaces it); player gives the
        player the values go to, or null. */
    PatchParameterStore (juce::ValueTree& patch, std::function<CadenzorPlayer*()> player);

    //==============================================================================
    /** The value as its getter gives it: the row's default while the patch has none. */
    double getValue (int key) const;
    /** The stored value as an int or a float, the default while there is none (0 for unknown keys). */
    int getInt (int key) const;
    float getFloat (int key) const;
    /** Stores a value as it is, then tells the observers; nothing reaches the player. */
    void setInt (int key, int value);
    void setFloat (int key, float value);

    /** The setter of every parameter: the row's write rule, then the player, the tree and the observers;
        the pitch shift and bend range go to the player again where the row says so. */
    void set (int key, double value);
    /** Sets every parameter to its stored value, in the rows' apply order, then announces the reload. */
    void applyAll();
    /** Puts the pitch shift and bend range back where the player lost them (a new tuning, a new sample
        rate, a new recogniser). */
    void reapplyPlayerPitch();

    //==============================================================================
    /** The key's stored value on the 0..1 scale of controls and MIDI learn. */
    float getNormalisedValue (int key) const;
    /** Sets a parameter from a normalised value through its setter; false, with nothing set, for an
        unknown key or a value that normalises within 1e-6 of the stored one. */
    bool setNormalisedValue (int key, float normalised);

    //==============================================================================
    void addControlObserver (ControlObserver* observer);
    void removeControlObserver (ControlObserver* observer);
    /** Tells every observer the key's normalised value (controlValueChanged). */
    void notifyControlObservers (int key);
    /** Tells every observer the key was set from a learned value (controlValueApplied), under the message
        manager's lock, so it may also run off the message thread. */
    void notifyValueApplied (int key);
    /** Tells every observer that all parameters may have changed (parametersReloaded). */
    void notifyReloaded();

private:
    juce::ValueTree getChild (int key) const;
    void write (int key, const juce::var& value);

    juce::ValueTree& patch;
    std::function<CadenzorPlayer*()> getPlayer;
    ObserverList<ControlObserver> controlObservers;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PatchParameterStore)
};
